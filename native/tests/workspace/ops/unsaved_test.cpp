// The keeper of editors' unsaved text through the driver: one copy per editor key, replaced and
// removed in place, its names built on the native side, and the program's data folder when the
// Workspace cannot take it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <vector>
#include <string>

#include "support/fixtures.hpp"
#include "support/store_support.hpp"
#include "support/workspace_fixture.hpp"
#include "workspace/transfer/unsaved.hpp"

namespace hm::test {
namespace {

namespace stdfs = std::filesystem;

using UnsavedTest = WorkspaceTest;

std::string keep_args(std::string_view key, std::string name_json, std::string_view content) {
  return object({{"key", quoted(key)}, {"relativePath", std::move(name_json)}, {"content", quoted(content)}});
}

struct Kept {
  std::string path;
  bool in_workspace;
};

Kept kept_from(const Reply& r) {
  EXPECT_TRUE(r.is_ok) << r.line;
  if (!r.is_ok) return {};
  const json::Value v = r.json();
  return {v.find("path")->as_string(), v.find("inWorkspace")->as_bool()};
}

const std::regex workspace_copy(R"(\.harrowmere/recovery/(.+)\.unsaved\.\d+-\d+-\d+\.bak)");

TEST_F(UnsavedTest, OneCopyPerEditorReplacedAsTheTextChangesAndRemovedWhenDropped) {
  put("Notes/Plan.md", "on disk");
  const Kept first = kept_from(call("keep_unsaved_text", keep_args("note:plan", quoted("Notes/Plan.md"), "one")));
  std::smatch match;
  ASSERT_TRUE(std::regex_match(first.path, match, workspace_copy)) << first.path;
  EXPECT_EQ(match[1], "Plan.md");
  EXPECT_TRUE(first.in_workspace);
  EXPECT_EQ(get(first.path), "one");

  const Kept again = kept_from(call("keep_unsaved_text", keep_args("note:plan", quoted("Notes/Plan.md"), "one two")));
  EXPECT_EQ(again.path, first.path);
  EXPECT_EQ(get(first.path), "one two");
  // Another editor of a note of the same name has a copy of its own.
  const Kept other = kept_from(call("keep_unsaved_text", keep_args("task:7", quoted("Plan.md"), "task words")));
  EXPECT_NE(other.path, first.path);
  EXPECT_EQ(names_in(at(".harrowmere/recovery")).size(), 2u);

  EXPECT_EQ(ok("drop_unsaved_text", object({{"key", quoted("note:plan")}})), "null");
  EXPECT_FALSE(has(first.path));
  EXPECT_EQ(get(other.path), "task words");
  // Dropping what is not kept is no error.
  EXPECT_EQ(ok("drop_unsaved_text", object({{"key", quoted("note:plan")}})), "null");
  EXPECT_EQ(ok("drop_unsaved_text", object({{"key", quoted("never kept")}})), "null");
  EXPECT_EQ(get("Notes/Plan.md"), "on disk");
}

// Only the last component of the name the page gives is used, inside the recovery folder.
TEST_F(UnsavedTest, CopyNamesAreBuiltHereFromTheNotesFileNameAlone) {
  const struct {
    std::string name_json;
    std::string expected;
  } rows[] = {
      {"null", "Untitled.md"},
      {quoted("Daily/2024/01/2024-01-02.md"), "2024-01-02.md"},
      {quoted("a\\b.md"), "b.md"},
      {quoted("../../../outside.md"), "outside.md"},
      {quoted("Notes/.."), "recovered-file"},
      {quoted(std::string("bad\0name.md", 11)), "recovered-file"},
  };
  int n = 0;
  for (const auto& row : rows) {
    const Kept kept = kept_from(call("keep_unsaved_text", keep_args("k" + std::to_string(++n), row.name_json, "x")));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(kept.path, match, workspace_copy)) << kept.path;
    EXPECT_EQ(match[1], row.expected) << row.name_json;
  }
  EXPECT_EQ(names_in(at(".harrowmere/recovery")).size(), std::size(rows));
}

// A copy someone changed since it was kept is theirs now: dropping the key leaves it.
TEST_F(UnsavedTest, ACopyChangedSinceItWasKeptIsNeverRemoved) {
  const Kept kept = kept_from(call("keep_unsaved_text", keep_args("k", quoted("a.md"), "mine")));
  put(kept.path, "edited in another program");
  EXPECT_EQ(ok("drop_unsaved_text", object({{"key", quoted("k")}})), "null");
  EXPECT_EQ(get(kept.path), "edited in another program");
}

// Another program (a clean-up tool, `git clean -fdx`) removes a copy, or the whole recovery
// folder, or writes over a copy: the copy is written again under its own name, so what the
// editor says of it stays true, and bytes someone else put there are kept aside.
TEST_F(UnsavedTest, ACopyRemovedOrChangedOutsideIsWrittenAgainUnderItsOwnName) {
  const Kept kept = kept_from(call("keep_unsaved_text", keep_args("k", quoted("Plan.md"), "mine, Grüße")));
  ASSERT_TRUE(kept.in_workspace);
  const auto back = [&](const char* what) {
    for (int tries = 0; tries < 300 && !(has(kept.path) && get(kept.path) == "mine, Grüße"); ++tries) driver_.wait(50);
    EXPECT_EQ(get(kept.path), "mine, Grüße") << what;
    // A keep waits for the write under way to end: the next removal must not meet it half done.
    EXPECT_EQ(kept_from(call("keep_unsaved_text", keep_args("k", quoted("Plan.md"), "mine, Grüße"))).path, kept.path);
  };
  stdfs::remove(at(kept.path));
  back("after the copy was removed");
  stdfs::remove_all(at(".harrowmere/recovery"));
  back("after the recovery folder was removed");
  put(kept.path, "a clean-up tool's note");
  back("after another program wrote over it");
  std::vector<std::string> aside;
  for (const auto& name : names_in(at(".harrowmere/recovery")))
    if (get(".harrowmere/recovery/" + name) == "a clean-up tool's note") aside.push_back(name);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(aside[0].starts_with(stdfs::path(kept.path).filename().string() + ".previous-")) << aside[0];

  // Asked to keep the text it holds already, the keeper looks before it answers.
  stdfs::remove(at(kept.path));
  const Kept asked = kept_from(call("keep_unsaved_text", keep_args("k", quoted("Plan.md"), "mine, Grüße")));
  EXPECT_EQ(asked.path, kept.path);
  EXPECT_EQ(get(kept.path), "mine, Grüße");
  // Nothing was said of a copy that stayed where it was.
  for (const Event& e : driver_.events()) EXPECT_NE(e.name, "unsaved-text-kept") << e.payload;
}

// Where the copy's own place no longer takes it, it goes where a new one would, and the editor
// is told where it is now.
TEST(UnsavedKeeperTest, ACopyThatCannotBeWrittenAgainInItsPlaceIsKeptElsewhereAndToldOf) {
  HermeticHome home;
  const stdfs::path ws = home.scratch() / "ws";
  Driver driver(home, {.env = {{"HARROWMERE_FAULT", "write:2+:ENOSPC:" + (ws / ".harrowmere/recovery").string() + "/"}}});
  ASSERT_TRUE(driver.call("activate_workspace", object({{"path", quoted(ws.string())}, {"allowNonEmpty", "true"}})).is_ok);
  const Kept kept = kept_from(driver.call("keep_unsaved_text", keep_args("note:plan", quoted("Plan.md"), "mine")));
  ASSERT_TRUE(kept.in_workspace);
  stdfs::remove(ws / kept.path);
  std::optional<Event> told;
  for (int tries = 0; tries < 100 && !told; ++tries) {
    if (auto e = driver.next_event(std::chrono::milliseconds(100)); e && e->name == "unsaved-text-kept") told = e;
  }
  ASSERT_TRUE(told) << "no word of the copy";
  const json::Value v = told->json();
  EXPECT_EQ(v.find("key")->as_string(), "note:plan");
  EXPECT_TRUE(v.find("error")->is_null());
  const std::string path = v.find("kept")->find("path")->as_string();
  EXPECT_FALSE(v.find("kept")->find("inWorkspace")->as_bool());
  EXPECT_EQ(stdfs::path(path).parent_path(), home.data() / "org.harrowmere.app" / "recovery");
  EXPECT_EQ(read_bytes(path), "mine");
}

// The Workspace's drive gone: the text goes to the program's data folder, and back into the
// Workspace (one copy again) once it can take it.
TEST_F(UnsavedTest, AWorkspaceThatCannotTakeTheTextSendsItToTheDataFolderAndBack) {
  const Kept first = kept_from(call("keep_unsaved_text", keep_args("k", quoted("Plan.md"), "one")));
  ASSERT_TRUE(first.in_workspace);
  const stdfs::path away = home_.scratch() / "away";
  stdfs::rename(ws(), away);

  const Kept data = kept_from(call("keep_unsaved_text", keep_args("k", quoted("Plan.md"), "one two")));
  EXPECT_FALSE(data.in_workspace);
  const stdfs::path folder = home_.data() / "org.harrowmere.app" / "recovery";
  EXPECT_EQ(stdfs::path(data.path).parent_path(), folder);
  EXPECT_TRUE(stdfs::path(data.path).filename().string().starts_with("Plan.md.unsaved.")) << data.path;
  EXPECT_EQ(read_bytes(data.path), "one two");
  const Kept replaced = kept_from(call("keep_unsaved_text", keep_args("k", quoted("Plan.md"), "one two three")));
  EXPECT_EQ(replaced.path, data.path);
  EXPECT_EQ(read_bytes(data.path), "one two three");
  EXPECT_EQ(names_in(folder).size(), 1u);

  stdfs::rename(away, ws());
  const Kept back = kept_from(call("keep_unsaved_text", keep_args("k", quoted("Plan.md"), "four")));
  EXPECT_TRUE(back.in_workspace);
  EXPECT_EQ(get(back.path), "four");
  EXPECT_EQ(names_in(folder).size(), 0u);
  EXPECT_EQ(names_in(at(".harrowmere/recovery")).size(), 1u);
}

// A version the user's text replaced is named as a note's replaced version is, never as the
// user's own unsaved text; each is a file of its own that nothing replaces or removes.
TEST_F(UnsavedTest, AReplacedVersionIsKeptUnderAPreviousNameOfItsOwn) {
  const auto keep_replaced = [&](std::string_view content) {
    return kept_from(call("keep_replaced_text", object({{"relativePath", quoted("Board task Plan.md")}, {"content", quoted(content)}})));
  };
  const Kept first = keep_replaced("theirs");
  const Kept second = keep_replaced("theirs again");
  const std::regex replaced_copy(R"(\.harrowmere/recovery/Board task Plan\.md\.previous-\d+-\d+-\d+\.bak)");
  for (const Kept& kept : {first, second}) {
    EXPECT_TRUE(std::regex_match(kept.path, replaced_copy)) << kept.path;
    EXPECT_TRUE(kept.in_workspace);
  }
  EXPECT_NE(first.path, second.path);
  EXPECT_EQ(get(first.path), "theirs");
  EXPECT_EQ(get(second.path), "theirs again");
}

// Nowhere to write at all: the refusal says so, naming both places.
TEST(UnsavedKeeperTest, NowhereToKeepTheTextIsAFailureThatSaysWhy) {
  HermeticHome home;
  // A file where the data folder would be.
  write_bytes(home.data() / "org.harrowmere.app", "not a folder");
  Driver driver(home);
  const Reply r = driver.call("keep_unsaved_text", keep_args("k", "null", "words"));
  ASSERT_FALSE(r.is_ok) << r.line;
  EXPECT_TRUE(r.err.starts_with("The text could not be kept in a recovery copy.")) << r.err;
  EXPECT_NE(r.err.find("No Workspace is active."), std::string::npos) << r.err;
}

// The editors of a Workspace left behind are gone: their copies stay, and the next Workspace's
// editor of the same key gets a copy of its own.
TEST(UnsavedKeeperTest, ASwitchLeavesTheCopiesOfTheWorkspaceLeftBehindAlone) {
  HermeticHome home;
  Driver driver(home);
  const auto activate = [&](const stdfs::path& ws) {
    return driver.call("activate_workspace", object({{"path", quoted(ws.string())}, {"allowNonEmpty", "true"}})).is_ok;
  };
  const stdfs::path a = home.scratch() / "a";
  const stdfs::path b = home.scratch() / "b";
  ASSERT_TRUE(activate(a));
  const Kept in_a = kept_from(driver.call("keep_unsaved_text", keep_args("k", quoted("Plan.md"), "from a")));
  ASSERT_TRUE(activate(b));
  ASSERT_TRUE(driver.call("drop_unsaved_text", object({{"key", quoted("k")}})).is_ok);
  const Kept in_b = kept_from(driver.call("keep_unsaved_text", keep_args("k", quoted("Plan.md"), "from b")));
  EXPECT_EQ(read_bytes(a / in_a.path), "from a");
  EXPECT_EQ(read_bytes(b / in_b.path), "from b");
}

// The copies of a Workspace left behind are looked at once more after a switch, when that root
// is no longer the active one: a link put in place of its recovery folder leads nowhere.
TEST(UnsavedKeeperTest, ACopyWrittenAgainAfterASwitchStaysInItsWorkspace) {
  HermeticHome home;
  const stdfs::path a = home.scratch() / "a";
  const stdfs::path outside = home.scratch() / "outside";
  stdfs::create_directories(a / ".harrowmere/recovery");
  stdfs::create_directories(outside);
  const stdfs::path root = stdfs::canonical(a);
  UnsavedKeeper keeper;
  auto kept = keeper.keep(root, "k", "Plan.md", "mine");
  ASSERT_TRUE(kept && kept->in_workspace);
  stdfs::remove_all(root / ".harrowmere/recovery");
  stdfs::create_directory_symlink(outside, root / ".harrowmere/recovery");
  keeper.forget_all();
  EXPECT_TRUE(stdfs::is_empty(outside));
}

}  // namespace
}  // namespace hm::test
