// Calls on paths under a confined root: links that stay inside are followed as before, a way
// that leads outside is refused with a text that names the path, and nothing outside changes.
// Every case runs with openat2 and with the walk one name at a time that stands in for it.
#include "platform/beneath.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/fs.hpp"
#include "support/store_support.hpp"
#include "support/workspace_fixture.hpp"

namespace hm::test {
namespace {

namespace stdfs = std::filesystem;

// Turns a Result<T> into a Status by dropping its value, so that calls with different result types
// fit one std::function<Status(...)> in the table below; HM_TRY returns the error as it is.
template <class T>
Status status_of(Result<T>&& result) {
  HM_TRY(std::move(result));
  return {};
}

// The bool parameter is handed to use_name_walk_for_tests before any call is made; the
// instantiation below names true NameWalk and false Openat2.
class Beneath : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    sys::use_name_walk_for_tests(GetParam());
    write_bytes(root / "Notes/a.md", "inside\n");
    write_bytes(outside / "a.md", "outside\n");
    // in-relative and in-absolute both reach Notes; Notes/up points at the root, so a ".." through
    // it stays inside.
    stdfs::create_directory_symlink("Notes", root / "in-relative");
    stdfs::create_directory_symlink(root / "Notes", root / "in-absolute");
    stdfs::create_directory_symlink("..", root / "Notes/up");
    // out-relative holds a path relative to root computed at run time, so it works wherever the
    // temporary folders are made.
    stdfs::create_directory_symlink(outside.path(), root / "out-absolute");
    stdfs::create_directory_symlink(stdfs::relative(outside.path(), root.path()), root / "out-relative");
    // A link as the last name, which only the final resolution can catch.
    stdfs::create_symlink(outside / "a.md", root / "Notes/to-outside.md");
    // A link to itself, which can only fail with ELOOP.
    stdfs::create_symlink("loop", root / "loop");
  }
  // Resetting the switch keeps later tests in the same process from inheriting the walk.
  void TearDown() override { sys::use_name_walk_for_tests(false); }

  // The refusal names the path as requested under root, not the target it would reach. For
  // "out-absolute/a.md" the text ends in root/out-absolute/a.md.
  std::string refusal(std::string_view relative) const {
    return std::string(sys::outside_root_message) + (root / relative).native();
  }

  // Members are built in declaration order, so outside and root exist before confined takes
  // root.path(); moving confined above them would hand it an unbuilt folder.
  TempDir outside;
  TempDir root;
  sys::ConfinedRoot confined{root.path()};
};

TEST_P(Beneath, LinksThatStayInsideAreFollowed) {
  // "Notes/up/Notes/a.md" climbs to the root through a link and back down, and never leaves.
  for (const char* via : {"in-relative/a.md", "in-absolute/a.md", "Notes/up/Notes/a.md", "Notes/up/in-absolute/a.md"}) {
    auto read = sys::read_file(root / via);
    ASSERT_TRUE(read) << via << ": " << read.error().text;
    EXPECT_EQ(*read, "inside\n") << via;
  }
  // canonicalize resolves the absolute link to its place under root rather than refusing it.
  EXPECT_EQ(sys::canonicalize(root / "in-absolute/a.md").value_or(""), root / "Notes/a.md");
  ASSERT_TRUE(sys::create_directories(root / "in-relative/deep/er"));
  // Both ends pass through different links that lead to Notes, so the file lands in Notes/deep/er.
  ASSERT_TRUE(sys::rename_noreplace(root / "in-absolute/a.md", root / "in-relative/deep/er/b.md"));
  EXPECT_EQ(read_bytes(root / "Notes/deep/er/b.md"), "inside\n");
  for (const char* via : {"in-relative", "in-absolute", "Notes/up/in-relative"}) {
    auto followed = sys::stat_path(root / via);
    ASSERT_TRUE(followed) << via << ": " << followed.error().text;
    EXPECT_TRUE(followed->is_directory()) << via;
  }
  // lstat does not follow the last link, so the link out can itself be inspected; only following
  // it is refused.
  auto link = sys::lstat_path(root / "out-absolute");
  ASSERT_TRUE(link) << "the link itself lies inside";
  EXPECT_TRUE(link->is_symlink());
  // A loop fails with the system's ELOOP code, not with the outside-root refusal.
  EXPECT_EQ(sys::read_file(root / "loop/a.md").error().os_code, ELOOP);
}

TEST_P(Beneath, AWayOutsideIsRefusedAndNothingOutsideChanges) {
  const TreeSnapshot before = snapshot_tree(outside.path());
  struct Case {
    const char* what;
    const char* relative;
    std::function<Status(const stdfs::path&)> call;
  };
  auto read = [](const stdfs::path& p) -> Status { return status_of(sys::read_file(p)); };
  auto stat = [](const stdfs::path& p) -> Status { return status_of(sys::stat_path(p)); };
  auto create = [](const stdfs::path& p) -> Status { return status_of(sys::create_new_file(p)); };
  auto truncate = [](const stdfs::path& p) -> Status {
    return status_of(sys::open_file(p, O_WRONLY | O_TRUNC));
  };
  // The cases reach outside by a link in mid-path, by a link as the last name, right under the
  // root, and by two ".." steps above root.
  const Case cases[] = {
      {"read through an absolute link", "out-absolute/a.md", read},
      {"read through a relative link", "out-relative/a.md", read},
      {"read through a last link", "Notes/to-outside.md", read},
      {"read by parent steps", "Notes/../../a.md", read},
      {"stat through a link", "out-absolute/a.md", stat},
      {"stat of a last link", "Notes/to-outside.md", stat},
      {"stat of a last link right under the root", "out-absolute", stat},
      {"open for writing through a last link", "Notes/to-outside.md", truncate},
      {"create", "out-relative/new.md", create},
      {"make a folder", "out-absolute/sub", [](const stdfs::path& p) { return sys::make_directory(p); }},
      {"make folders", "out-relative/a/b", [](const stdfs::path& p) { return sys::create_directories(p); }},
      {"remove", "out-absolute/a.md", [](const stdfs::path& p) { return sys::remove_file(p); }},
      {"rename out of", "out-relative/a.md",
       [&](const stdfs::path& p) { return sys::rename_noreplace(p, root / "Notes/stolen.md"); }},
      {"rename into", "out-absolute/b.md",
       [&](const stdfs::path& p) { return sys::rename_noreplace(root / "Notes/a.md", p); }},
      {"exchange with", "out-absolute/a.md",
       [&](const stdfs::path& p) { return sys::exchange_paths(root / "Notes/a.md", p); }},
      {"link into", "out-relative/c.md", [&](const stdfs::path& p) { return sys::link_path(root / "Notes/a.md", p); }},
      {"list", "out-absolute", [](const stdfs::path& p) { return status_of(sys::read_directory(p)); }},
      {"canonicalize", "out-absolute/a.md", [](const stdfs::path& p) { return status_of(sys::canonicalize(p)); }},
  };
  // ASSERT stops at the first case that succeeds, before it can change anything further outside.
  for (const auto& c : cases) {
    auto result = c.call(root / c.relative);
    ASSERT_FALSE(result) << c.what;
    // Every refusal must be permission_denied with the exact text from refusal.
    EXPECT_EQ(result.error().kind, ErrorKind::permission_denied) << c.what;
    EXPECT_EQ(result.error().text, refusal(c.relative)) << c.what;
  }
  EXPECT_EQ(snapshot_tree(outside.path()), before);
  // The attempts to rename, exchange and link out from Notes/a.md left it in place with its bytes.
  EXPECT_EQ(read_bytes(root / "Notes/a.md"), "inside\n");
}

// Another thread keeps exchanging `Notes` with a link leading out while calls create, write,
// rename, read and remove files in it. Runs until enough of both happened, with a generous cap.
TEST_P(Beneath, AFolderExchangedForALinkMidCallNeverLeadsOutside) {
  const TreeSnapshot before = snapshot_tree(outside.path());
  std::atomic<bool> stop = false;
  std::atomic<int> exchanges = 0;
  std::thread swapper([&] {
    for (int n = 0; !stop; ++n) {
      const stdfs::path link = root / (n % 2 ? "out-absolute" : "out-relative");
      // A failed exchange is simply tried again on the next turn, with the other kind of link.
      if (!sys::exchange_paths(root / "Notes", link)) continue;
      std::this_thread::yield();
      while (!sys::exchange_paths(root / "Notes", link)) std::this_thread::yield();
      ++exchanges;
    }
  });
  const auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  // The loop runs until there are 2000 rounds and 200 exchanges, capped at 60 seconds. The check
  // at the end then fails a run cut short by the cap instead of passing it with too little done.
  for (; (rounds < 2000 || exchanges < 200) && std::chrono::steady_clock::now() - start < std::chrono::seconds(60);
       ++rounds) {
    // Results are ignored because failures are expected while Notes is swapped out; only the
    // outside tree is judged.
    if (auto file = sys::create_new_file(root / "Notes/t.md")) {
      (void)sys::write_all(*file, "ours\n");
      (void)sys::close_file(*file);
    }
    (void)sys::rename_noreplace(root / "Notes/t.md", root / "Notes/a.md");
    (void)sys::exchange_paths(root / "Notes/t.md", root / "Notes/a.md");
    (void)sys::read_file(root / "Notes/a.md");
    (void)sys::make_directory(root / "Notes/sub");
    (void)sys::remove_directory(root / "Notes/sub");
    (void)sys::remove_file(root / "Notes/a.md");
    (void)sys::remove_file(root / "Notes/t.md");
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(snapshot_tree(outside.path()), before);
  EXPECT_GE(rounds, 2000);
}

// The empty prefix leaves only the fixture name and the suffix, NameWalk or Openat2, in the test
// names.
INSTANTIATE_TEST_SUITE_P(, Beneath, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NameWalk" : "Openat2"; });

}  // namespace
}  // namespace hm::test
