// Replacing a Workspace's Daily notes, Board and settings from a backup's data: what is
// written, what goes to the recovery folder, the refusals, and interrupted restores.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filestore/writers.hpp"
#include "support/migration_support.hpp"
#include "support/store_support.hpp"
#include "support/workspace_fixture.hpp"
#include "workspace/files/board.hpp"
#include "workspace/files/settings.hpp"
#include "workspace/transfer/restore.hpp"

namespace hm::test {
namespace {

namespace fs = std::filesystem;

const Task A = make_task("A", "Plan the week");
const Task B = make_task("B", "Call the bank", "in_progress", 2.0);
const Task C = make_task("C", "Water plants", "done", 3.0);

// Turns a Status into "ok" or "error " plus its text, so a failed assertion prints the error
// message instead of only a false value.
std::string error_or_ok(const Status& s) { return s ? "ok" : "error " + s.error().text; }

// Fixture for restores into throwaway workspaces; `recorded` collects every path a restore reports
// through its callback, across all restores in one test.
class RestoreTest : public ::testing::Test {
 protected:
  // The counter goes up before use, so the first call gives ws1, then ws2, and so on; each case
  // gets its own root and no case sees another's files.
  fs::path fresh_workspace() { return make_workspace(scratch.path() / ("ws" + std::to_string(++count))); }
  // Only the path from each callback is kept and the WrittenState is ignored, so the tests can
  // check which paths were reported but not which state each was reported with.
  Status restore(const fs::path& at, const WorkspaceData& data, RestoreMode mode) {
    return restore_workspace_data(at, data, mode,
                                  [&](const fs::path& p, const WrittenState&) { recorded.push_back(p); });
  }

  TempDir scratch{TempPlace::memory};
  int count = 0;
  std::vector<fs::path> recorded;
};

// One restore covers a replaced note, a dropped note, an emptied note, a missing empty note, an
// unchanged note, a file outside the dated layout, an ordinary note, the Board and the settings.
TEST_F(RestoreTest, ReplaceMakesTheBackupsDailyNotesBoardAndSettingsTheWorkspaces) {
  const fs::path root = fresh_workspace();
  write_bytes(root / daily_path("2024-03-01"), "old one");
  write_bytes(root / daily_path("2024-03-02"), "not in the backup");
  write_bytes(root / daily_path("2024-03-04"), "to be emptied");
  write_bytes(root / daily_path("2024-03-06"), "same");
  // This file has a date for its name but is not at daily_path's place, so restore must leave it
  // as it is.
  write_bytes(root / "Daily/2024-03-03.md", "named like a date, not at its place");
  write_bytes(root / "Notes/a.md", "ordinary");
  ASSERT_TRUE(write_board_tasks(root, {A}));
  const std::string board_before = read_bytes(root / ".harrowmere/board.json");

  // The name is given with spaces and a newline around it; the check below expects "Home", so
  // restore trims it.
  const WorkspaceData data = make_data(
      {{"2024-03-01", "new one"}, {"2024-03-04", ""}, {"2024-03-05", ""}, {"2024-03-06", "same"}}, {B}, "light",
      "  Home \n");
  ASSERT_EQ(error_or_ok(restore(root, data, RestoreMode::replace)), "ok");

  EXPECT_EQ(read_bytes(root / daily_path("2024-03-01")), "new one");
  EXPECT_FALSE(path_exists(root / daily_path("2024-03-02")));
  EXPECT_EQ(read_bytes(root / daily_path("2024-03-04")), "") << "emptied in place, not moved";
  EXPECT_FALSE(path_exists(root / daily_path("2024-03-05"))) << "an empty note without a file writes nothing";
  EXPECT_EQ(read_bytes(root / "Daily/2024-03-03.md"), "named like a date, not at its place");
  EXPECT_EQ(read_bytes(root / "Notes/a.md"), "ordinary");
  EXPECT_EQ(to_json(*read_board_tasks(root)), to_json(std::vector<Task>{B}));
  auto settings = read_workspace_settings(root);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->workspace_name, "Home");
  EXPECT_EQ(settings->theme, "light");

  // Nothing is destroyed: what was overwritten and what was dropped are in recovery, and a
  // note that already held the backup's text was not copied.
  const std::multimap<std::string, std::string> expected = {{"2024-03-01.md", "old one"},
                                                            {"2024-03-02.md", "not in the backup"},
                                                            {"2024-03-04.md", "to be emptied"},
                                                            {"board.json", board_before}};
  // The 2024-03-06 note is missing from recovery because its bytes already matched, and the two
  // files outside the dated layout are never touched.
  EXPECT_EQ(replaced_into_recovery(root), expected);

  // Recorded as our own: the Daily notes and the Board it wrote; a dropped note is not
  // recorded, so the page hears of its removal.
  std::vector<fs::path> expected_recorded = {root / daily_path("2024-03-01"), root / daily_path("2024-03-04"),
                                             root / ".harrowmere/board.json"};
  // The callback may report one path more than once, so both lists are sorted and duplicates
  // removed; the comparison ignores order and repeats.
  std::sort(recorded.begin(), recorded.end());
  recorded.erase(std::unique(recorded.begin(), recorded.end()), recorded.end());
  std::sort(expected_recorded.begin(), expected_recorded.end());
  EXPECT_EQ(recorded, expected_recorded);
}

// In merge mode only the backup's dates are written; nothing is dropped, so recovery stays empty.
TEST_F(RestoreTest, WithoutReplaceOtherDailyNotesStay) {
  const fs::path root = fresh_workspace();
  write_bytes(root / daily_path("2024-03-02"), "stays");
  ASSERT_EQ(error_or_ok(restore(root, make_data({{"2024-03-01", "restored"}}), RestoreMode::merge)), "ok");
  EXPECT_EQ(read_bytes(root / daily_path("2024-03-01")), "restored");
  EXPECT_EQ(read_bytes(root / daily_path("2024-03-02")), "stays");
  EXPECT_TRUE(replaced_into_recovery(root).empty());

  // A backup without Daily notes, with replace: every Daily note goes to recovery.
  ASSERT_EQ(error_or_ok(restore(root, make_data({}), RestoreMode::replace)), "ok");
  EXPECT_FALSE(path_exists(root / daily_path("2024-03-01")));
  EXPECT_FALSE(path_exists(root / daily_path("2024-03-02")));
  EXPECT_EQ(replaced_into_recovery(root).size(), 2u);
}

TEST_F(RestoreTest, RefusalsComeBeforeAnyWrite) {
  // files are seeded before the restore; error is the expected text without the "error " prefix
  // that error_or_ok adds.
  struct Case {
    const char* name;
    Files files;
    WorkspaceData data;
    std::string error;
  };
  // 2024-03-01 would be restored first in each case: a late refusal would leave it written.
  const std::pair<std::string, std::string> first{"2024-03-01", "restored"};
  // The case names give the order of the checks: in "dates before the theme" a bad date and the
  // theme "Dark" are both present and the date error wins; in the next case the task with status
  // "nope" loses to the theme error.
  const Case cases[] = {
      {"date form", {}, make_data({first, {"2024-03-1", "x"}}), "Daily date must use YYYY-MM-DD."},
      {"dates before the theme", {}, make_data({first, {"2023-02-29", "x"}}, {}, "Dark"),
       "Daily date is not a real calendar date."},
      {"theme in another letter case", {}, make_data({first}, {make_task("X", "t", "nope")}, "Dark"),
       "Backup theme is invalid."},
      {"tasks", {}, make_data({first}, {make_task("", "no id")}), "Board tasks are invalid."},
      {"a later note is UTF-16",
       {{daily_path("2024-03-09"), utf16le("mine")}},
       make_data({first, {"2024-03-09", "mine"}}),
       "ENCODING_CONVERSION_REQUIRED|This file uses utf-16-le. It was not overwritten; explicit UTF-8 conversion is "
       "required."},
      {"a later note cannot be decoded",
       {{daily_path("2024-03-09"), "\xC3\x28"}},
       make_data({first, {"2024-03-09", "x"}}),
       "File encoding is unknown or invalid. Original bytes were left untouched."},
      {"a text that begins with U+FEFF cannot read back as written",
       {},
       make_data({first, {"2024-03-09", "\xEF\xBB\xBFtext"}}),
       "Restored note failed read-back verification."},
  };
  // Every case restores with replace onto a fresh workspace, and SCOPED_TRACE names the case in
  // any failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = fresh_workspace();
    for (const auto& [relative, bytes] : c.files) write_bytes(root / relative, bytes);
    // The whole tree is taken before the restore and compared after it, so any file written, moved
    // or copied before the refusal fails the case.
    const TreeSnapshot before = snapshot_tree(root);
    EXPECT_EQ(error_or_ok(restore(root, c.data, RestoreMode::replace)), "error " + c.error);
    EXPECT_EQ(snapshot_tree(root), before);
  }
}

// The Board file holds bytes that are not JSON; in merge mode restore still writes the backup's
// one task and keeps the old bytes in recovery.
TEST_F(RestoreTest, AnUnreadableBoardIsReplacedAndKept) {
  const fs::path root = fresh_workspace();
  write_bytes(root / ".harrowmere/board.json", "not json");
  ASSERT_EQ(error_or_ok(restore(root, make_data({}, {A}), RestoreMode::merge)), "ok");
  EXPECT_EQ(read_board_tasks(root)->size(), 1u);
  const std::multimap<std::string, std::string> expected = {{"board.json", "not json"}};
  EXPECT_EQ(replaced_into_recovery(root), expected);
}

// Small generated Workspaces and backups, restored with and without replace, interrupted at
// chosen file operations and restored again.
TEST(RestoreProperties, ConservationAndResumeConvergence) {
  // The dates include the leap day 2024-02-29; the texts include an empty one and non-ASCII text.
  const std::vector<std::string> dates = {"2024-02-29", "2024-03-01", "2024-03-02", "2025-01-31"};
  const std::vector<std::string> texts = {"", "alpha", "beta\n", "Grüße ✓\n- [ ] task"};
  // Two variants share the id "A" with different titles, so a backup may carry a changed version
  // of a task already on the Board.
  const std::vector<Task> variants = {A, make_task("A", "Plan the month"), B};
  // Fixed seeds 1 to 10 make every generated workspace and backup repeatable.
  for (std::uint32_t seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    TempDir scratch{TempPlace::memory};
    const fs::path templ = make_workspace(scratch.path() / "template");
    for (const std::string& date : dates)
      if (rng.chance(0.6)) write_bytes(templ / daily_path(date), rng.pick(texts));
    write_bytes(templ / "Notes/plain.md", "an ordinary note");
    std::vector<Task> board;
    if (rng.chance(0.7)) board.push_back(rng.pick(variants));
    if (rng.chance(0.5)) board.push_back(C);
    // The Board file is written only for a non-empty board, so some templates have no Board file
    // at all.
    if (!board.empty()) {
      ASSERT_TRUE(write_board_tasks(templ, board));
    }
    // The backup's notes are drawn apart from the template's, so a date may be in either one, in
    // both or in neither.
    std::map<std::string, std::string> notes;
    for (const std::string& date : dates)
      if (rng.chance(0.6)) notes[date] = rng.pick(texts);
    std::vector<Task> tasks;
    if (rng.chance(0.7)) tasks.push_back(rng.pick(variants));
    const WorkspaceData data = make_data(notes, tasks, rng.chance(0.5) ? "light" : "dark", "Restored");
    const bool replace = rng.chance(0.6);
    SCOPED_TRACE(replace ? "replace" : "keep others");

    InterruptionRun run;
    run.seed = seed;
    // HM_TRY returns the restore's error early; on success the operation's result is the string
    // "null".
    run.op = [&](const fs::path& root) -> Result<std::string> {
      HM_TRY(restore_workspace_data(root, data, replace ? RestoreMode::replace : RestoreMode::merge,
                                    [](const fs::path&, const WrittenState&) {}));
      return std::string("null");
    };
    // After the first run, files present before must survive or be conserved, except the paths
    // may_replace allows to change.
    run.after_first_run = [&](const fs::path& root, const Before& before) {
      // Only a Daily note's path may change, and only if replace is on or the backup holds that
      // date; in merge mode without 2024-03-02 in the backup, that note must be kept.
      const auto may_replace = [&](const std::string& relative) {
        for (const std::string& date : dates)
          if (relative == daily_path(date) && (replace || notes.contains(date))) return true;
        return false;
      };
      expect_conserved(root, before, may_replace, false);
    };
    check_interruptions(templ, run);
    // The loop stops at the first seed that fails, so one fault does not repeat for every later
    // seed.
    if (::testing::Test::HasFailure()) return;
  }
}

// The page's "Replace from backup" through the driver: the data section, then the files.
using DriverRestore = WorkspaceTest;

TEST_F(DriverRestore, ReplacingFromABackupKeepsEverythingItDrops) {
  put(daily_path("2024-03-01"), "old day");
  put(daily_path("2024-03-02"), "dropped day");
  put("Notes/a.md", "old a");
  put("Notes/gone.md", "dropped note");
  // The data has seven top-level keys and only the 2024-03-01 Daily note.
  const std::string data =
      R"({"schemaVersion":1,"dailyNotes":{"2024-03-01":"restored day"},"tasks":[],"settings":{"theme":"light"},)"
      R"("workspace":{"name":"Restored","storageMode":"native"},)"
      R"("migration":{"status":"complete","copiedAt":"1","sourceKeys":[]},"updatedAt":"1"})";
  const std::string files = R"({"Notes/a.md":"restored a","Areas/b.md":"restored b"})";
  // "[1]" is an array with one element where WorkspaceData needs seven, so the command is refused
  // with a length error.
  refused("replace_workspace_snapshot", object({{"data", "[1]"}, {"replace", "true"}}),
          "invalid args `data` for command `replace_workspace_snapshot`: invalid length 1, expected struct "
          "WorkspaceData with 7 elements");

  // Only Notes/a.md already exists, so it is the one conflict; Areas/b.md is new.
  EXPECT_EQ(ok("preview_workspace_file_import", object({{"files", files}})),
            R"({"conflictCount":1,"conflicts":["Notes/a.md"]})");
  EXPECT_EQ(ok("replace_workspace_snapshot", object({{"data", data}, {"replace", "true"}})), "null");
  // The data restore runs first, then the file bundle with replace, which writes both files.
  EXPECT_EQ(ok("import_workspace_file_bundle",
               object({{"files", files}, {"choice", quoted("imported")}, {"replace", "true"}})),
            R"({"imported":2,"skipped":0,"copied":0})");

  const Files expected = {{daily_path("2024-03-01"), "restored day"},
                          {"Notes/a.md", "restored a"},
                          {"Areas/b.md", "restored b"}};
  // The 2024-03-02 note was dropped by the data restore and Notes/gone.md by the file import, so
  // three files are left.
  EXPECT_EQ(visible_files(ws()), expected);
  std::vector<std::string> kept = kept_versions(ws());
  std::sort(kept.begin(), kept.end());
  // Each text that was overwritten or dropped is kept: "old day" and "dropped day" from the data
  // restore, "old a" and "dropped note" from the import.
  EXPECT_EQ(kept, (std::vector<std::string>{"dropped day", "dropped note", "old a", "old day"}));
  EXPECT_EQ(ok("list_supported_files"), R"(["Areas/b.md","Daily/2024/03/2024-03-01.md","Notes/a.md"])");
}

}  // namespace
}  // namespace hm::test
