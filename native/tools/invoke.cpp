// Headless driver: the command table and service behind a JSON-lines protocol, for black-box
// tests and benchmarks.
//
//   in:  {"cmd": NAME, "args": VALUE}   out: {"ok": REPLY} or {"err": TEXT, "kind": KIND, "code": CODE}
//   in:  {"wait": MS}                   out: {"ok": null} after sleeping MS milliseconds
//   out, whenever one happens:          {"event": NAME, "payload": VALUE}
//     ("workspace-file-change" carries a batch: {"changes": [FileChangeEvent...], "watch": STATE or null})
//
// "args" may be left out for a command that reads none. A command line may carry "id" (a whole
// number), which its answer carries first: {"id": N, "ok": ...}. Commands that run on a thread
// of their own (choose_workspace_folder, search_workspace_notes, and the restores, merges and
// imports with their previews) can be answered after later lines, so a caller that sends more
// than one at a time matches answers by id. A refusal's KIND is
// its error's kind ("not-found", "invalid-input", ...), CODE the code its TEXT begins with
// ("EXTERNAL_CHANGE") or null. It exits at end of input once every
// running folder task has answered. The folder picker answers HARROWMERE_PICK_FOLDER (null when
// unset) after HARROWMERE_PICK_DELAY_MS milliseconds, so tests can hold a picker open. The opener
// opens nothing; it appends each path to the file HARROWMERE_OPENED_LOG names, when set, so tests
// can see what would have been opened.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "commands/command_table.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace {

std::string json_string(std::string_view text) {
  std::string out;
  hm::json::append_string(out, text);
  return out;
}

class Output {
 public:
  void line(std::string_view text) { line("", text, ""); }
  // The reply is written between its wrapper pieces rather than copied into one string: a
  // listing of a large Workspace is many megabytes.
  void line(std::string_view before, std::string_view text, std::string_view after) {
    std::lock_guard guard(mutex_);
    std::fwrite(before.data(), 1, before.size(), stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fwrite(after.data(), 1, after.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void ok(const std::string& reply_json, const std::string& id = "") { line("{" + id + "\"ok\":", reply_json, "}"); }
  void err(const hm::CommandOutcome& refusal, const std::string& id = "") {
    const std::string_view code = hm::refusal_code(refusal.body);
    line("{" + id + "\"err\":" + json_string(refusal.body) + ",\"kind\":" + json_string(hm::kind_name(refusal.kind)) +
         ",\"code\":" + (code.empty() ? std::string("null") : json_string(code)) + "}");
  }
  void bad_line(std::string text) { err({false, std::move(text), hm::ErrorKind::invalid_input}); }

 private:
  std::mutex mutex_;
};

class HeadlessApp final : public hm::AppHandle {
 public:
  explicit HeadlessApp(Output& out) : out_(out) {}

  std::optional<std::string> pick_folder(const std::string&) override {
    if (const char* delay = std::getenv("HARROWMERE_PICK_DELAY_MS"))
      std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoll(delay, nullptr, 10)));
    const char* folder = std::getenv("HARROWMERE_PICK_FOLDER");
    if (folder == nullptr) return std::nullopt;
    return std::string(folder);
  }

  hm::Status open_path(const std::string& absolute_path) override {
    if (const char* log = std::getenv("HARROWMERE_OPENED_LOG")) {
      std::lock_guard guard(opened_mutex_);
      if (std::FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\n", absolute_path.c_str());
        std::fclose(f);
      }
    }
    return {};
  }

  void emit(const std::string& event, const std::string& payload_json) override {
    out_.line("{\"event\":" + json_string(event) + ",\"payload\":" + payload_json + "}");
  }

 private:
  Output& out_;
  std::mutex opened_mutex_;
};

// Replies still owed; the folder task answers from its own thread.
class Pending {
 public:
  void add() {
    std::lock_guard guard(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard guard(mutex_);
    --count_;
    idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  long count_ = 0;
};

constexpr std::string_view kShape = "Invalid request line: expected {\"cmd\": NAME, \"args\": VALUE} or {\"wait\": MS}";

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

void handle_line(std::string_view line, hm::CommandTable& table, Output& out, Pending& pending) {
  auto request = hm::json::parse(line);
  if (!request) return out.bad_line("Invalid request line: " + request.error().text);
  if (!request->is_object()) return out.bad_line(std::string(kShape));

  if (const hm::json::Value* wait = request->find("wait")) {
    bool whole = wait->kind() == hm::json::Kind::u64 ||
                 (wait->kind() == hm::json::Kind::f64 && wait->as_f64_exact() >= 0);
    if (!whole || request->find("cmd") != nullptr) return out.bad_line(std::string(kShape));
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait->as_number()));
    return out.ok("null");
  }

  const hm::json::Value* cmd = request->find("cmd");
  if (cmd == nullptr || !cmd->is_string()) return out.bad_line(std::string(kShape));
  // The answer's first member, "id":N, when the line carries one.
  std::string id;
  if (const hm::json::Value* given = request->find("id")) {
    if (given->kind() != hm::json::Kind::u64) return out.bad_line(std::string(kShape));
    id = "\"id\":" + std::to_string(given->as_u64()) + ",";
  }
  static const hm::json::Value no_arguments{hm::json::Object{}};
  const hm::json::Value* args = request->find("args");
  if (args == nullptr) args = &no_arguments;

  pending.add();
  bool handled = table.dispatch(cmd->as_string(), *args, [&out, &pending, id](hm::CommandOutcome outcome) {
    if (outcome.ok)
      out.ok(outcome.text ? hm::reply_json(outcome) : outcome.body, id);
    else
      out.err(outcome, id);
    pending.done();
  });
  if (!handled) {
    pending.done();
    out.err({false, "Command " + cmd->as_string() + " not found", hm::ErrorKind::not_found}, id);
  }
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  Output out;
  HeadlessApp app(out);
  Pending pending;
  // Start-up order: the service exists before the table that hands it to every command.
  hm::WorkspaceService service;
  hm::CommandTable table(service, app);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (blank(line)) continue;
    try {
      handle_line(line, table, out, pending);
    } catch (const std::exception& e) {
      out.bad_line(std::string("Invalid request line: ") + e.what());
    }
  }
  pending.wait_idle();
  return 0;
}
