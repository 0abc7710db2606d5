// Note commands through the driver: read, save, save as copy, rename and delete; and a rename or
// a folder move whose drawings cannot follow.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/fixtures.hpp"
#include "support/store_support.hpp"
#include "support/workspace_fixture.hpp"

namespace hm::test {
namespace {

using NotesTest = WorkspaceTest;

std::string save_args(std::string_view path, std::string_view content, std::string revision_json, bool force) {
  return object({{"relativePath", quoted(path)},
                 {"content", quoted(content)},
                 {"expectedRevision", std::move(revision_json)},
                 {"force", force ? "true" : "false"}});
}

constexpr const char* kExternalChange = "EXTERNAL_CHANGE|This file changed outside Harrowmere.";
constexpr const char* kFileExists = "FILE_EXISTS|A note already exists at this path. It was not overwritten.";
constexpr const char* kNameTaken = "A note with this name already exists.";

TEST_F(NotesTest, SaveCycleGuardsAgainstOverwritingOutsideChanges) {
  const std::string hi_revision = "8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4";
  ASSERT_EQ(sha256_hex("hi"), hi_revision);

  // A new note is written without a revision; the reply names the exact revision of its bytes.
  EXPECT_EQ(ok("save_workspace_file", save_args("Notes/New/a.md", "hi", "null", false)),
            R"({"relativePath":"Notes/New/a.md","revision":")" + hi_revision +
                R"(","recoveryPath":null,"deleted":false})");
  EXPECT_EQ(get("Notes/New/a.md"), "hi");
  const json::Value read = call("read_workspace_file", path_arg("Notes/New/a.md")).json();
  EXPECT_EQ(read.find("revision")->as_string(), hi_revision);
  EXPECT_EQ(read.find("encoding")->as_string(), "utf-8");
  EXPECT_TRUE(read.find("writableAsUtf8")->as_bool());
  // Nothing but the note is left behind: no temporary file beside it, no backup in recovery.
  EXPECT_EQ(names_in(at("Notes/New")), std::vector<std::string>{"a.md"});
  EXPECT_EQ(names_in(at(".harrowmere/recovery")), std::vector<std::string>{});

  refused("save_workspace_file", save_args("Notes/New/a.md", "other", "null", false), kFileExists);
  // The revision sent back must match exactly: an upper-case digest is another revision.
  std::string upper = hi_revision;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  refused("save_workspace_file", save_args("Notes/New/a.md", "other", quoted(upper), false), kExternalChange);

  EXPECT_EQ(call("save_workspace_file", save_args("Notes/New/a.md", "hi there", quoted(hi_revision), false))
                .json()
                .find("revision")
                ->as_string(),
            sha256_hex("hi there"));

  put("Notes/New/a.md", "edited elsewhere");
  refused("save_workspace_file", save_args("Notes/New/a.md", "mine", quoted(sha256_hex("hi there")), false),
          kExternalChange);

  // Keeping the current text after a conflict is a forced save.
  ok("save_workspace_file", save_args("Notes/New/a.md", "mine", quoted(sha256_hex("hi there")), true));
  EXPECT_EQ(get("Notes/New/a.md"), "mine");
}

TEST_F(NotesTest, NotesNotInPlainUtf8AreNeverOverwrittenEvenWhenForced) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  const std::string conversion = "ENCODING_CONVERSION_REQUIRED|This file uses ";
  const std::string conversion_end = ". It was not overwritten; explicit UTF-8 conversion is required.";
  const Case cases[] = {
      {"bom", "\xEF\xBB\xBFhi", conversion + "utf-8-bom" + conversion_end},
      {"utf16le", std::string("\xFF\xFEh\0i\0", 6), conversion + "utf-16-le" + conversion_end},
      {"utf16be", std::string("\xFE\xFF\0h\0i", 6), conversion + "utf-16-be" + conversion_end},
      {"invalid", "a\xC3(b", "File encoding is unknown or invalid. Original bytes were left untouched."},
      {"lone_surrogate", std::string("\xFF\xFE\x00\xD8", 4),
       "UTF-16 file contains invalid text. Original bytes were left untouched."},
  };
  for (const Case& c : cases) {
    const std::string path = std::string("Notes/") + c.name + ".md";
    put(path, c.bytes);
    for (bool force : {false, true}) {
      SCOPED_TRACE(path + (force ? " forced" : ""));
      refused("save_workspace_file", save_args(path, "new text", quoted(sha256_hex(c.bytes)), force), c.error);
    }
  }
}

// Written, such text would read back as a byte-order-marked note that no save may overwrite.
TEST_F(NotesTest, TextBeginningWithAByteOrderMarkIsRefusedBeforeWriting) {
  const std::string refusal =
      "This text begins with the invisible character U+FEFF (a byte-order mark). It was not saved; "
      "remove that character and save again.";
  const std::string marked = "\xEF\xBB\xBFhello";
  put("Notes/a.md", "before");
  const std::string revision = sha256_hex("before");
  refused("save_workspace_file", save_args("Notes/a.md", marked, quoted(revision), false), refusal);
  refused("save_workspace_file", save_args("Notes/a.md", marked, "null", true), refusal);
  refused("save_workspace_file", save_args("Notes/new.md", marked, "null", false), refusal);
  refused("save_workspace_file_copy", object({{"relativePath", quoted("Notes/a.md")}, {"content", quoted(marked)}}),
          refusal);
  refused("save_daily_note",
          object({{"date", quoted("2024-03-05")}, {"content", quoted(marked)}, {"expectedRevision", "null"},
                  {"force", "false"}}),
          refusal);
  // The same character later in the text is ordinary text.
  ok("save_workspace_file", save_args("Notes/a.md", "a\xEF\xBB\xBF", quoted(revision), false));
}

// A pipe or device named like a note or record never blocks a command, and is never listed.
TEST_F(NotesTest, PipesAndDevicesAreNeverOpened) {
  ASSERT_EQ(::mkfifo(at("Notes/pipe.md").c_str(), 0644), 0);
  ASSERT_EQ(::mknod(at("Notes/zero.md").c_str(), S_IFCHR | 0644, ::makedev(1, 5)), 0);
  ASSERT_EQ(::mkfifo(at("Daily/2024-03-05.md").c_str(), 0644), 0);
  const std::string text = "This is not a regular file (it may be a pipe or a device), so it was not opened: ";
  for (const char* note : {"Notes/pipe.md", "Notes/zero.md"}) {
    SCOPED_TRACE(note);
    // (No tree snapshot here: reading the pipe would block this test itself.)
    EXPECT_EQ(call("read_workspace_file", path_arg(note)).err, "The note file does not exist.");
    EXPECT_EQ(call("save_workspace_file", save_args(note, "x", "null", true)).err, text + at(note).string());
  }
  EXPECT_EQ(ok("list_workspace_files"), "[]");
  ASSERT_TRUE(call("load_workspace_snapshot").is_ok);
  // A record file that is a pipe fails the command with its path instead of hanging it.
  std::filesystem::remove(at(".harrowmere/board.json"));
  ASSERT_EQ(::mkfifo(at(".harrowmere/board.json").c_str(), 0644), 0);
  EXPECT_EQ(call("load_workspace_snapshot").err,
            "The Board file .harrowmere/board.json cannot be read: " + text + at(".harrowmere/board.json").string());
}

TEST_F(NotesTest, CopiesTakeTheFirstFreeCopyName) {
  // The note itself need not exist; its folder is created for the copy.
  EXPECT_EQ(ok("save_workspace_file_copy", object({{"relativePath", quoted("Drafts/Plan.md")}, {"content", quoted("one")}})),
            quoted("Drafts/Plan (copy).md"));
  EXPECT_EQ(ok("save_workspace_file_copy", object({{"relativePath", quoted("Drafts/Plan.md")}, {"content", quoted("")}})),
            quoted("Drafts/Plan (copy 2).md"));
  EXPECT_EQ(get("Drafts/Plan (copy).md"), "one");
  EXPECT_EQ(get("Drafts/Plan (copy 2).md"), "");
  EXPECT_FALSE(has("Drafts/Plan.md"));

  for (int n = 3; n <= 9998; ++n) put("Drafts/Plan (copy " + std::to_string(n) + ").md", "taken");
  EXPECT_EQ(ok("save_workspace_file_copy", object({{"relativePath", quoted("Drafts/Plan.md")}, {"content", quoted("last")}})),
            quoted("Drafts/Plan (copy 9999).md"));
  EXPECT_EQ(get("Drafts/Plan (copy 9999).md"), "last");
  refused("save_workspace_file_copy", object({{"relativePath", quoted("Drafts/Plan.md")}, {"content", quoted("x")}}),
          "Could not create a collision-safe file name.");
}

TEST_F(NotesTest, PathRulesRefuseBeforeAnythingIsTouched) {
  put("Notes/a.md", "a");
  const RefusedCall cases[] = {
      {"read_workspace_file", path_arg("../x.md"), kParentTraversal},
      {"read_workspace_file", path_arg("Notes/missing.md"), "The note file does not exist."},
      {"read_workspace_file", path_arg("Notes"), "Only .md, .markdown, and .txt files are supported."},
      {"save_workspace_file", save_args(".harrowmere/x.md", "x", "null", true),
       "Hidden and internal files (such as .harrowmere or .git) cannot be opened as notes."},
      {"save_workspace_file", save_args("con.txt", "x", "null", true), "Reserved file name is not allowed: con.txt"},
      {"save_workspace_file_copy", object({{"relativePath", quoted("/a.md")}, {"content", quoted("x")}}),
       kParentTraversal},
      {"rename_workspace_file", from_to_args("Notes/a.md", "Notes/a.pdf"),
       "Only .md, .markdown, and .txt files are supported."},
      {"rename_workspace_file", from_to_args("Notes/a.md", ".harrowmere/x.md"),
       "Hidden and internal files (such as .harrowmere or .git) cannot be opened as notes."},
      {"rename_workspace_file", from_to_args("C:/a.md", "Notes/b.md"), "Absolute paths are not allowed."},
      {"delete_workspace_file", path_arg("NUL/a.md"), "Reserved file name is not allowed: NUL"},
  };
  refused_each(cases);
}

// Notes and folders that already carry a name Windows reserves (con.md, aux/) are read, saved,
// copied, renamed away and deleted like any others; only making a new such name is refused.
TEST_F(NotesTest, ExistingReservedNamesAreOrdinaryNotesButNoNewOneIsMade) {
  put("con.md", "con text");
  put("aux/nul.md", "nul text");
  put("aux.md", "aux text");

  EXPECT_EQ(call("read_workspace_file", path_arg("con.md")).json().find("content")->as_string(), "con text");
  ok("save_workspace_file", save_args("con.md", "con 2", quoted(sha256_hex("con text")), false));
  EXPECT_EQ(get("con.md"), "con 2");
  ok("save_workspace_file", save_args("aux/new.md", "new in aux", "null", false));
  EXPECT_EQ(get("aux/new.md"), "new in aux");
  EXPECT_EQ(ok("save_workspace_file_copy", object({{"relativePath", quoted("aux/nul.md")}, {"content", quoted("c")}})),
            quoted("aux/nul (copy).md"));
  ok("save_note_ink", object({{"relativePath", quoted("con.md")}, {"content", quoted("{}")}}));
  EXPECT_EQ(ok("rename_workspace_file", from_to_args("con.md", "Notes/console.md")), quoted("Notes/console.md"));
  EXPECT_EQ(get("Notes/console.md"), "con 2");
  EXPECT_EQ(get(".harrowmere/ink/Notes/console.md.ink.json"), "{}");
  EXPECT_TRUE(call("delete_workspace_file", path_arg("aux.md")).is_ok);
  EXPECT_EQ(ok("move_workspace_folder", from_to_args("aux", "Kept")), quoted("Kept"));
  EXPECT_EQ(get("Kept/nul.md"), "nul text");

  put("Notes/plan.md", "plan");
  const RefusedCall cases[] = {
      {"save_workspace_file", save_args("con.md", "x", "null", false), "Reserved file name is not allowed: con.md"},
      {"save_workspace_file", save_args("Kept/aux.txt", "x", "null", false), "Reserved file name is not allowed: aux.txt"},
      {"rename_workspace_file", from_to_args("Notes/plan.md", "Notes/PRN.md"), "Reserved file name is not allowed: PRN.md"},
      {"create_workspace_folder", path_arg("aux"), "Reserved file name is not allowed: aux"},
      {"move_workspace_folder", from_to_args("Kept", "Notes/LPT1"), "Reserved file name is not allowed: LPT1"},
  };
  refused_each(cases);
}

TEST_F(NotesTest, RenameMovesTheNoteAndItsDrawing) {
  put("Notes/a.md", "text a");
  put(".harrowmere/ink/Notes/a.md.ink.json", "ink a");

  EXPECT_EQ(ok("rename_workspace_file", from_to_args("Notes/a.md", "Archive/2024/b.md")), quoted("Archive/2024/b.md"));
  EXPECT_FALSE(has("Notes/a.md"));
  EXPECT_EQ(get("Archive/2024/b.md"), "text a");
  EXPECT_FALSE(has(".harrowmere/ink/Notes/a.md.ink.json"));
  EXPECT_EQ(get(".harrowmere/ink/Archive/2024/b.md.ink.json"), "ink a");

  // A rename that names the same file changes nothing.
  for (const char* same : {"Archive/2024/b.md", "Archive//2024/./b.md"}) {
    SCOPED_TRACE(same);
    const TreeSnapshot before = snapshot_tree(ws());
    EXPECT_EQ(ok("rename_workspace_file", from_to_args("Archive/2024/b.md", same)), quoted("Archive/2024/b.md"));
    EXPECT_EQ(snapshot_tree(ws()), before);
  }
}

// On this case-sensitive disk a folder name differing only in letter case is another folder:
// the note moves into it, made when missing; only a change of the note's own name is in place.
TEST_F(NotesTest, RenamesAcrossFolderNamesDifferingOnlyInCase) {
  struct Case {
    const char* from;
    const char* to;
    bool folder_exists;
  };
  const Case cases[] = {
      {"Notes/a.md", "notes/a.md", true},
      {"Notes/a.md", "notes/A.md", false},
      {"Notes/plan.md", "Notes/Plan.md", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    std::filesystem::remove_all(at("Notes"));
    std::filesystem::remove_all(at("notes"));
    std::filesystem::remove_all(at(".harrowmere/ink"));
    put(c.from, "text");
    put("Notes/keep.md", "keep");
    put(std::string(".harrowmere/ink/") + c.from + ".ink.json", "ink");
    if (c.folder_exists) std::filesystem::create_directories(at("notes"));

    EXPECT_EQ(ok("rename_workspace_file", from_to_args(c.from, c.to)), quoted(c.to));
    EXPECT_FALSE(has(c.from));
    EXPECT_EQ(get(c.to), "text");
    EXPECT_EQ(get("Notes/keep.md"), "keep");
    EXPECT_EQ(get(std::string(".harrowmere/ink/") + c.to + ".ink.json"), "ink");
  }
}

TEST_F(NotesTest, CaseOnlyRenameGoesThroughAHiddenNameAndTakesTheDrawing) {
  put("Notes/a.md", "text a");
  put(".harrowmere/ink/Notes/a.md.ink.json", "ink a");

  EXPECT_EQ(ok("rename_workspace_file", from_to_args("Notes/a.md", "Notes/A.md")), quoted("Notes/A.md"));
  EXPECT_EQ(names_in(at("Notes")), std::vector<std::string>{"A.md"});
  EXPECT_EQ(get("Notes/A.md"), "text a");
  EXPECT_EQ(names_in(at(".harrowmere/ink/Notes")), std::vector<std::string>{"A.md.ink.json"});
  EXPECT_EQ(get(".harrowmere/ink/Notes/A.md.ink.json"), "ink a");
}

TEST_F(NotesTest, RenameNeverReplacesAnotherNote) {
  put("Notes/a.md", "text a");
  put("Notes/b.md", "text b");
  put("Notes/C.md", "text C");
  put("Notes/c.md", "text c");
  put(".harrowmere/ink/Notes/a.md.ink.json", "ink a");
  // Onto an existing name, whatever its letter case; a case variant that is a different file
  // on this case-sensitive disk is such a name too, not a case-only rename.
  for (const char* target : {"Notes/b.md", "Notes/B.md", "Notes/C.md"}) {
    SCOPED_TRACE(target);
    refused("rename_workspace_file", from_to_args("Notes/a.md", target), kNameTaken);
  }
  refused("rename_workspace_file", from_to_args("Notes/c.md", "Notes/C.md"), kNameTaken);
  refused("rename_workspace_file", from_to_args("Notes/missing.md", "Notes/free.md"), "The source note does not exist.");
  refused("rename_workspace_file", from_to_args("Notes", "Notes/free.md"), "Only .md, .markdown, and .txt files are supported.");
}

// A drawing left under the new name belongs to a note that is gone: it goes to recovery, and
// the renamed note shows its own drawing, or none.
TEST_F(NotesTest, ADrawingLeftUnderTheNewNameGoesToRecoveryNotToTheRenamedNote) {
  put("Notes/a.md", "text a");
  put("Notes/d.md", "text d");
  put(".harrowmere/ink/Notes/a.md.ink.json", "ink a");
  put(".harrowmere/ink/Notes/b.md.ink.json", "stale ink of an earlier b");
  put(".harrowmere/ink/Notes/c.md.ink.json", "stale ink of an earlier c");

  EXPECT_EQ(ok("rename_workspace_file", from_to_args("Notes/a.md", "Notes/b.md")), quoted("Notes/b.md"));
  EXPECT_EQ(get("Notes/b.md"), "text a");
  EXPECT_EQ(get(".harrowmere/ink/Notes/b.md.ink.json"), "ink a");
  EXPECT_FALSE(has(".harrowmere/ink/Notes/a.md.ink.json"));

  EXPECT_EQ(ok("rename_workspace_file", from_to_args("Notes/d.md", "Notes/c.md")), quoted("Notes/c.md"));
  EXPECT_FALSE(has(".harrowmere/ink/Notes/c.md.ink.json"));

  std::set<std::string> kept;
  for (const auto& name : names_in(at(".harrowmere/recovery")))
    if (name.find(".ink.json.orphaned.") != std::string::npos) kept.insert(get(".harrowmere/recovery/" + name));
  EXPECT_EQ(kept, (std::set<std::string>{"stale ink of an earlier b", "stale ink of an earlier c"}));
}

TEST_F(NotesTest, OwnChangesAreNotReportedButCopiesAre) {
  put("Notes/a.md", "a");
  settle_events();

  ok("save_workspace_file", save_args("Notes/a.md", "a2", quoted(sha256_hex("a")), false));
  ok("rename_workspace_file", from_to_args("Notes/a.md", "Notes/b.md"));
  ok("rename_workspace_file", from_to_args("Notes/b.md", "Notes/B.md"));
  ok("delete_workspace_file", path_arg("Notes/B.md"));
  ok("save_workspace_file_copy", object({{"relativePath", quoted("Notes/c.md")}, {"content", quoted("c")}}));
  expect_only_reported("Notes/c (copy).md");
}

TEST_F(NotesTest, DeleteMovesTheNoteAndItsDrawingToRecovery) {
  const std::string bytes = std::string("\xFF\xFEh\0i\0", 6);  // any encoding: nothing is rewritten
  put("Notes/Plan.md", bytes);
  put(".harrowmere/ink/Notes/Plan.md.ink.json", "{\"strokes\":[]}");

  const Reply r = call("delete_workspace_file", path_arg("Notes/Plan.md"));
  ASSERT_TRUE(r.is_ok) << r.line;
  const std::string recovery = r.json().as_string();
  const std::regex pattern(R"(\.harrowmere/recovery/Plan\.md\.deleted\.(\d+-\d+-\d+)\.bak)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(recovery, match, pattern)) << recovery;
  EXPECT_EQ(get(recovery), bytes);
  EXPECT_FALSE(has("Notes/Plan.md"));
  EXPECT_FALSE(has(".harrowmere/ink/Notes/Plan.md.ink.json"));

  std::vector<std::string> ink_copies;
  for (const auto& name : names_in(at(".harrowmere/recovery")))
    if (name.starts_with("Plan.md.ink.json.deleted.") && name.ends_with(".bak")) ink_copies.push_back(name);
  ASSERT_EQ(ink_copies.size(), 1u);
  EXPECT_EQ(get(".harrowmere/recovery/" + ink_copies[0]), "{\"strokes\":[]}");

  refused("delete_workspace_file", path_arg("Notes/Plan.md"), "The note does not exist.");
  put("Notes/Folder.md/inner.md", "x");
  refused("delete_workspace_file", path_arg("Notes/Folder.md"), "The note does not exist.");
}

// The note's own move is what the page is told about: a drawing that cannot go to recovery
// must not turn a done delete into a reported failure.
TEST(NotesDeleteTest, ADrawingThatCannotFollowLeavesTheDeleteDone) {
  HermeticHome home;
  const std::filesystem::path ws = home.scratch() / "ws";
  Driver driver(home, {.env = {{"HARROWMERE_FAULT", "rename:1+:EIO:.ink.json"}}});
  ASSERT_TRUE(driver.call("activate_workspace", object({{"path", quoted(ws.string())}, {"allowNonEmpty", "true"}})).is_ok);
  write_bytes(ws / "Notes/Plan.md", "plan");
  write_bytes(ws / ".harrowmere/ink/Notes/Plan.md.ink.json", "ink");

  const Reply r = driver.call("delete_workspace_file", path_arg("Notes/Plan.md"));
  ASSERT_TRUE(r.is_ok) << r.line;
  EXPECT_EQ(read_bytes(ws / r.json().as_string()), "plan");
  EXPECT_FALSE(path_exists(ws / "Notes/Plan.md"));
  EXPECT_EQ(read_bytes(ws / ".harrowmere/ink/Notes/Plan.md.ink.json"), "ink");
}

// An I/O error on the move of the drawings of a note renamed or of a folder moved: the note or
// folder is put back where it was with its drawings, the folders made for the new place go
// again, and the user is told. Nothing is left for a later note of the old name to take as its
// drawing; once the drawings can move, the same command takes everything.
struct DrawingsCannotFollow {
  const char* what;
  const char* faults;
  const char* command;
  const char* from;
  const char* to;
  const char* error;
  const char* moved_drawing;  // where the drawing of Notes/a.md is once the command succeeds
};

void PrintTo(const DrawingsCannotFollow& c, std::ostream* os) { *os << c.what; }

class DrawingsCannotFollowTest : public ::testing::TestWithParam<DrawingsCannotFollow> {};

TEST_P(DrawingsCannotFollowTest, EverythingStaysWhereItWas) {
  const DrawingsCannotFollow& c = GetParam();
  FaultedWorkspace w(c.faults);
  write_bytes(w.ws / "Notes/a.md", "text a");
  write_bytes(w.ws / ".harrowmere/ink/Notes/a.md.ink.json", "ink a");

  const Reply r = w.driver.call(c.command, from_to_args(c.from, c.to));
  EXPECT_FALSE(r.is_ok);
  EXPECT_EQ(r.err, c.error);
  EXPECT_EQ(read_bytes(w.ws / "Notes/a.md"), "text a");
  EXPECT_EQ(read_bytes(w.ws / ".harrowmere/ink/Notes/a.md.ink.json"), "ink a");
  EXPECT_FALSE(path_exists(w.ws / "Archive"));

  const Reply again = w.driver.call(c.command, from_to_args(c.from, c.to));
  ASSERT_TRUE(again.is_ok) << again.line;
  EXPECT_EQ(read_bytes(w.ws / c.moved_drawing), "ink a");
  EXPECT_FALSE(path_exists(w.ws / ".harrowmere/ink/Notes/a.md.ink.json"));
}

INSTANTIATE_TEST_SUITE_P(
    NoteOrFolder, DrawingsCannotFollowTest,
    ::testing::Values(
        DrawingsCannotFollow{"NoteRenamed", "rename:1:EIO:.ink.json", "rename_workspace_file", "Notes/a.md",
                             "Archive/2024/b.md",
                             "The note was not renamed because its drawing could not be moved with it: Input/output "
                             "error (os error 5)",
                             ".harrowmere/ink/Archive/2024/b.md.ink.json"},
        // The first rename of a path ending in "/Notes" is the folder's, the second its drawings'.
        DrawingsCannotFollow{"FolderMoved", "rename:2:EIO:/Notes", "move_workspace_folder", "Notes", "Archive/2024/Notes",
                             "The folder was not moved because the drawings of its notes could not be moved with it: "
                             "Input/output error (os error 5)",
                             ".harrowmere/ink/Archive/2024/Notes/a.md.ink.json"}),
    [](const ::testing::TestParamInfo<DrawingsCannotFollow>& info) { return std::string(info.param.what); });

// When the note cannot even be put back, the drawing it left behind goes to recovery, where no
// later note of the old name finds it, and the user is told where both are.
TEST(NotesRenameTest, ANoteThatCannotComeBackLeavesNoDrawingUnderItsOldName) {
  // The drawing's move fails (a file stands where its folder must go), then the way back fails.
  FaultedWorkspace w("rename:2:EIO:/b.md");
  write_bytes(w.ws / "Notes/a.md", "text a");
  write_bytes(w.ws / ".harrowmere/ink/Notes/a.md.ink.json", "ink a");
  write_bytes(w.ws / ".harrowmere/ink/Archive", "in the way");

  const Reply r = w.driver.call("rename_workspace_file", from_to_args("Notes/a.md", "Archive/b.md"));
  EXPECT_FALSE(r.is_ok);
  const std::regex told(
      R"(The note was renamed to Archive/b\.md, but its drawing could not be moved with it \(.+\); the drawing was kept )"
      R"(in the recovery folder as (\.harrowmere/recovery/a\.md\.ink\.json\.left-behind\.\d+-\d+-\d+\.bak)\.)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(r.err, match, told)) << r.err;
  EXPECT_EQ(read_bytes(w.ws / match[1].str()), "ink a");
  EXPECT_EQ(read_bytes(w.ws / "Archive/b.md"), "text a");
  EXPECT_FALSE(path_exists(w.ws / ".harrowmere/ink/Notes/a.md.ink.json"));

  ASSERT_TRUE(w.driver.call("save_workspace_file", object({{"relativePath", quoted("Notes/a.md")},
                                                           {"content", quoted("a new note")},
                                                           {"expectedRevision", "null"},
                                                           {"force", "false"}}))
                  .is_ok);
  EXPECT_EQ(w.driver.call("read_note_ink", path_arg("Notes/a.md")).ok, "null");
}

}  // namespace
}  // namespace hm::test
