// Two drivers save one note in a loop, each with the revision it just read, while another
// program keeps replacing the note by atomic renames. Afterwards every version that a save
// confirmed or the other program wrote must still exist (as the note or in the recovery
// folder), unless it was knowingly replaced: by a save that had read exactly it, or by the
// other program itself. The run lasts until enough saves went through to mean something,
// however slow the machine, rather than for a fixed time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <linux/fs.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "support/driver.hpp"
#include "support/store_support.hpp"
#include "support/workspace_fixture.hpp"

namespace hm::test {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kAtLeast = std::chrono::seconds(2);
constexpr auto kAtMost = std::chrono::seconds(90);
constexpr int kEnoughSaves = 40;

struct Ledger {
  std::mutex mutex;
  std::set<std::string> versions;    // confirmed by a save, or written by the other program
  std::set<std::string> superseded;  // revisions that a confirmed save had read and checked
  std::set<std::string> overwritten_outside;  // what the other program's renames displaced
  int confirmed = 0;
  int found_absent = 0;  // times a saver found no note at all
};

std::string save_args(std::string_view content, const std::optional<std::string>& revision) {
  return object({{"relativePath", quoted("Notes/race.md")},
                 {"content", quoted(content)},
                 {"expectedRevision", revision ? quoted(*revision) : std::string("null")},
                 {"force", "false"}});
}

// A save whose read-back meets another writer's version leaves that later version as the
// note, so the note never goes missing; a saver that finds it absent says so and makes it again.
void saver(Driver& driver, char who, const stdfs::path& note, const std::atomic<bool>& stop, Ledger& ledger) {
  for (int n = 0; !stop; ++n) {
    auto read = driver.call("read_workspace_file", path_arg("Notes/race.md"));
    std::optional<std::string> revision;
    if (read.is_ok) {
      revision = read.json().find("revision")->as_string();
    } else if (stdfs::exists(note)) {
      continue;
    } else {
      std::lock_guard lock(ledger.mutex);
      ++ledger.found_absent;
    }
    const std::string content = std::string(1, who) + " " + std::to_string(n) + "\n";
    if (!driver.call("save_workspace_file", save_args(content, revision)).is_ok) continue;
    std::lock_guard lock(ledger.mutex);
    ledger.versions.insert(content);
    if (revision) ledger.superseded.insert(*revision);
    ++ledger.confirmed;
  }
}

// Writes a new version beside the note and swaps it in; what the swap displaced is what this
// program overwrote (an editor that renames over the note destroys exactly that).
void outside_editor(const stdfs::path& note, const std::atomic<bool>& stop, Ledger& ledger) {
  const stdfs::path temp = note.parent_path() / ".outside-editor.tmp";
  for (int n = 0; !stop; ++n) {
    const std::string content = "outside " + std::to_string(n) + "\n";
    write_bytes(temp, content);
    std::optional<std::string> displaced;
    if (::syscall(SYS_renameat2, AT_FDCWD, temp.c_str(), AT_FDCWD, note.c_str(), RENAME_EXCHANGE) == 0) {
      displaced = read_bytes(temp);
      stdfs::remove(temp);
    } else if (errno != ENOENT ||  // with no note to exchange with, the editor writes it anew
               ::syscall(SYS_renameat2, AT_FDCWD, temp.c_str(), AT_FDCWD, note.c_str(), RENAME_NOREPLACE) != 0) {
      stdfs::remove(temp);
      continue;
    }
    std::lock_guard lock(ledger.mutex);
    ledger.versions.insert(content);
    if (displaced) ledger.overwritten_outside.insert(*displaced);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(SwapRace, NoConfirmedOrOutsideVersionIsLost) {
  HermeticHome home;
  const stdfs::path ws = home.scratch() / "ws";
  Driver a(home), b(home);
  for (Driver* d : {&a, &b}) {
    auto r = d->call("activate_workspace", object({{"path", quoted(ws.string())}, {"allowNonEmpty", "true"}}));
    ASSERT_TRUE(r.is_ok) << r.err;
  }
  ASSERT_TRUE(a.call("save_workspace_file",
                     object({{"relativePath", quoted("Notes/race.md")},
                             {"content", quoted("first\n")},
                             {"expectedRevision", "null"},
                             {"force", "false"}}))
                  .is_ok);

  Ledger ledger;
  ledger.versions.insert("first\n");
  std::atomic<bool> stop = false;
  const stdfs::path note = ws / "Notes/race.md";
  std::thread ta([&] { saver(a, 'A', note, stop, ledger); });
  std::thread tb([&] { saver(b, 'B', note, stop, ledger); });
  std::thread to([&] { outside_editor(ws / "Notes/race.md", stop, ledger); });
  const auto start = Clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto elapsed = Clock::now() - start;
    int confirmed = 0;
    {
      std::lock_guard lock(ledger.mutex);
      confirmed = ledger.confirmed;
    }
    if ((elapsed >= kAtLeast && confirmed >= kEnoughSaves) || elapsed >= kAtMost) break;
  }
  stop = true;
  ta.join();
  tb.join();
  to.join();

  EXPECT_EQ(ledger.found_absent, 0) << "the note went missing during the run";
  ASSERT_TRUE(stdfs::exists(ws / "Notes/race.md"));
  std::set<std::string> kept = {read_bytes(ws / "Notes/race.md")};
  for (const auto& name : names_in(ws / ".harrowmere/recovery")) kept.insert(read_bytes(ws / ".harrowmere/recovery" / name));
  int lost = 0;
  for (const auto& version : ledger.versions) {
    if (kept.contains(version) || ledger.superseded.contains(sha256_hex(version)) ||
        ledger.overwritten_outside.contains(version))
      continue;
    ++lost;
    ADD_FAILURE() << "lost: " << version;
  }
  std::printf("swap race: %d confirmed saves, %zu versions in all, %zu kept as the note or in recovery, %d lost\n",
              ledger.confirmed, ledger.versions.size(), kept.size(), lost);
  EXPECT_GT(ledger.confirmed, 10) << "too few saves went through to mean anything";
}

}  // namespace
}  // namespace hm::test
