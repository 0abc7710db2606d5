// While the driver saves, copies, renames, reads and deletes `Notes/x.md`, another thread keeps
// exchanging the `Notes` folder with a link to a folder outside the Workspace (an absolute link
// and a relative one by turns) and back. However the two interleave, nothing may appear in the
// outside folder and its own `x.md` must keep its bytes. The run ends once enough commands and
// exchanges were made, however slow the machine, with a generous cap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/driver.hpp"
#include "support/store_support.hpp"
#include "support/workspace_fixture.hpp"

namespace hm::test {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEnoughCommands = 400;
constexpr int kEnoughExchanges = 200;
constexpr auto kAtMost = std::chrono::seconds(120);

bool exchange(const stdfs::path& a, const stdfs::path& b) {
  return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Runs the commands that touch Notes/x.md in turn; failures are expected while `Notes` is a link.
void run_commands(Driver& driver, const std::atomic<bool>& stop, std::atomic<int>& done) {
  for (int n = 0; !stop; ++n) {
    const std::string content = "ours " + std::to_string(n) + "\n";
    switch (n % 6) {
      case 0:
        (void)driver.call("save_workspace_file", object({{"relativePath", quoted("Notes/x.md")},
                                                         {"content", quoted(content)},
                                                         {"expectedRevision", "null"},
                                                         {"force", "true"}}));
        break;
      case 1: {
        auto copy = driver.call("save_workspace_file_copy",
                                object({{"relativePath", quoted("Notes/x.md")}, {"content", quoted(content)}}));
        if (copy.is_ok) (void)driver.call("delete_workspace_file", path_arg(copy.json().as_string()));
        break;
      }
      case 2:
        (void)driver.call("rename_workspace_file", from_to_args("Notes/x.md", "Notes/y.md"));
        break;
      case 3:
        (void)driver.call("rename_workspace_file", from_to_args("Notes/y.md", "Notes/x.md"));
        break;
      case 4:
        (void)driver.call("read_workspace_file", path_arg("Notes/x.md"));
        break;
      case 5:
        (void)driver.call("delete_workspace_file", path_arg("Notes/y.md"));
        break;
    }
    ++done;
  }
}

TEST(LinkSwap, AFolderExchangedForALinkNeverLeadsACommandOutside) {
  HermeticHome home;
  const stdfs::path ws = home.scratch() / "ws";
  const stdfs::path outside = home.scratch() / "outside";
  Driver driver(home);
  auto activated =
      driver.call("activate_workspace", object({{"path", quoted(ws.string())}, {"allowNonEmpty", "true"}}));
  ASSERT_TRUE(activated.is_ok) << activated.err;
  write_bytes(ws / "Notes/x.md", "inside\n");
  write_bytes(outside / "x.md", "the outside note\n");
  stdfs::create_directory_symlink(outside, ws / ".swap-absolute");
  stdfs::create_directory_symlink("../outside", ws / ".swap-relative");
  const TreeSnapshot outside_before = snapshot_tree(outside);

  std::atomic<bool> stop = false;
  std::atomic<int> commands = 0;
  std::atomic<int> exchanges = 0;
  std::thread worker([&] { run_commands(driver, stop, commands); });
  std::thread swapper([&] {
    for (int n = 0; !stop; ++n) {
      const stdfs::path link = ws / (n % 2 ? ".swap-absolute" : ".swap-relative");
      if (!exchange(ws / "Notes", link)) continue;
      std::this_thread::yield();
      // Put back at once, so that at any stop the real folder is `Notes` again.
      while (!exchange(ws / "Notes", link)) std::this_thread::yield();
      ++exchanges;
    }
  });
  const auto start = Clock::now();
  while ((commands < kEnoughCommands || exchanges < kEnoughExchanges) && Clock::now() - start < kAtMost)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  worker.join();
  swapper.join();

  EXPECT_EQ(snapshot_tree(outside), outside_before) << "a command reached the outside folder";
  EXPECT_EQ(read_bytes(outside / "x.md"), "the outside note\n");
  EXPECT_TRUE(stdfs::is_directory(ws / "Notes") && !stdfs::is_symlink(ws / "Notes"));
  std::printf("link swap: %d commands, %d exchanges\n", commands.load(), exchanges.load());
  EXPECT_GE(commands.load(), kEnoughCommands) << "too few commands ran to mean anything";
}

// A folder that is a link out of the Workspace: every command on a path through it is refused
// with the one text for such paths, and nothing inside or outside changes.
class LinkOut : public WorkspaceTest {};

TEST_F(LinkOut, CommandsThroughALinkLeadingOutAreRefused) {
  const stdfs::path outside = home_.scratch() / "outside";
  write_bytes(outside / "x.md", "the outside note\n");
  put("Notes/a.md", "a\n");
  stdfs::create_directory_symlink(outside, at("Out"));
  ok("save_daily_settings", object({{"folder", quoted("Out")}, {"layout", quoted("flat")}}));
  const TreeSnapshot outside_before = snapshot_tree(outside);
  constexpr std::string_view kOutside = "Path resolves outside the active Workspace.";
  const std::pair<std::string_view, std::string> cases[] = {
      {"read_workspace_file", path_arg("Out/x.md")},
      {"save_workspace_file", object({{"relativePath", quoted("Out/x.md")},
                                      {"content", quoted("ours")},
                                      {"expectedRevision", "null"},
                                      {"force", "true"}})},
      {"save_workspace_file_copy", object({{"relativePath", quoted("Out/x.md")}, {"content", quoted("ours")}})},
      {"rename_workspace_file", from_to_args("Notes/a.md", "Out/a.md")},
      {"delete_workspace_file", path_arg("Out/x.md")},
      {"create_workspace_folder", path_arg("Out/sub")},
      {"move_workspace_folder", from_to_args("Notes", "Out/Notes")},
      {"save_note_ink", object({{"relativePath", quoted("Out/x.md")}, {"content", quoted("{}")}})},
      {"save_daily_note", object({{"date", quoted("2026-12-14")},
                                  {"content", quoted("ours")},
                                  {"expectedRevision", "null"},
                                  {"force", "true"}})},
  };
  for (const auto& [name, args] : cases) refused(name, args, kOutside);
  EXPECT_EQ(snapshot_tree(outside), outside_before);
}

// The root is trusted by its path: a Workspace folder moved away and made again at that path
// is the one the next command works in.
TEST(LinkSwap, ARootFolderMadeAgainAtItsPathIsTheOneWrittenTo) {
  HermeticHome home;
  const stdfs::path ws = home.scratch() / "ws";
  Driver driver(home);
  ASSERT_TRUE(driver.call("activate_workspace", object({{"path", quoted(ws.string())}, {"allowNonEmpty", "true"}})).is_ok);
  auto save = [&](std::string_view relative) {
    return driver.call("save_workspace_file", object({{"relativePath", quoted(relative)},
                                                      {"content", quoted("new\n")},
                                                      {"expectedRevision", "null"},
                                                      {"force", "false"}}));
  };
  ASSERT_TRUE(save("Notes/a.md").is_ok);
  stdfs::rename(ws, home.scratch() / "ws-moved");
  stdfs::create_directories(ws / ".harrowmere");
  auto saved = save("Notes/b.md");
  ASSERT_TRUE(saved.is_ok) << saved.err;
  EXPECT_EQ(read_bytes(ws / "Notes/b.md"), "new\n");
  EXPECT_FALSE(stdfs::exists(home.scratch() / "ws-moved/Notes/b.md"));
}

}  // namespace
}  // namespace hm::test
