// Importing a backup's note files: the Daily entry rule, previews, refusals, the three
// choices, restores that replace the Workspace's notes, and interrupted imports.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "filestore/writers.hpp"
#include "support/fixtures.hpp"
#include "support/migration_support.hpp"
#include "support/quiet_app.hpp"
#include "support/store_support.hpp"
#include "support/workspace_fixture.hpp"
#include "workspace/files/notes.hpp"
#include "workspace/files/settings.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/transfer/import.hpp"
#include "workspace/transfer/restore.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm::test {
namespace {

namespace fs = std::filesystem;

// On success the result is shown as its JSON; on failure it is shown as "error " plus the message.
// One string compare then checks both the outcome and the exact text.
std::string reply(const Result<ImportPreview>& r) { return r ? to_json(*r) : "error " + r.error().text; }
std::string reply(const Result<ImportResult>& r) { return r ? to_json(*r) : "error " + r.error().text; }

// The expected refusal is a code, then a "|", then the message shown to the user.
const std::string kUtf16Refusal =
    "ENCODING_CONVERSION_REQUIRED|This file uses utf-16-le. It was not overwritten; explicit UTF-8 conversion is "
    "required.";

// Every workspace a test makes lives under a single in-memory scratch folder. That folder belongs
// to the fixture and goes away with it.
class ImportTest : public ::testing::Test {
 protected:
  // The counter gives each call its own folder (ws1, ws2, ...), so cases in a loop never share a
  // workspace.
  fs::path fresh_workspace() { return make_workspace(scratch.path() / ("ws" + std::to_string(++count))); }
  // Every path the import reports as written is appended to recorded, and the written state is
  // ignored. The replace test compares recorded with the one note it expects to be written.
  Result<ImportResult> import(const fs::path& at, const FileMap& files, MigrationChoice choice, RestoreMode mode) {
    return import_file_bundle(at, files, choice, mode,
                              [&](const fs::path& p, const WrittenState&) { recorded.push_back(p); });
  }
  // The current settings are read back, then only the Daily folder and layout are replaced, then
  // the file is written again. A failed ASSERT here returns only from this helper, and the calling
  // test goes on.
  static void set_daily_location(const fs::path& root, std::string folder, std::string layout) {
    auto settings = read_workspace_settings(root);
    ASSERT_TRUE(settings);
    settings->daily_folder = std::move(folder);
    settings->daily_layout = std::move(layout);
    ASSERT_TRUE(write_workspace_settings(root, settings_file_path(root), *settings));
  }

  TempDir scratch{TempPlace::memory};
  int count = 0;
  std::vector<fs::path> recorded;
};

// With the default location the folder name ignores case and accepts either separator, a doubled
// separator and a "." part. The extension must be exactly ".md". The month folder must match the
// date, so "Daily/2024/02/2024-03-05.md" fails. A date that does not exist, such as 2024-02-30,
// also fails.
TEST_F(ImportTest, DailyEntriesFollowTheDailyLocation) {
  struct Case {
    const char* folder;  // nullptr: the default location
    const char* layout;
    const char* path;
    bool daily;
  };
  const Case cases[] = {
      {nullptr, nullptr, "Daily/2024/03/2024-03-05.md", true},
      {nullptr, nullptr, "daily/2024/03/2024-03-05.md", true},
      {nullptr, nullptr, "Daily\\2024\\03\\2024-03-05.md", true},
      {nullptr, nullptr, "Daily//2024/03/2024-03-05.md", true},
      {nullptr, nullptr, "Daily/2024/./03/2024-03-05.md", true},
      {nullptr, nullptr, "Daily/2024/03/2024-03-05.MD", false},
      {nullptr, nullptr, "Daily/2024/03/2024-03-05.markdown", false},
      {nullptr, nullptr, "Daily/2024-03-05.md", false},
      {nullptr, nullptr, "Daily/2024/02/2024-03-05.md", false},
      {nullptr, nullptr, "Daily/2024/03/2024-3-5.md", false},
      {nullptr, nullptr, "Daily/2024/02/2024-02-30.md", false},
      {nullptr, nullptr, "Notes/2024/03/2024-03-05.md", false},
      {"Journal/Days", "flat", "journal/days/2024-03-05.md", true},
      {"Journal/Days", "flat", "Daily/2024/03/2024-03-05.md", false},
      {"", "flat", "2024-03-05.md", true},
      {"", "year-month", "2024/03/2024-03-05.md", true},
      {"", "year-month", "2024-03-05.md", false},
  };
  // Each case gets a fresh workspace, so a Daily location set by one case does not apply to the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const fs::path root = fresh_workspace();
    // A null folder leaves the workspace's default Daily location untouched.
    if (c.folder) set_daily_location(root, c.folder, c.layout);
    EXPECT_EQ(is_daily_bundle_entry(root, c.path), c.daily);
  }
  // Without a readable Daily location nothing is a Daily entry.
  const fs::path root = fresh_workspace();
  // The settings file is replaced by an object with no Daily fields in it.
  write_bytes(settings_file_path(root), "{}");
  EXPECT_FALSE(is_daily_bundle_entry(root, "Daily/2024/03/2024-03-05.md"));
}

// A conflict is a bundle entry whose target holds a different decoded text. bom.md matches because
// the mark is not part of the text, while wide.txt differs after decoding. Entries are listed with
// the bundle's own spelling and sorted by bytes: '/' is 0x2F and '\\' is 0x5C, so "Notes\\B.md"
// comes last. It still names the separate file Notes/B.md, which holds "mine".
TEST_F(ImportTest, PreviewListsDifferingNotesInByteOrder) {
  const fs::path root = fresh_workspace();
  write_bytes(root / "Notes/b.md", "mine");
  write_bytes(root / "Notes/B.md", "mine");
  write_bytes(root / "Notes/same.md", "same");
  write_bytes(root / "Notes/wide.txt", utf16le("wide"));
  write_bytes(root / "Notes/bom.md", "\xEF\xBB\xBFsame");
  const FileMap files = {{"Notes/b.md", "theirs"},       {"Notes/same.md", "same"},  {"Notes\\B.md", "theirs"},
                         {"Notes/wide.txt", "changed"},  {"Notes/bom.md", "same"},   {"Notes/new.md", "new"},
                         {"Daily/2024-03-05.md", "flat"}};
  // The preview must not write anything, so the whole tree is snapshotted before it.
  const TreeSnapshot before = snapshot_tree(root);
  EXPECT_EQ(reply(preview_file_bundle_import(root, files)),
            R"({"conflictCount":3,"conflicts":["Notes/b.md","Notes/wide.txt","Notes\\B.md"]})");
  // An empty bundle gives zero conflicts rather than an error.
  EXPECT_EQ(reply(preview_file_bundle_import(root, {})), R"({"conflictCount":0,"conflicts":[]})");
  EXPECT_EQ(snapshot_tree(root), before);
}

// In every case the first bundle entry is a valid new note. An import that refused only when it
// reached the later entry would already have written Notes/first.md, and the tree comparison would
// catch it.
TEST_F(ImportTest, RefusalsComeBeforeAnyWrite) {
  struct Case {
    const char* name;
    Files files;
    FileMap bundle;  // "Notes/first.md" comes first in each: a late refusal would leave it written
    std::string error;
    bool preview_too;
    MigrationChoice choice;
  };
  const std::pair<std::string, std::string> first{"Notes/first.md", "new"};
  // preview_too is false only where the refusal depends on the choice or on the text to be
  // written: a leading mark, and an overwrite of a UTF-16 note under "imported".
  const Case cases[] = {
      {"a note where the bundle needs a folder",
       {},
       {first, {"Notes/plan.md", "x"}, {"Notes/plan.md/child.md", "y"}},
       R"(The backup note "Notes/plan.md/child.md" cannot be restored: the backup also holds a note named )"
       R"("Notes/plan.md", where a folder is needed.)",
       true,
       MigrationChoice::imported},
      {"a file of the Workspace where a folder must go",
       {{"file.md", "mine"}},
       {first, {"file.md/child.md", "y"}},
       R"(The backup note "file.md/child.md" cannot be restored: the Workspace holds a file at "file.md", where a )"
       R"(folder is needed.)",
       true,
       MigrationChoice::imported},
      {"a file of the Workspace deeper down, named with the other separator",
       {{"Areas/x/notes.txt", "mine"}},
       {first, {"Areas\\x\\notes.txt\\deep\\child.md", "y"}},
       R"(The backup note "Areas\x\notes.txt\deep\child.md" cannot be restored: the Workspace holds a file at )"
       R"("Areas/x/notes.txt", where a folder is needed.)",
       true,
       MigrationChoice::current},
      {"a folder of the Workspace where a note must go",
       {{"Folder.md/inside.md", "mine"}},
       {first, {"Folder.md", "y"}},
       R"(The backup note "Folder.md" cannot be restored: the Workspace holds a folder at "Folder.md", where the note )"
       R"(must go.)",
       true,
       MigrationChoice::both},
      {"extension", {}, {first, {"Notes/scan.pdf", "x"}}, "Only .md, .markdown, and .txt files are supported.", true,
       MigrationChoice::current},
      {"parent traversal", {}, {first, {"../outside.md", "x"}}, kParentTraversal,
       true, MigrationChoice::current},
      {"absolute", {}, {first, {"C:/x.md", "x"}}, "Absolute paths are not allowed.", true,
       MigrationChoice::current},
      {"hidden", {}, {first, {".harrowmere/x.md", "x"}},
       "Hidden and internal files (such as .harrowmere or .git) cannot be opened as notes.", true,
       MigrationChoice::current},
      {"an existing note that cannot be decoded",
       {{"Notes/bad.md", "\xC3\x28"}},
       {first, {"Notes/bad.md", "x"}},
       "File encoding is unknown or invalid. Original bytes were left untouched.",
       true,
       MigrationChoice::current},
      {"a text that would be written with a leading byte-order mark",
       {},
       {first, {"Notes/bom.md", "\xEF\xBB\xBFtext"}},
       std::string(leading_bom_refusal),
       false,
       MigrationChoice::current},
      {"a note the choice would overwrite is UTF-16",
       {{"Notes/wide.md", utf16le("mine")}},
       {first, {"Notes/wide.md", "theirs"}},
       kUtf16Refusal,
       false,
       MigrationChoice::imported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = fresh_workspace();
    // The workspace's own files for this case are written first, so they become part of the
    // snapshot taken before.
    for (const auto& [relative, bytes] : c.files) write_bytes(root / relative, bytes);
    const TreeSnapshot before = snapshot_tree(root);
    // Told the choice of the import to come, the preview refuses all of it; without it, what
    // depends on the choice is left to the import.
    EXPECT_EQ(reply(preview_file_bundle_import(root, c.bundle, c.choice)), "error " + c.error);
    // A preview given no choice has to pass whatever depends on the choice, and leave it for the
    // import to refuse.
    if (c.preview_too) {
      EXPECT_EQ(reply(preview_file_bundle_import(root, c.bundle)), "error " + c.error);
    } else {
      EXPECT_TRUE(preview_file_bundle_import(root, c.bundle));
    }
    // Replace mode is used so that even a restore, which would move other notes away, is shown to
    // refuse before it moves anything.
    EXPECT_EQ(reply(import(root, c.bundle, c.choice, RestoreMode::replace)), "error " + c.error);
    // The tree comparison is what proves nothing was written or moved.
    EXPECT_EQ(snapshot_tree(root), before);
  }
}

TEST_F(ImportTest, EachChoice) {
  const FileMap bundle = {{"Notes/a.md", "theirs"},     {"Notes/same.md", "same"},
                          {"New/deep/n.md", "new"},     {"Notes/wide.md", "theirs"},
                          {"Daily/2024-03-05.md", "a date-named note outside the Daily layout"}};
  struct Case {
    MigrationChoice choice;
    std::string reply;
    std::string a_after;
    std::multimap<std::string, std::string> kept;
  };
  // "imported" is not in this table: with this bundle it would have to overwrite the UTF-16
  // wide.md, which is refused.
  const Case cases[] = {
      {MigrationChoice::current, R"({"imported":2,"skipped":2,"copied":0})", "mine", {}},
      {MigrationChoice::both, R"({"imported":2,"skipped":0,"copied":2})", "mine", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(to_string(c.choice)));
    const fs::path root = fresh_workspace();
    write_bytes(root / "Notes/a.md", "mine");
    write_bytes(root / "Notes/same.md", "same");
    write_bytes(root / "Notes/wide.md", utf16le("mine"));
    EXPECT_EQ(reply(import(root, bundle, c.choice, RestoreMode::merge)), c.reply);
    EXPECT_EQ(read_bytes(root / "Notes/a.md"), c.a_after);
    EXPECT_EQ(read_bytes(root / "Notes/wide.md"), utf16le("mine"));
    EXPECT_EQ(read_bytes(root / "New/deep/n.md"), "new");
    EXPECT_EQ(read_bytes(root / "Daily/2024-03-05.md"), "a date-named note outside the Daily layout");
    EXPECT_EQ(path_exists(root / "Notes/a (imported).md"), c.choice == MigrationChoice::both);
    // In merge mode with these choices nothing is overwritten, so nothing is put into recovery.
    EXPECT_EQ(replaced_into_recovery(root), c.kept);
  }

  // "imported" overwrites, keeping what it overwrote; the same bundle again changes nothing.
  const fs::path root = fresh_workspace();
  write_bytes(root / "Notes/a.md", "mine");
  write_bytes(root / "Notes/same.md", "same");
  // The first three entries are used: a.md, same.md and New/deep/n.md. Dropping the UTF-16
  // overwrite lets "imported" go ahead, and the count of 2 is a.md overwritten plus n.md new.
  const FileMap utf8_bundle(bundle.begin(), bundle.begin() + 3);
  EXPECT_EQ(reply(import(root, utf8_bundle, MigrationChoice::imported, RestoreMode::merge)),
            R"({"imported":2,"skipped":0,"copied":0})");
  EXPECT_EQ(read_bytes(root / "Notes/a.md"), "theirs");
  const std::multimap<std::string, std::string> kept = {{"a.md", "mine"}};
  // What was replaced is shown by its bare file name, together with the bytes it held before.
  EXPECT_EQ(replaced_into_recovery(root), kept);
  const TreeSnapshot after = snapshot_tree(root);
  // Running the same bundle again finds every target already holding its text. It counts nothing
  // and the tree stays exactly as it was.
  EXPECT_EQ(reply(import(root, utf8_bundle, MigrationChoice::imported, RestoreMode::merge)),
            R"({"imported":0,"skipped":0,"copied":0})");
  EXPECT_EQ(snapshot_tree(root), after);
}

// "a (imported).md" already holds another text, so the first copy goes to "a (imported 2).md". The
// second run finds that copy by its bytes, reports it as copied again, and writes nothing new.
TEST_F(ImportTest, BothTwiceReusesTheCopy) {
  const fs::path root = fresh_workspace();
  write_bytes(root / "Notes/a.md", "mine");
  write_bytes(root / "Notes/a (imported).md", "an older import");
  const FileMap bundle = {{"Notes/a.md", "theirs"}};
  EXPECT_EQ(reply(import(root, bundle, MigrationChoice::both, RestoreMode::merge)),
            R"({"imported":0,"skipped":0,"copied":1})");
  EXPECT_EQ(read_bytes(root / "Notes/a (imported 2).md"), "theirs");
  const TreeSnapshot before = snapshot_tree(root);
  EXPECT_EQ(reply(import(root, bundle, MigrationChoice::both, RestoreMode::merge)),
            R"({"imported":0,"skipped":0,"copied":1})");
  EXPECT_EQ(snapshot_tree(root), before);
}

// A backup made while the Daily location was elsewhere carries this location's Daily notes as
// ordinary notes. They come back at their paths; where the backup's Daily section (or the
// Workspace) already put another text there, theirs goes to a copy beside it, whatever the rule.
TEST_F(ImportTest, DailyEntriesComeBackWithoutOverwritingTheDailyNote) {
  // The outcome must be the same for every choice, in both merge and replace mode.
  for (const MigrationChoice choice : {MigrationChoice::current, MigrationChoice::imported, MigrationChoice::both}) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(std::string(to_string(choice)) + (replace ? " replace" : ""));
      const fs::path root = fresh_workspace();
      write_bytes(root / daily_path("2024-03-05"), "from the Daily section");
      write_bytes(root / daily_path("2024-03-07"), "same");
      const FileMap bundle = {{daily_path("2024-03-05"), "old location"},
                              {daily_path("2024-03-06"), "only here"},
                              {daily_path("2024-03-07"), "same"}};
      // The preview reports no conflict for 2024-03-05 even though the texts differ, because a
      // Daily entry never overwrites the Daily note.
      EXPECT_EQ(reply(preview_file_bundle_import(root, bundle)), R"({"conflictCount":0,"conflicts":[]})");
      // imported 1 is 2024-03-06. copied 1 is the copy of 2024-03-05 beside the Daily note.
      // 2024-03-07 holds the same text, so it counts nowhere.
      EXPECT_EQ(reply(import(root, bundle, choice, replace ? RestoreMode::replace : RestoreMode::merge)),
                R"({"imported":1,"skipped":0,"copied":1})");
      EXPECT_EQ(read_bytes(root / daily_path("2024-03-05")), "from the Daily section");
      EXPECT_EQ(read_bytes(root / "Daily/2024/03/2024-03-05 (imported).md"), "old location");
      EXPECT_EQ(read_bytes(root / daily_path("2024-03-06")), "only here");
      EXPECT_EQ(read_bytes(root / daily_path("2024-03-07")), "same");
      // Even in replace mode the Daily notes stay where they are, and nothing goes into recovery.
      EXPECT_TRUE(replaced_into_recovery(root).empty());
      // Again: the copy is found by its bytes, nothing new is written.
      const TreeSnapshot after = snapshot_tree(root);
      // The second run is always a merge. It finds the existing copy and reports it again, with no
      // write.
      EXPECT_EQ(reply(import(root, bundle, choice, RestoreMode::merge)), R"({"imported":0,"skipped":0,"copied":1})");
      EXPECT_EQ(snapshot_tree(root), after);
    }
  }
}

// A note leaves with its drawing, and a note brought back where a drawing was left behind
// starts without that drawing.
TEST_F(ImportTest, DrawingsFollowTheirNotes) {
  // Drawings sit under .harrowmere/ink, at the note's path with ".ink.json" added. Replace moves
  // gone.md and its drawing into recovery, and also moves back.md's stale drawing before back.md
  // is written. kept.md is identical, so it stays with its drawing and the only note counted is
  // back.md.
  const fs::path root = fresh_workspace();
  const fs::path ink = root / ".harrowmere/ink";
  write_bytes(root / "Notes/gone.md", "gone");
  write_bytes(ink / "Notes/gone.md.ink.json", "gone's drawing");
  write_bytes(ink / "Notes/back.md.ink.json", "a stale drawing");
  write_bytes(root / "Notes/kept.md", "kept");
  write_bytes(ink / "Notes/kept.md.ink.json", "kept's drawing");
  EXPECT_EQ(reply(import(root, {{"Notes/back.md", "back"}, {"Notes/kept.md", "kept"}}, MigrationChoice::imported,
                         RestoreMode::replace)),
            R"({"imported":1,"skipped":0,"copied":0})");
  EXPECT_FALSE(path_exists(ink / "Notes/gone.md.ink.json"));
  EXPECT_FALSE(path_exists(ink / "Notes/back.md.ink.json"));
  EXPECT_EQ(read_bytes(ink / "Notes/kept.md.ink.json"), "kept's drawing");
  std::string note_name;
  std::string ink_name;
  std::string stale_name;
  // The recovered files are found by their contents, because their names carry suffixes the test
  // does not predict.
  for (const std::string& name : names_in(recovery_folder(root))) {
    const std::string bytes = read_bytes(recovery_folder(root) / name);
    if (bytes == "gone") note_name = name;
    if (bytes == "gone's drawing") ink_name = name;
    if (bytes == "a stale drawing") stale_name = name;
  }
  // A note moved by replace keeps its file name, followed by ".backup-replace." and a suffix.
  ASSERT_TRUE(note_name.starts_with("gone.md.backup-replace.")) << note_name;
  // Beside it: the same label and suffix after the drawing's own name.
  EXPECT_EQ(ink_name, "gone.md.ink.json" + note_name.substr(std::string("gone.md").size()));
  EXPECT_TRUE(stale_name.starts_with("back.md.ink.json.backup-replace.")) << stale_name;
}

// Notes/a.md and Notes/b.md are named with a backslash and a doubled slash, and their texts are
// identical. They must count as the restored notes, so they are not moved and not counted. Only
// keep.txt is overwritten, which gives imported 1, and its old text goes to recovery.
TEST_F(ImportTest, ReplaceMovesEveryOtherOrdinaryNoteToRecovery) {
  const fs::path root = fresh_workspace();
  write_bytes(root / "Notes/a.md", "same a");
  write_bytes(root / "Notes/b.md", "same b");
  write_bytes(root / "Notes/Old.md", "old");
  write_bytes(root / "Daily/ideas.md", "not a Daily note");
  write_bytes(root / daily_path("2024-03-05"), "a Daily note");
  write_bytes(root / "Notes/keep.txt", "mine");
  // The bundle names two of the notes with other spellings of their paths: they are the
  // notes just restored and must stay.
  const FileMap bundle = {{"Notes\\a.md", "same a"}, {"Notes//b.md", "same b"}, {"Notes/keep.txt", "theirs"}};
  EXPECT_EQ(reply(import(root, bundle, MigrationChoice::imported, RestoreMode::replace)),
            R"({"imported":1,"skipped":0,"copied":0})");

  EXPECT_EQ(read_bytes(root / "Notes/a.md"), "same a");
  EXPECT_EQ(read_bytes(root / "Notes/b.md"), "same b");
  EXPECT_EQ(read_bytes(root / "Notes/keep.txt"), "theirs");
  EXPECT_EQ(read_bytes(root / daily_path("2024-03-05")), "a Daily note");
  EXPECT_FALSE(path_exists(root / "Notes/Old.md"));
  EXPECT_FALSE(path_exists(root / "Daily/ideas.md"));
  // Daily/ideas.md does not match the Daily layout, so it is an ordinary note and moves with the
  // others.
  const std::multimap<std::string, std::string> kept = {
      {"Old.md", "old"}, {"ideas.md", "not a Daily note"}, {"keep.txt", "mine"}};
  EXPECT_EQ(replaced_into_recovery(root), kept);

  // Recorded as our own: only the note it wrote; the page hears of the notes it moved away.
  const std::set<fs::path> got(recorded.begin(), recorded.end());
  // Only keep.txt was written; notes moved into recovery are not reported through the callback.
  const std::set<fs::path> expected = {root / "Notes/keep.txt"};
  EXPECT_EQ(got, expected);

  // An empty bundle restores an empty set of notes: only Daily notes remain.
  EXPECT_EQ(reply(import(root, {}, MigrationChoice::imported, RestoreMode::replace)),
            R"({"imported":0,"skipped":0,"copied":0})");
  // After an empty replace, the Daily note is the only visible file left.
  const Files left = visible_files(root);
  EXPECT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.contains(daily_path("2024-03-05")));
}

// A visible link to the Daily folder lists the Daily notes a second time under its own name;
// they are still the Daily notes just restored, not ordinary notes missing from the bundle.
// Which of the two names the listing walks depends on the directory's order, so the link is
// tried under names on both sides of "Daily", made before and after it.
TEST_F(ImportTest, ReplaceKeepsDailyNotesReachedThroughALink) {
  // In byte order "A" and "Calendar" sort before "Daily", and "Journal" and "Zeta" sort after it.
  for (const char* link : {"Journal", "Calendar", "Zeta", "A"}) {
    for (const bool link_first : {false, true}) {
      SCOPED_TRACE(std::string(link) + (link_first ? " made first" : ""));
      const fs::path root = fresh_workspace();
      // The Daily folder is removed and the link is made while its target is missing. write_bytes
      // then recreates Daily, so the link's entry comes before the folder's.
      if (link_first) {
        fs::remove_all(root / "Daily");
        fs::create_directory_symlink(root / "Daily", root / link);
      }
      write_bytes(root / daily_path("2024-03-05"), "old day");
      if (!link_first) fs::create_directory_symlink(root / "Daily", root / link);
      // The restore replaces the Daily section with two notes, and the older text of 2024-03-05
      // goes to recovery as "2024-03-05.md".
      ASSERT_TRUE(restore_workspace_data(root, make_data({{"2024-03-05", "day"}, {"2024-03-06", "next"}}),
                                         RestoreMode::replace, [](const fs::path&, const WrittenState&) {}));

      // The import in replace mode must leave both Daily notes, even if the listing reaches them
      // under the link's name. That earlier recovery entry must stay the only one.
      EXPECT_EQ(reply(import(root, {{"Notes/a.md", "a"}}, MigrationChoice::imported, RestoreMode::replace)),
                R"({"imported":1,"skipped":0,"copied":0})");
      EXPECT_EQ(read_bytes(root / daily_path("2024-03-05")), "day");
      EXPECT_EQ(read_bytes(root / daily_path("2024-03-06")), "next");
      EXPECT_EQ(replaced_into_recovery(root), (std::multimap<std::string, std::string>{{"2024-03-05.md", "old day"}}));
    }
  }
}

// "weekly" is not a valid layout, so replace cannot tell which notes are Daily notes. It refuses,
// and the tree stays unchanged.
TEST_F(ImportTest, ReplaceNeedsToKnowWhichNotesAreDailyNotes) {
  const fs::path root = fresh_workspace();
  write_bytes(root / daily_path("2024-03-05"), "a Daily note");
  write_bytes(settings_file_path(root), settings_json({.daily_layout = "weekly"}));
  const TreeSnapshot before = snapshot_tree(root);
  EXPECT_EQ(reply(import(root, {{"Notes/a.md", "a"}}, MigrationChoice::imported, RestoreMode::replace)),
            "error Daily layout is invalid.");
  EXPECT_EQ(snapshot_tree(root), before);
  // Without replace nothing depends on it.
  EXPECT_EQ(reply(import(root, {{"Notes/a.md", "a"}}, MigrationChoice::imported, RestoreMode::merge)),
            R"({"imported":1,"skipped":0,"copied":0})");
}

// With no active workspace, both commands fail with the same message.
TEST_F(ImportTest, ServiceCommandsWorkInTheActiveWorkspace) {
  WorkspaceService service{WatcherFactory{}};
  EXPECT_EQ(service.list_supported_files().error().text, "No Workspace is active.");
  EXPECT_EQ(service.preview_workspace_file_import({}).error().text, "No Workspace is active.");
  const fs::path root = fresh_workspace();
  QuietApp app;
  ASSERT_TRUE(service.set_active_workspace(root, app));
  write_bytes(root / "Notes/b.md", "b");
  write_bytes(root / "Notes/B.md", "B");
  write_bytes(root / "x.txt", "x");
  write_bytes(root / "Notes/picture.png", "png");
  // The png is left out. "Notes/B.md" sorts before "Notes/b.md" because 'B' is 0x42 and 'b' is
  // 0x62.
  EXPECT_EQ(*service.list_supported_files(), (std::vector<std::string>{"Notes/B.md", "Notes/b.md", "x.txt"}));
  ASSERT_TRUE(service.import_workspace_file_bundle({{"Notes/new.md", "n"}}, MigrationChoice::current, RestoreMode::merge));
  // An import run through the service records its writes as the service's own.
  EXPECT_EQ(holds_own_write(*service.own_writes(), root / "Notes/new.md"), true);
}

// Small generated Workspaces and bundles, imported with each choice (restores with the
// choices a restore is made with), interrupted at chosen file operations and resumed.
TEST(ImportProperties, ConservationAndResumeConvergence) {
  const std::vector<std::string> paths = {"Notes/a.md", "Notes/b.md", "Areas/c.txt", "Notes/deep/d.markdown", "e.md"};
  const std::vector<std::string> texts = {"", "alpha", "beta\n", "Grüße ✓"};
  // Each seed builds its own template and bundle from an Rng seeded with it, so any failing seed
  // can be run again exactly.
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    TempDir scratch{TempPlace::memory};
    const fs::path templ = make_workspace(scratch.path() / "template");
    for (const std::string& p : paths)
      if (rng.chance(0.6)) write_bytes(templ / p, rng.pick(texts));
    // A note already named like an "(imported)" copy forces some runs to choose the next copy
    // name.
    if (rng.chance(0.4)) write_bytes(templ / "Notes/a (imported).md", rng.pick(texts));
    // This note is never in a bundle, so a replace has to move it and a merge has to keep it.
    write_bytes(templ / "Notes/old.md", "not in any bundle");
    write_bytes(templ / daily_path("2024-03-05"), "a Daily note");
    FileMap files;
    for (const std::string& p : paths)
      if (rng.chance(0.6)) files.emplace_back(p, rng.pick(texts));
    // The choice cycles with the seed, so each choice is used by four of the twelve seeds.
    const auto choice = static_cast<MigrationChoice>(seed % 3);
    // Replace is never paired with "both".
    const bool replace = choice != MigrationChoice::both && rng.chance(0.5);
    SCOPED_TRACE(std::string("choice ") + std::string(to_string(choice)) + (replace ? ", replace" : ""));

    InterruptionRun run;
    run.seed = seed;
    run.op = [&](const fs::path& root) -> Result<std::string> {
      auto r = HM_TRY(import_file_bundle(root, files, choice, replace ? RestoreMode::replace : RestoreMode::merge,
                                         [](const fs::path&, const WrittenState&) {}));
      return to_json(r);
    };
    // may_replace names the paths whose text the import is allowed to take away. Under replace
    // that is every path except the Daily note. Under an "imported" merge it is only the paths the
    // bundle names. Under any other choice it is none.
    run.after_first_run = [&](const fs::path& root, const Before& before) {
      const auto may_replace = [&](const std::string& relative) {
        if (replace) return relative != daily_path("2024-03-05");
        return choice == MigrationChoice::imported &&
               std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.first == relative; });
      };
      // The last argument is true exactly for a merge with "current" or "both".
      expect_conserved(root, before, may_replace, !replace && choice != MigrationChoice::imported);
    };
    check_interruptions(templ, run);
    // The first seed that fails ends the test, so later seeds do not pile further failures on top
    // of it.
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace hm::test
