// Merging browser data or a backup's data section: previews, refusals, the three choices,
// the journal, and runs interrupted at any file operation that resume to the same end.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "support/migration_support.hpp"
#include "support/store_support.hpp"
#include "support/workspace_fixture.hpp"
#include "workspace/files/board.hpp"
#include "workspace/files/journal.hpp"
#include "workspace/files/settings.hpp"
#include "workspace/transfer/migration.hpp"

namespace hm::test {
namespace {

namespace fs = std::filesystem;

// Reads the journal back and prints one "source_key action target" line per outcome, in journal
// order. A journal that cannot be read becomes "error " plus its text instead of failing the test
// outright, so EXPECT_EQ shows the reason beside the expected lines. For example, an outcome with
// source board, action kept-workspace and target .harrowmere/board.json prints as "board
// kept-workspace .harrowmere/board.json".
std::string outcomes_text(const fs::path& root) {
  auto journal = read_migration_journal(root);
  if (!journal) return "error " + journal.error().text;
  std::string out;
  for (const auto& o : journal->outcomes) out += o.source_key + " " + o.action + " " + o.target + "\n";
  return out;
}

// Both overloads flatten a Result into one string: the value's JSON on success, "error " plus the
// text on failure. A single EXPECT_EQ can then check answers and refusals against one expected
// string.
std::string reply(const Result<MigrationResult>& r) { return r ? to_json(*r) : "error " + r.error().text; }
std::string reply(const Result<MigrationPreview>& r) { return r ? to_json(*r) : "error " + r.error().text; }

// The journal a run over `data` that started at second 1 and stopped after `outcomes` leaves.
MigrationFile pending_journal(const WorkspaceData& data, std::vector<MigrationOutcome> outcomes) {
  MigrationFile journal;
  journal.format = "vexo-daily-migration";
  journal.schema_version = 1;
  journal.status = "pending";
  journal.source = "browser-foundation";
  journal.fingerprint = workspace_data_fingerprint(data);
  journal.started_at = "1";
  journal.outcomes = std::move(outcomes);
  return journal;
}

// Each test builds workspaces under one scratch directory and migrates through migrate(). That
// wrapper records every path the migration reports through its callback, so tests can check which
// writes it claims as its own.
class MergeTest : public ::testing::Test {
 protected:
  // The counter gives each call its own directory (ws1, ws2, ...), so every row of a case table
  // starts from an untouched workspace.
  fs::path fresh_workspace() { return make_workspace(scratch.path() / ("ws" + std::to_string(++count))); }
  Result<MigrationResult> migrate(const fs::path& at, const WorkspaceData& data, MigrationChoice choice) {
    // The callback appends to recorded by reference, and recorded is never reset here: it gathers
    // paths across every call until a test clears it.
    return migrate_workspace_data(at, data, choice, [&](const fs::path& p, const WrittenState&) { recorded.push_back(p); });
  }

  TempDir scratch{TempPlace::memory};
  int count = 0;
  std::vector<fs::path> recorded;
};

// A and A2 share the id "A" but differ in title, which makes them a conflicting pair. B and C have
// ids of their own.
const Task A = make_task("A", "Plan the week");
const Task A2 = make_task("A", "Plan the month");
const Task B = make_task("B", "Call the bank", "in_progress", 2.0);
const Task C = make_task("C", "Water plants", "done", 3.0);

TEST_F(MergeTest, PreviewReportsConflictsWithoutWriting) {
  struct Case {
    const char* name;
    Files files;
    std::vector<Task> board;
    WorkspaceData data;
    std::string expected;
  };
  const std::string none = R"({"conflictCount":0,"noteConflicts":[],"boardConflict":false,"alreadyCompleted":false})";
  // In the second case only 03-01 (an empty file against "x") and 03-02 differ. An equal text
  // behind a UTF-8 byte-order mark is no conflict, and neither is an empty imported note for a day
  // without a file, so the count is 2. A file under Daily/ directly is not at the layout's place
  // and is not compared. Task order matters for the Board, but invalid imported tasks are not
  // judged by a preview.
  const Case cases[] = {
      {"empty Workspace", {}, {}, make_data({{"2024-03-01", "a"}, {"2024-03-02", ""}}, {A}), none},
      {"notes: differing, empty file, equal, equal behind a byte-order mark, absent and empty",
       {{daily_path("2024-03-02"), "mine"},
        {daily_path("2024-03-01"), ""},
        {daily_path("2024-03-03"), "same"},
        {daily_path("2024-03-04"), "\xEF\xBB\xBFsame"}},
       {},
       make_data({{"2024-03-03", "same"}, {"2024-03-02", "theirs"}, {"2024-03-01", "x"}, {"2024-03-04", "same"},
                  {"2024-03-05", ""}}),
       R"({"conflictCount":2,"noteConflicts":["2024-03-01","2024-03-02"],"boardConflict":false,"alreadyCompleted":false})"},
      {"a note elsewhere than the layout's place is no Daily note",
       {{"Daily/2024-03-01.md", "flat"}},
       {},
       make_data({{"2024-03-01", "x"}}),
       none},
      {"Board with tasks against an empty list", {}, {A}, make_data({}, {}),
       R"({"conflictCount":1,"noteConflicts":[],"boardConflict":true,"alreadyCompleted":false})"},
      {"Board with the same tasks", {}, {A, B}, make_data({}, {A, B}), none},
      {"Board with the same tasks in another order", {}, {A, B}, make_data({}, {B, A}),
       R"({"conflictCount":1,"noteConflicts":[],"boardConflict":true,"alreadyCompleted":false})"},
      {"empty Board never conflicts; imported tasks are not judged here", {}, {},
       make_data({}, {make_task("X", "t", "nope")}), none},
      {"date form", {}, {}, make_data({{"2024-3-01", "x"}}), "error Daily date must use YYYY-MM-DD."},
      {"30 February", {}, {}, make_data({{"2024-02-30", "x"}}), "error Daily date is not a real calendar date."},
      {"undecodable note", {{daily_path("2024-03-01"), "\xC3\x28"}}, {}, make_data({{"2024-03-01", "x"}}),
       "error File encoding is unknown or invalid. Original bytes were left untouched."},
      {"unreadable Board", {{".harrowmere/board.json", R"({"format":"other","schemaVersion":1,"updatedAt":"1","tasks":[]})"}},
       {}, make_data({}), "error The Board file .harrowmere/board.json cannot be read: Board data is invalid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = fresh_workspace();
    // A Board file is written only when the case has tasks, so the other cases have no Board file
    // at all.
    if (!c.board.empty()) {
      ASSERT_TRUE(write_board_tasks(root, c.board));
    }
    for (const auto& [relative, bytes] : c.files) write_bytes(root / relative, bytes);
    // The snapshot is taken after setup and compared after the preview: any write by the preview
    // fails the case.
    const TreeSnapshot before = snapshot_tree(root);
    EXPECT_EQ(reply(preview_workspace_data_migration(root, c.data)), c.expected);
    EXPECT_EQ(snapshot_tree(root), before);
  }
}

TEST_F(MergeTest, RefusalsComeBeforeAnyWrite) {
  struct Case {
    const char* name;
    Files files;
    WorkspaceData data;
    MigrationChoice choice;
    std::string error;
  };
  // 2024-03-01 would be imported first in each case: a late refusal would leave it written.
  const std::pair<std::string, std::string> first{"2024-03-01", "new"};
  // The cases reach every check the migration must make before writing. They cover dates, task
  // status, repeated ids and the theme, which is refused only with the choice that uses it. They
  // also cover the existing files it reads: a UTF-16 note that "imported" would overwrite, an
  // undecodable note that is refused even with "current", and a Board file that does not parse.
  const Case cases[] = {
      {"date form", {}, make_data({first, {"2024-13", "x"}}), MigrationChoice::current,
       "Daily date must use YYYY-MM-DD."},
      {"30 February", {}, make_data({first, {"2024-02-30", "x"}}), MigrationChoice::both,
       "Daily date is not a real calendar date."},
      {"task status", {}, make_data({first}, {make_task("X", "t", "nope")}), MigrationChoice::current,
       "Board tasks are invalid."},
      {"task ids repeat", {}, make_data({first}, {A, A2}), MigrationChoice::both, "Board tasks are invalid."},
      {"theme with the choice that uses it", {}, make_data({first}, {}, "Dark"), MigrationChoice::imported,
       "Theme is invalid."},
      {"a note the choice would overwrite is UTF-16",
       {{daily_path("2024-03-09"), utf16le("mine")}},
       make_data({first, {"2024-03-09", "theirs"}}),
       MigrationChoice::imported,
       "ENCODING_CONVERSION_REQUIRED|This file uses utf-16-le. It was not overwritten; explicit UTF-8 conversion is "
       "required."},
      {"a note that cannot be decoded",
       {{daily_path("2024-03-09"), "\xFF\xFE" "a"}},
       make_data({first, {"2024-03-09", "theirs"}}),
       MigrationChoice::current,
       "UTF-16 file has an incomplete code unit."},
      {"unreadable Board",
       {{".harrowmere/board.json", "{"}},
       make_data({first}),
       MigrationChoice::both,
       "The Board file .harrowmere/board.json cannot be read: EOF while parsing an object at line 1 column 1"},
  };
  // No Board is written here, so the only files are those a case lists. An unchanged snapshot
  // proves the first note was never imported before the refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = fresh_workspace();
    for (const auto& [relative, bytes] : c.files) write_bytes(root / relative, bytes);
    const TreeSnapshot before = snapshot_tree(root);
    EXPECT_EQ(reply(migrate(root, c.data, c.choice)), "error " + c.error);
    EXPECT_EQ(snapshot_tree(root), before);
  }
}

TEST_F(MergeTest, EachChoiceOnConflicts) {
  // 03-01 conflicts, 03-02 is equal, 03-03 is new, 03-04 is empty and has no file; the Board
  // holds A and B, the data A with another title and C.
  const WorkspaceData data =
      make_data({{"2024-03-01", "theirs"}, {"2024-03-02", "same"}, {"2024-03-03", "new"}, {"2024-03-04", ""}},
                {A2, C}, "light", "  Imported  ");
  // kept lists the contents expected in recovery after the run, with "board" standing for the
  // Board file's bytes from before the migration. settings_name is the Workspace name expected
  // afterwards.
  struct Case {
    MigrationChoice choice;
    std::string reply;
    std::string first_note;
    std::vector<Task> board;
    std::string outcomes;
    std::vector<std::string> kept;  // contents kept in recovery
    std::string settings_name;
  };
  // These outcomes are the same for all three choices: the equal note is verified in place and the
  // new note is imported. The empty note for 03-04 leaves no outcome at all.
  const std::string equal_and_new =
      "daily:2024-03-02 verified-existing Daily/2024/03/2024-03-02.md\n"
      "daily:2024-03-03 imported Daily/2024/03/2024-03-03.md\n";
  // With "both", an imported task whose id matches a differing current task is added under the id
  // "A-imported", with " (imported)" appended to its title.
  Task copy_of_a2 = A2;
  copy_of_a2.id = "A-imported";
  copy_of_a2.title = "Plan the month (imported)";
  // "current" imports only 03-03 and skips the conflict. "imported" overwrites 03-01 as well, so
  // its count is 2; it keeps the old note and the old Board in recovery and takes the name with
  // its spaces trimmed. "both" writes the conflicting note as a copy and appends the copied task
  // and C after the current tasks.
  const Case cases[] = {
      {MigrationChoice::current,
       R"({"importedNotes":1,"skippedNotes":1,"copiedNotes":0,"boardAction":"kept-workspace","alreadyCompleted":false})",
       "mine", {A, B},
       "daily:2024-03-01 kept-workspace Daily/2024/03/2024-03-01.md\n" + equal_and_new +
           "board kept-workspace .harrowmere/board.json\n",
       {}, "Harrowmere Workspace"},
      {MigrationChoice::imported,
       R"({"importedNotes":2,"skippedNotes":0,"copiedNotes":0,"boardAction":"used-imported","alreadyCompleted":false})",
       "theirs", {A2, C},
       "daily:2024-03-01 used-imported Daily/2024/03/2024-03-01.md\n" + equal_and_new +
           "board used-imported .harrowmere/board.json\n",
       {"mine", "board"}, "Imported"},
      {MigrationChoice::both,
       R"({"importedNotes":1,"skippedNotes":0,"copiedNotes":1,"boardAction":"kept-both","alreadyCompleted":false})",
       "mine", {A, B, copy_of_a2, C},
       "daily:2024-03-01 kept-both Daily/2024/03/2024-03-01 (imported).md\n" + equal_and_new +
           "board kept-both .harrowmere/board.json\n",
       {}, "Harrowmere Workspace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(to_string(c.choice)));
    const fs::path root = fresh_workspace();
    // board_before is read right after the Board is written, so kept versions can be matched
    // against it byte for byte.
    ASSERT_TRUE(write_board_tasks(root, {A, B}));
    const std::string board_before = read_bytes(root / ".harrowmere/board.json");
    write_bytes(root / daily_path("2024-03-01"), "mine");
    write_bytes(root / daily_path("2024-03-02"), "same");
    // The fixture keeps recorded paths across runs, so it is cleared before each case's single
    // migration.
    recorded.clear();

    EXPECT_EQ(reply(migrate(root, data, c.choice)), c.reply);
    EXPECT_EQ(read_bytes(root / daily_path("2024-03-01")), c.first_note);
    EXPECT_EQ(read_bytes(root / daily_path("2024-03-03")), "new");
    EXPECT_FALSE(path_exists(root / daily_path("2024-03-04"))) << "an empty note without a file writes nothing";
    EXPECT_TRUE(same_tasks(*read_board_tasks(root), c.board));
    EXPECT_EQ(outcomes_text(root), c.outcomes);
    if (c.choice == MigrationChoice::both) {
      EXPECT_EQ(read_bytes(root / "Daily/2024/03/2024-03-01 (imported).md"), "theirs");
    }

    std::vector<std::string> expected_kept;
    // Both lists are sorted before comparing, because the order in which recovery returns kept
    // versions is not asserted.
    for (const std::string& k : c.kept) expected_kept.push_back(k == "board" ? board_before : k);
    auto kept = kept_versions(root);
    std::sort(kept.begin(), kept.end());
    std::sort(expected_kept.begin(), expected_kept.end());
    EXPECT_EQ(kept, expected_kept);

    auto journal = read_migration_journal(root);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->status, "complete");
    EXPECT_EQ(journal->source, "browser-foundation");
    EXPECT_EQ(journal->fingerprint, workspace_data_fingerprint(data));
    EXPECT_TRUE(journal->completed_at.has_value());
    // Each outcome's digest must match what now sits at its target. For the Board, the digest is
    // taken over the tasks read back and serialised with to_json, not over the file's raw bytes.
    for (const auto& o : journal->outcomes) {
      const std::string digested =
          o.source_key == "board" ? to_json(*read_board_tasks(root)) : read_bytes(root / o.target);
      EXPECT_EQ(o.sha256, sha256_hex(digested)) << o.source_key;
    }
    auto settings = read_workspace_settings(root);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->workspace_name, c.settings_name);
    // Only "imported" takes the data's theme; the other choices leave the Workspace's own setting
    // of "dark".
    EXPECT_EQ(settings->theme, c.choice == MigrationChoice::imported ? "light" : "dark");

    // Recorded as our own: the Daily notes and the Board it wrote; never a copy (the page
    // hears of it as a new file) and never a hidden record no event reports.
    std::set<fs::path> allowed = {root / ".harrowmere/board.json"};
    for (const char* date : {"2024-03-01", "2024-03-02", "2024-03-03", "2024-03-04"})
      allowed.insert(root / daily_path(date));
    for (const fs::path& p : recorded) EXPECT_TRUE(allowed.contains(p)) << p;
    // The imported note must be among the recorded paths. The Board appears there only when the
    // choice actually rewrote it, since "current" leaves it as it was.
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), root / daily_path("2024-03-03")), recorded.end());
    const bool board_written = c.choice != MigrationChoice::current;
    EXPECT_EQ(std::find(recorded.begin(), recorded.end(), root / ".harrowmere/board.json") != recorded.end(),
              board_written);
  }
}

TEST_F(MergeTest, SameDataAgainIsAlreadyComplete) {
  const fs::path root = fresh_workspace();
  // Equal data whose notes arrive in another order has the same fingerprint. The theme is
  // used only by the choice "imported", so the data merges with "both" as it is.
  const char* one = R"({"schemaVersion":1,"dailyNotes":{"2024-03-01":"a","2024-03-02":"b"},"tasks":[],)"
                    R"("settings":{"theme":"Dark"},"workspace":{"name":"W","storageMode":"browser"},)"
                    R"("migration":{"status":"complete","copiedAt":"x","sourceKeys":[]},"updatedAt":"x"})";
  const char* other = R"({"schemaVersion":1,"dailyNotes":{"2024-03-02":"b","2024-03-01":"a"},"tasks":[],)"
                      R"("settings":{"theme":"Dark"},"workspace":{"name":"W","storageMode":"browser"},)"
                      R"("migration":{"status":"complete","copiedAt":"x","sourceKeys":[]},"updatedAt":"x"})";
  // Both texts parse into WorkspaceData. The fingerprints must then match, which shows that the
  // fingerprint does not depend on the order of the notes.
  auto first = workspace_data_from_value(*json::parse(one));
  auto second = workspace_data_from_value(*json::parse(other));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(workspace_data_fingerprint(*first), workspace_data_fingerprint(*second));

  ASSERT_TRUE(migrate(root, *first, MigrationChoice::both));
  const TreeSnapshot before = snapshot_tree(root);
  // The second run asks for "imported", which would refuse the theme "Dark", yet it answers
  // already-complete and writes nothing. A complete record with the same fingerprint is therefore
  // recognised before the data is checked, and the choice then makes no difference.
  EXPECT_EQ(reply(migrate(root, *second, MigrationChoice::imported)),
            R"({"importedNotes":0,"skippedNotes":0,"copiedNotes":0,"boardAction":"already-complete","alreadyCompleted":true})");
  EXPECT_EQ(snapshot_tree(root), before);
  EXPECT_EQ(reply(preview_workspace_data_migration(root, *second)),
            R"({"conflictCount":0,"noteConflicts":[],"boardConflict":false,"alreadyCompleted":true})");
  // Other data starts a new record over the complete one.
  EXPECT_FALSE(preview_workspace_data_migration(root, make_data({{"2024-03-01", "a"}}))->already_completed);
}

TEST_F(MergeTest, CopiesAndBoardMergesAreNotRepeatedByALaterRun) {
  const fs::path root = fresh_workspace();
  write_bytes(root / daily_path("2024-03-01"), "mine");
  ASSERT_TRUE(write_board_tasks(root, {A}));
  // The first run, with "both", leaves a copy of 03-01 beside "mine" and a copied task A-imported
  // on the Board.
  ASSERT_TRUE(migrate(root, make_data({{"2024-03-01", "theirs"}}, {A2}), MigrationChoice::both));
  // Other data (another fingerprint) with the same note text and task: nothing new is added.
  auto again = migrate(root, make_data({{"2024-03-01", "theirs"}, {"2024-03-02", "x"}}, {A2}), MigrationChoice::both);
  // The reply still counts one copied note, yet no numbered second copy appears and the Board
  // keeps its two tasks. The existing copy with the same text, and the existing copied task, are
  // taken as already present.
  EXPECT_EQ(reply(again),
            R"({"importedNotes":1,"skippedNotes":0,"copiedNotes":1,"boardAction":"kept-both","alreadyCompleted":false})");
  EXPECT_FALSE(path_exists(root / "Daily/2024/03/2024-03-01 (imported 2).md"));
  EXPECT_EQ(read_board_tasks(root)->size(), 2u);
}

TEST_F(MergeTest, ANoteBehindAByteOrderMarkWithTheSameTextVerifies) {
  const fs::path root = fresh_workspace();
  write_bytes(root / daily_path("2024-03-01"), "\xEF\xBB\xBFsame");
  // The existing text equals the imported note once the byte-order mark is set aside, so nothing
  // is imported and the note is verified. boardAction is "imported" because the fresh Workspace
  // had no Board file.
  EXPECT_EQ(reply(migrate(root, make_data({{"2024-03-01", "same"}}), MigrationChoice::imported)),
            R"({"importedNotes":0,"skippedNotes":0,"copiedNotes":0,"boardAction":"imported","alreadyCompleted":false})");
  EXPECT_EQ(outcomes_text(root),
            "daily:2024-03-01 verified-existing Daily/2024/03/2024-03-01.md\nboard imported .harrowmere/board.json\n");
  // With "current" a UTF-16 conflict is kept, digested as the bytes it has.
  write_bytes(root / daily_path("2024-03-02"), utf16le("mine"));
  ASSERT_TRUE(migrate(root, make_data({{"2024-03-02", "theirs"}}), MigrationChoice::current));
  // The new data has another fingerprint, so a new journal begins and its first outcome is the
  // 03-02 note. That note was kept and is digested over its UTF-16 bytes.
  EXPECT_EQ(read_migration_journal(root)->outcomes.at(0).sha256, sha256_hex(utf16le("mine")));
}

TEST_F(MergeTest, AJournalTargetOutsideTheWorkspaceNeverVerifies) {
  const fs::path root = fresh_workspace();
  write_bytes(root.parent_path() / "outside.md", "new");
  const WorkspaceData data = make_data({{"2024-03-01", "new"}});
  // The journal claims the note was imported to a file outside the Workspace whose digest matches.
  // The run must not accept that claim: it writes the note inside the Workspace and counts it as
  // imported.
  const MigrationFile journal = pending_journal(data, {{"daily:2024-03-01", "../outside.md", "imported", sha256_hex("new")}});
  ASSERT_TRUE(write_migration_journal(root, migration_file_path(root), journal));
  EXPECT_EQ(migrate(root, data, MigrationChoice::current)->imported_notes, 1u);
  EXPECT_EQ(read_bytes(root / daily_path("2024-03-01")), "new");
  EXPECT_EQ(read_migration_journal(root)->started_at, "1") << "the pending record was resumed";
}

TEST_F(MergeTest, AResumedRunForgetsANoteThatNowBringsNothing) {
  // An earlier run kept the Workspace's note of that day; the file has gone since, and an
  // empty imported note for a day without a file writes nothing and has nothing to verify.
  const fs::path root = fresh_workspace();
  const WorkspaceData data = make_data({{"2024-03-01", ""}});
  const MigrationFile journal =
      pending_journal(data, {{"daily:2024-03-01", daily_path("2024-03-01"), "kept-workspace", sha256_hex("mine")}});
  ASSERT_TRUE(write_migration_journal(root, migration_file_path(root), journal));
  // The stale kept-workspace outcome is dropped instead of being re-verified against a missing
  // file. The note count stays 0, and only the Board's outcome is left in the journal.
  EXPECT_EQ(reply(migrate(root, data, MigrationChoice::current)),
            R"({"importedNotes":0,"skippedNotes":0,"copiedNotes":0,"boardAction":"imported","alreadyCompleted":false})");
  EXPECT_EQ(outcomes_text(root), "board imported .harrowmere/board.json\n");
  EXPECT_FALSE(path_exists(root / daily_path("2024-03-01")));
}

// merge_imported_tasks keeps every current task in place. It appends imported tasks with new ids,
// skips tasks equal to a current one whatever their order, and drops repeats. A differing task
// gets an "-imported" copy, numbered "-2" when that id is taken.
TEST(MergeImportedTasks, KeepsCurrentAddsNewAndCopiesDifferingOnce) {
  Task a_copy = A2;
  a_copy.id = "A-imported";
  a_copy.title = "Plan the month (imported)";
  Task taken = make_task("A-imported", "mine");
  Task a_copy2 = a_copy;
  a_copy2.id = "A-imported-2";
  struct Case {
    const char* name;
    std::vector<Task> current, imported, expected;
  };
  // A copy counts as earlier only when it is equal to what a new copy would be. A task under the
  // copy's id that differs, here in status, leaves the id taken, so the next copy is numbered.
  const Case cases[] = {
      {"differing, new, repeated", {A}, {A2, B, B}, {A, a_copy, B}},
      {"the copy's id is taken", {A, taken}, {A2}, {A, taken, a_copy2}},
      {"equal tasks are skipped", {A, B}, {B, A}, {A, B}},
      {"an earlier copy is not copied again", {A, a_copy, B}, {A2, B}, {A, a_copy, B}},
      {"nor one under a numbered id", {A, taken, a_copy2}, {A2}, {A, taken, a_copy2}},
      {"a copy that differs is no earlier copy", {A, make_task("A-imported", "Plan the month (imported)", "done")},
       {A2}, {A, make_task("A-imported", "Plan the month (imported)", "done"), a_copy2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto merged = merge_imported_tasks(c.current, c.imported);
    EXPECT_EQ(to_json(merged), to_json(c.expected));
    // Merging the same imported tasks into the result again must return the result unchanged.
    EXPECT_EQ(to_json(merge_imported_tasks(merged, c.imported)), to_json(merged)) << "a second merge adds nothing";
  }
}

// Small generated Workspaces and data, merged with each choice, interrupted at chosen file
// operations and resumed.
TEST(MergeProperties, ConservationAndResumeConvergence) {
  const std::vector<std::string> dates = {"2024-02-29", "2024-03-01", "2024-03-02", "2024-03-03"};
  const std::vector<std::string> texts = {"", "alpha", "beta\n", "Grüße ✓\n- [ ] task", "alpha\n\n"};
  const std::vector<Task> variants = {A, A2, B, make_task("B", "Call the bank", "done", 2.0), C};
  // Each seed drives its own generator. seed % 3 rotates the choice, so every choice runs on
  // several seeds.
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    TempDir scratch{TempPlace::memory};
    const fs::path templ = make_workspace(scratch.path() / "template");
    for (const std::string& date : dates) {
      // About three dates in five get a note, and about one in five get a "(imported)" copy
      // already present, so copy naming has to step around an existing file.
      if (rng.chance(0.6)) write_bytes(templ / daily_path(date), rng.pick(texts));
      if (rng.chance(0.2)) write_bytes(templ / ("Daily/" + date.substr(0, 4) + "/" + date.substr(5, 2) + "/" + date +
                                                " (imported).md"),
                                       rng.pick(texts));
    }
    // A note outside Daily that the migration must leave as it is.
    write_bytes(templ / "Notes/plain.md", "an ordinary note");
    std::vector<Task> board;
    // The none_of check keeps ids unique, because A and A2 share an id and so do both B variants.
    for (const Task& t : variants)
      if (rng.chance(0.4) && std::none_of(board.begin(), board.end(), [&](const Task& b) { return b.id == t.id; }))
        board.push_back(t);
    if (!board.empty()) {
      ASSERT_TRUE(write_board_tasks(templ, board));
    }
    std::map<std::string, std::string> notes;
    for (const std::string& date : dates)
      if (rng.chance(0.7)) notes[date] = rng.pick(texts);
    std::vector<Task> tasks;
    for (const Task& t : variants)
      if (rng.chance(0.5) && std::none_of(tasks.begin(), tasks.end(), [&](const Task& b) { return b.id == t.id; }))
        tasks.push_back(t);
    const WorkspaceData data = make_data(notes, tasks, rng.chance(0.5) ? "light" : "dark");
    const auto choice = static_cast<MigrationChoice>(seed % 3);
    SCOPED_TRACE(std::string("choice ") + std::string(to_string(choice)));

    InterruptionRun run;
    run.seed = seed;
    // op is the run the interruption harness stops at chosen file operations and then resumes.
    // repeat_answer is the reply expected from a run made after the data is already complete.
    run.op = [&](const fs::path& root) -> Result<std::string> {
      auto r = HM_TRY(migrate_workspace_data(root, data, choice, [](const fs::path&, const WrittenState&) {}));
      return to_json(r);
    };
    run.repeat_answer =
        R"({"importedNotes":0,"skippedNotes":0,"copiedNotes":0,"boardAction":"already-complete","alreadyCompleted":true})";
    run.after_first_run = [&](const fs::path& root, const Before& before) {
      // Only "imported" may replace existing files, and only the Daily notes of dates the data
      // carries. Every other file is checked as conserved.
      const auto may_replace = [&](const std::string& relative) {
        if (choice != MigrationChoice::imported) return false;
        for (const auto& [date, text] : notes)
          if (relative == daily_path(date)) return true;
        return false;
      };
      expect_conserved(root, before, may_replace, choice != MigrationChoice::imported);
      // With "current", an existing Board must come out equal to its tasks before the run.
      if (choice == MigrationChoice::current && !before.tasks.empty()) {
        auto now = read_board_tasks(root);
        EXPECT_TRUE(now && same_tasks(*now, before.tasks)) << "\"current\" changed the Board";
      }
    };
    check_interruptions(templ, run);
    // The remaining seeds are skipped after the first failure, so one fault is reported once.
    if (::testing::Test::HasFailure()) return;
  }
}

// The page's merge through the driver: previews, then the data and the files; the same
// backup merged again changes nothing.
using DriverMerge = WorkspaceTest;

TEST_F(DriverMerge, TheSameBackupMergedTwiceChangesNothingTheSecondTime) {
  put(daily_path("2024-03-01"), "mine");
  put("Notes/a.md", "my a");
  // expectedRevision is the digest of the Board file as it stands, which the driver takes as the
  // revision the save is based on.
  ok("save_board_tasks", object({{"tasks", R"([{"id":"A","title":"Plan","note":"","ownerName":"","ownerEmail":"",)"
                                            R"("status":"todo","column":"col_todo","sortOrder":1,"createdAt":1,"updatedAt":1}])"},
                                 {"expectedRevision", quoted(sha256_hex(get(".harrowmere/board.json")))}}));
  const std::string data =
      R"({"schemaVersion":1,"dailyNotes":{"2024-03-01":"theirs","2024-03-02":"new"},)"
      R"("tasks":[{"id":"A","title":"Plan v2","note":"","ownerName":"","ownerEmail":"","status":"todo",)"
      R"("column":"col_todo","sortOrder":1,"createdAt":1,"updatedAt":2}],"settings":{"theme":"light"},)"
      R"("workspace":{"name":"Backup","storageMode":"native"},)"
      R"("migration":{"status":"complete","copiedAt":"2024-05-01T10:00:00.000Z","sourceKeys":[]},)"
      R"("updatedAt":"2024-05-01T10:00:00.000Z"})";
  const std::string files = R"({"Notes/a.md":"backup a","Notes/b.md":"backup b"})";

  // The count of 2 is the one note conflict plus the Board conflict: task A's title differs.
  // Notes/b.md is new, so it is no conflict in the file preview.
  EXPECT_EQ(ok("preview_browser_migration", object({{"data", data}})),
            R"({"conflictCount":2,"noteConflicts":["2024-03-01"],"boardConflict":true,"alreadyCompleted":false})");
  EXPECT_EQ(ok("preview_workspace_file_import", object({{"files", files}})),
            R"({"conflictCount":1,"conflicts":["Notes/a.md"]})");
  // Each rule in turn: the data section is complete after the first merge, and every second
  // merge of a pair changes nothing.
  for (const char* choice : {"both", "current", "imported"}) {
    SCOPED_TRACE(choice);
    ok("migrate_browser_workspace", object({{"data", data}, {"choice", quoted(choice)}}));
    // Each pair runs the data merge and the file import once, then snapshots the tree. Running
    // both again must leave the tree unchanged.
    ok("import_workspace_file_bundle", object({{"files", files}, {"choice", quoted(choice)}, {"replace", "false"}}));
    const TreeSnapshot before = snapshot_tree(ws());
    EXPECT_EQ(ok("migrate_browser_workspace", object({{"data", data}, {"choice", quoted(choice)}})),
              R"({"importedNotes":0,"skippedNotes":0,"copiedNotes":0,"boardAction":"already-complete","alreadyCompleted":true})");
    ok("import_workspace_file_bundle", object({{"files", files}, {"choice", quoted(choice)}, {"replace", "false"}}));
    EXPECT_EQ(snapshot_tree(ws()), before);
  }
  // The first merge decided: "both" kept the note and added a copy beside it.
  EXPECT_EQ(get(daily_path("2024-03-01")), "mine");
  EXPECT_EQ(get("Daily/2024/03/2024-03-01 (imported).md"), "theirs");
  // The file import with "both" left Notes/a.md and put the backup's text beside it under an
  // "(imported)" name.
  EXPECT_EQ(get("Notes/a (imported).md"), "backup a");
}

}  // namespace
}  // namespace hm::test
