// Kills the headless driver with SIGKILL at random moments while it saves one note over and
// over, and checks after every kill that no words were lost: the note holds one complete
// version (the last confirmed one or the one being saved), and whatever else was left
// behind (temporary files, backups in the recovery folder) holds complete or partial copies
// of those versions only, never a mix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "filestore/revision.hpp"
#include "filestore/writers.hpp"
#include "support/driver.hpp"
#include "support/store_support.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 200;
// Fewer kills than this say too little. The time budget only stops the rounds past them: a busy
// machine starts and activates each driver more slowly, and must still reach them.
constexpr int kMinRounds = 50;
constexpr auto kBudget = std::chrono::seconds(50);

// Every version is fully determined by its number, so any mix of two versions is visible.
std::string version(int n) {
  std::string text = "version " + std::to_string(n) + "\n";
  std::mt19937 fill(static_cast<unsigned>(n));
  const std::size_t size = 96 * 1024 + static_cast<std::size_t>(n % 7) * 4096;
  while (text.size() < size) text += static_cast<char>('a' + fill() % 26);
  return text;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// The headless driver as a child process that the test can kill at any moment.
class Saver {
 public:
  Saver(const stdfs::path& home) {
    const test::InvokeChild child = test::spawn_invoke({{"HOME", (home / "home").string()},
                                                        {"XDG_CONFIG_HOME", (home / "config").string()},
                                                        {"XDG_DOCUMENTS_DIR", (home / "documents").string()},
                                                        {"XDG_DATA_HOME", (home / "data").string()}});
    pid_ = child.pid;
    to_ = child.to_child;
    from_ = child.from_child;
  }
  ~Saver() {
    kill_now();
    ::close(to_);
    ::close(from_);
  }

  bool send(const std::string& line) {
    const std::string data = line + "\n";
    return ::write(to_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  }

  // The next reply line, or nullopt when `deadline` passed first or the driver ended.
  std::optional<std::string> reply_before(Clock::time_point deadline) {
    for (;;) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

struct Counts {
  int rounds = 0, new_landed = 0, old_kept = 0, complete_temp = 0, partial_temp = 0, backups = 0, saves = 0;
};

TEST(CrashSafety, SavesSurviveSigkillAtRandomMoments) {
  ::signal(SIGPIPE, SIG_IGN);
  test::TempDir home;
  const stdfs::path ws = home / "ws";
  stdfs::create_directories(ws);
  const stdfs::path note = ws / "Notes/crash.md";
  const stdfs::path recovery = ws / ".harrowmere/recovery";

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(0, 120);
  Counts counts;
  int on_disk = -1;  // the version the note holds; -1 before the first save
  int next = 0;
  const auto started = Clock::now();

  for (int round = 0; round < kRounds && (round < kMinRounds || Clock::now() - started < kBudget); ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    Saver saver(home.path());
    ASSERT_TRUE(saver.send("{\"cmd\":\"activate_workspace\",\"args\":{\"path\":" + json_string(ws.string()) +
                           ",\"allowNonEmpty\":true}}"));
    auto activated = saver.reply_before(Clock::now() + std::chrono::seconds(10));
    ASSERT_TRUE(activated && activated->starts_with("{\"ok\":{\"state\":\"ready\"")) << activated.value_or("");
    // Activation sweeps leftovers of the previous round into the recovery folder; that
    // round was already checked, so start from an empty recovery folder.
    std::error_code ec;
    stdfs::remove_all(recovery, ec);

    const auto deadline = Clock::now() + std::chrono::milliseconds(delay_ms(random));
    int confirmed = on_disk;
    int pending = -1;
    for (;;) {
      pending = next;
      const std::string expected = on_disk < 0 ? "null" : json_string(content_revision(version(confirmed)));
      if (!saver.send("{\"cmd\":\"save_workspace_file\",\"args\":{\"relativePath\":\"Notes/crash.md\",\"content\":" +
                      json_string(version(pending)) + ",\"expectedRevision\":" + expected + ",\"force\":false}}"))
        break;
      auto reply = saver.reply_before(deadline);
      if (!reply) break;
      ASSERT_TRUE(reply->starts_with("{\"ok\":")) << *reply;
      confirmed = pending;
      on_disk = pending;
      ++next;
      ++counts.saves;
    }
    saver.kill_now();
    ++counts.rounds;

    // The note holds a whole version: the last confirmed one or the one in flight.
    ASSERT_TRUE(test::path_exists(note) || confirmed < 0) << "the note vanished";
    if (test::path_exists(note)) {
      const std::string held = test::read_bytes(note);
      if (held == version(pending)) {
        ++counts.new_landed;
        on_disk = pending;
        next = pending + 1;
      } else {
        ASSERT_GE(confirmed, 0);
        ASSERT_EQ(held, version(confirmed)) << "the note holds neither the confirmed nor the new version";
        ++counts.old_kept;
        on_disk = confirmed;
        next = pending + 1;  // never reuse the number of a version that may lie in a temp file
      }
    }
    // Leftovers hold those versions only: temporary files a prefix of the version in
    // flight (or, right after the swap, the whole version it displaced), backups a whole
    // earlier version.
    for (const auto& name : test::names_in(note.parent_path())) {
      if (!is_temp_file_name(name)) continue;
      const std::string held = test::read_bytes(note.parent_path() / name);
      const std::string in_flight = version(pending);
      if (confirmed >= 0 && held == version(confirmed) && held != in_flight) {
        ++counts.backups;
        stdfs::remove(note.parent_path() / name);
        continue;
      }
      ASSERT_TRUE(in_flight.starts_with(held)) << name << " is not part of the version in flight";
      ++(held == in_flight ? counts.complete_temp : counts.partial_temp);
      stdfs::remove(note.parent_path() / name);
    }
    for (const auto& name : test::names_in(recovery)) {
      const std::string held = test::read_bytes(recovery / name);
      ASSERT_TRUE(name.starts_with("crash.md.previous-")) << name;
      ASSERT_EQ(held, version(confirmed)) << name << " is not the version that the save replaced";
      ++counts.backups;
    }
  }
  std::printf(
      "crash test: %d kills after %d confirmed saves; the note held the version in flight %d times and the "
      "last confirmed one %d times; temporary files left: %d complete, %d partial; backups left in recovery: %d "
      "(seed %u)\n",
      counts.rounds, counts.saves, counts.new_landed, counts.old_kept, counts.complete_temp, counts.partial_temp,
      counts.backups, seed);
  EXPECT_GE(counts.rounds, kMinRounds) << "too few rounds ran to mean anything";
}

}  // namespace
}  // namespace hm
