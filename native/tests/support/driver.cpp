/*
 * Starts harrowmere-invoke as a child process with pipes on its standard input and output, writes
 * one command line at a time, and reads its output on a background thread. read_loop cuts the
 * output into lines and, under mutex_, files lines beginning with {"event": into events_ and every
 * other line into replies_, then wakes arrived_. next_reply and next_event wait on arrived_ with a
 * timeout, so a silent child fails the test instead of hanging it. finish closes the child's
 * input, reaps it against a deadline and then joins the reader thread.
 */
#include "support/driver.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "json/reader.hpp"
#include "json/writer.hpp"

// The process environment, walked by spawn_invoke to build the child's environment.
extern char** environ;

namespace hm::test {

namespace {

// The text a successful reply begins with once any id is stripped; read_loop keeps what follows
// it, minus the closing brace, as the ok payload.
constexpr std::string_view kOkPrefix = "{\"ok\":";
constexpr std::string_view kEventPrefix = "{\"event\":";

// Reports the current errno, so a caller holding an error number elsewhere must copy it into errno
// first, as spawn_invoke does with posix_spawn's result.
[[noreturn]] void die(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// A pipe write may take only part of the data, so this loop resumes after the bytes written and
// retries on EINTR. Any other error gives false.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Variables that would let the developer's own session leak into a test.
bool inherited_var_is_dropped(std::string_view entry) {
  // The name is the text before the first '='. For example, HARROWMERE_PICK_FOLDER=/x is dropped,
  // while PATH=... is kept.
  auto name = entry.substr(0, entry.find('='));
  return name == "HOME" || name == "XDG_CONFIG_HOME" || name == "XDG_DOCUMENTS_DIR" || name == "XDG_DATA_HOME" ||
         name == "APP_SANDBOX_CONTAINER_ID" || name.starts_with("HARROWMERE_");
}

}  // namespace

HermeticHome::HermeticHome() {
  // create_directory makes one level only, so root_ must already exist for these five subfolders
  // to be made.
  for (const auto& dir : {home(), config(), documents(), data(), scratch()}) std::filesystem::create_directory(dir);
}

// A failed reply, or an ok text that does not parse, gives a null value rather than throwing.
json::Value Reply::json() const {
  if (!is_ok) return {};
  auto value = json::parse(ok);
  return value ? std::move(*value) : json::Value{};
}

json::Value Event::json() const {
  auto value = json::parse(payload);
  return value ? std::move(*value) : json::Value{};
}

// When the payload has no "changes" array, the result is a single entry carrying the raw payload,
// so a failed comparison shows what actually arrived.
std::vector<std::string> Event::changed_paths() const {
  std::vector<std::string> paths;
  const json::Value batch = json();
  const json::Value* changes = batch.is_object() ? batch.find("changes") : nullptr;
  if (changes == nullptr || !changes->is_array()) return {"(not a batch) " + payload};
  for (const auto& change : changes->as_array()) paths.push_back(change.find("relativePath")->as_string());
  return paths;
}

// Escaping is left to json::append_string, so the literal matches what the JSON writer itself
// produces.
std::string quoted(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

Driver::Driver() : Driver(DriverOptions{}) {}

// own_home_ is created before start so that home_ can point into it. The folders therefore live
// exactly as long as this Driver.
Driver::Driver(DriverOptions options) : options_(std::move(options)) {
  own_home_.emplace();
  start(*own_home_);
}

// Only a pointer to home is kept, so the caller's HermeticHome must outlive this Driver.
Driver::Driver(const HermeticHome& home, DriverOptions options) : options_(std::move(options)) { start(home); }

namespace {
// A driver built with a sanitizer runs several times slower; its runs say by how much, so that
// a reply that is only slow is not taken for one that never comes.
std::chrono::milliseconds stretched(std::chrono::milliseconds timeout) {
  // For example, HARROWMERE_TEST_SLOWNESS=4 turns 15000 ms into 60000 ms. When the variable is
  // unset or is not a number above 1, the timeout is kept unchanged.
  const char* factor = std::getenv("HARROWMERE_TEST_SLOWNESS");
  const long times = factor != nullptr ? std::strtol(factor, nullptr, 10) : 1;
  return times > 1 ? timeout * times : timeout;
}
}  // namespace

void Driver::start(const HermeticHome& home) {
  home_ = &home;
  // The stretched value serves both each reply wait and the exit wait in finish.
  options_.timeout = stretched(options_.timeout);
  // A driver that died must fail the test, not kill it with SIGPIPE on the next write.
  ::signal(SIGPIPE, SIG_IGN);

  // The hermetic folders come first and options_.env follows, because spawn_invoke lets a later
  // pair replace an earlier one of the same name.
  std::vector<std::pair<std::string, std::string>> vars{{"HOME", home.home().string()},
                                                        {"XDG_CONFIG_HOME", home.config().string()},
                                                        {"XDG_DOCUMENTS_DIR", home.documents().string()},
                                                        {"XDG_DATA_HOME", home.data().string()}};
  vars.insert(vars.end(), options_.env.begin(), options_.env.end());
  const InvokeChild child = spawn_invoke(vars);
  pid_ = child.pid;
  to_child_ = child.to_child;
  from_child_ = child.from_child;
  // The reader starts only after from_child_ is set, since read_loop reads that descriptor without
  // the lock.
  reader_ = std::thread([this] { read_loop(); });
}

InvokeChild spawn_invoke(const std::vector<std::pair<std::string, std::string>>& vars) {
  int in[2], out[2];
  // O_CLOEXEC keeps the test's own pipe ends out of the child. The descriptors dup2 places on 0
  // and 1 do not carry the flag, so the child still gets them.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) die("pipe2");

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (!inherited_var_is_dropped(*e)) env.emplace_back(*e);
  for (const auto& [name, value] : vars) {
    // Any inherited or earlier entry with the same name is removed first, so each name appears
    // once and the last pair given for it wins.
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
    env.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string program = HM_INVOKE_PATH;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads the in pipe as standard input and writes the out pipe as standard output. Its
  // standard error is inherited from the test.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    // posix_spawn returns its error number instead of setting errno, so the number is copied for
    // die to report.
    errno = rc;
    die("posix_spawn harrowmere-invoke");
  }
  return InvokeChild{pid, in[1], out[0]};
}

Driver::~Driver() {
  // Any failure has already been reported through ADD_FAILURE inside finish, so the code itself is
  // not needed here.
  int code = finish();
  (void)code;
}

void Driver::read_loop() {
  std::string buffer;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(from_child_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // End of file, or any error other than EINTR, means the child's output is closed, and the loop
    // ends.
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    // Only complete lines are taken. A partial last line stays in buffer until a later read brings
    // its newline.
    for (std::size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string line = buffer.substr(start, nl - start);
      std::lock_guard guard(mutex_);
      if (line.starts_with(kEventPrefix)) {
        Event event;
        auto parsed = json::parse(line);
        if (parsed && parsed->find("event") && parsed->find("event")->is_string()) {
          event.name = parsed->find("event")->as_string();
          // head is the length of {"event":"NAME","payload":. For the name "x" that is 9 + 3 + 11
          // = 23 characters. The payload is the rest of the line without its final brace, which
          // assumes the child prints exactly this compact member order.
          std::size_t head = kEventPrefix.size() + quoted(event.name).size() + std::string_view(",\"payload\":").size();
          if (line.size() > head) event.payload = line.substr(head, line.size() - head - 1);
        } else {
          event.name = "(unreadable event line)";
          event.payload = line;
        }
        events_.push_back(std::move(event));
      } else {
        Reply reply;
        reply.line = line;
        // An answer to a line with an id begins with it: {"id":N,"ok":...}.
        if (line.starts_with("{\"id\":")) line = "{" + line.substr(line.find(',') + 1);
        // The payload is sliced out as raw text, not reparsed. For example, {"ok":[1,2]} gives ok
        // == "[1,2]".
        if (line.starts_with(kOkPrefix) && line.ends_with('}')) {
          reply.is_ok = true;
          reply.ok = line.substr(kOkPrefix.size(), line.size() - kOkPrefix.size() - 1);
        } else {
          auto parsed = json::parse(line);
          const json::Value* err = parsed ? parsed->find("err") : nullptr;
          // A line that has no string "err" still fails visibly, because the line itself becomes
          // the error text.
          reply.err = err && err->is_string() ? err->as_string() : "(unreadable driver line) " + line;
          const json::Value* kind = parsed ? parsed->find("kind") : nullptr;
          const json::Value* code = parsed ? parsed->find("code") : nullptr;
          if (kind && kind->is_string()) reply.kind = kind->as_string();
          if (code && code->is_string()) reply.code = code->as_string();
        }
        replies_.push_back(std::move(reply));
      }
      arrived_.notify_all();
    }
    // The consumed lines are dropped and only the unfinished tail is kept for the next read.
    buffer.erase(0, start);
  }
  std::lock_guard guard(mutex_);
  // closed_ lets next_reply and next_event stop waiting at once instead of running out their
  // timeout.
  closed_ = true;
  arrived_.notify_all();
}

void Driver::send_only(std::string_view line) {
  std::string text(line);
  text += '\n';
  // finish sets to_child_ to -1, so sending after finish is reported rather than written to a
  // closed descriptor.
  if (to_child_ < 0 || !write_all(to_child_, text)) ADD_FAILURE() << "could not send to the driver: " << line;
}

namespace {
Reply unanswered(std::string why) {
  Reply reply;
  reply.err = std::move(why);
  return reply;
}
}  // namespace

Reply Driver::next_reply() {
  std::unique_lock lock(mutex_);
  // wait_for with a predicate returns false only when the timeout passed with no reply queued and
  // the output still open.
  if (!arrived_.wait_for(lock, options_.timeout, [&] { return !replies_.empty() || closed_; })) {
    ADD_FAILURE() << "the driver gave no reply within " << options_.timeout.count() << " ms";
    return unanswered("(driver timed out)");
  }
  // The output closed with nothing queued, meaning the child ended before answering.
  if (replies_.empty()) {
    ADD_FAILURE() << "the driver ended without replying";
    return unanswered("(driver ended)");
  }
  Reply reply = std::move(replies_.front());
  replies_.pop_front();
  return reply;
}

Reply Driver::send(std::string_view line) {
  send_only(line);
  return next_reply();
}

Reply Driver::call(std::string_view name, std::string_view args_json) {
  return send("{\"cmd\":" + quoted(name) + ",\"args\":" + std::string(args_json) + "}");
}

// The child answers a wait line like any other command, so this also consumes that reply.
Reply Driver::wait(int ms) { return send("{\"wait\":" + std::to_string(ms) + "}"); }

std::vector<Event> Driver::events() {
  std::lock_guard guard(mutex_);
  // A copy is returned so the caller can use it while the reader keeps appending.
  return events_;
}

std::vector<std::string> Driver::reported_paths() {
  std::vector<std::string> reported;
  for (const Event& e : events()) {
    for (auto& path : e.changed_paths()) reported.push_back(std::move(path));
  }
  return reported;
}

// events_seen_ is a cursor into events_: each event is handed out once, in arrival order, whatever
// events() has returned. This timeout is not stretched.
std::optional<Event> Driver::next_event(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Gives nullopt both when the time runs out and when the output has closed with no unseen event
  // left.
  if (!arrived_.wait_for(lock, timeout, [&] { return events_seen_ < events_.size() || closed_; }) ||
      events_seen_ >= events_.size())
    return std::nullopt;
  return events_[events_seen_++];
}

void Driver::clear_events() {
  std::lock_guard guard(mutex_);
  // The cursor resets with the list, so next_event continues with events arriving after this call.
  events_.clear();
  events_seen_ = 0;
}

int Driver::finish() {
  // The exit code is cached, so the destructor's call after an explicit finish does nothing more.
  if (exit_code_) return *exit_code_;
  if (to_child_ >= 0) {
    ::close(to_child_);
    to_child_ = -1;
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + options_.timeout;
  pid_t done = 0;
  // The child is polled every 5 ms, without blocking, until it exits or the deadline passes.
  while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (done == 0) {
    ADD_FAILURE() << "the driver did not exit within " << options_.timeout.count() << " ms of its input ending";
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    exit_code_ = -1;
  } else if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the driver crashed with signal " << WTERMSIG(status);
    exit_code_ = -1;
  } else {
    exit_code_ = WEXITSTATUS(status);
  }
  // The join comes after the child has ended, since read_loop returns only once the child's output
  // reaches end of file.
  if (reader_.joinable()) reader_.join();
  ::close(from_child_);
  from_child_ = -1;
  return *exit_code_;
}

}  // namespace hm::test
