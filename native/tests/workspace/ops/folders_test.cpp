// Folder commands through the driver: create, move (and rename), and the two listings.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "filestore/rename.hpp"
#include "support/fixtures.hpp"
#include "support/store_support.hpp"
#include "support/workspace_fixture.hpp"

namespace hm::test {
namespace {

using FoldersTest = WorkspaceTest;

// Message a move or create gets when the target name is already used; the rename tests at the end
// reuse it as the wording passed to name_taken_as, so both must match the command text exactly.
constexpr const char* kTaken = "A file or folder with this name already exists.";
// Refusal for a path with any segment starting with a dot, whether the source or the target, as
// rows below show with .notes-app, .trash, .harrowmere and .Notes.
constexpr const char* kHidden = "Hidden and internal folders (such as .harrowmere or .git) cannot be changed here.";
// Given for paths that are empty or made only of separators, which all come down to the Workspace
// root itself.
constexpr const char* kChoose = "Choose a folder inside the Workspace.";

// The reply is the normalised path: the leading and trailing slashes of "/Projects/2025/" are
// dropped, a backslash becomes "/", and the missing parent "Projects" is made on the way.
TEST_F(FoldersTest, CreateMakesMissingParentsAndRefusesTakenNames) {
  EXPECT_EQ(ok("create_workspace_folder", path_arg("/Projects/2025/")), quoted("Projects/2025"));
  EXPECT_TRUE(std::filesystem::is_directory(at("Projects/2025")));
  EXPECT_EQ(ok("create_workspace_folder", path_arg("Projects\\2026")), quoted("Projects/2026"));

  // plan.md (a file) and ärger (a folder) exist only so that rows below can collide with them.
  put("plan.md", "x");
  std::filesystem::create_directory(at("ärger"));
  struct Case {
    const char* path;
    const char* error;
  };
  // One row per path with the exact error text expected. The "Notes" rows rest on the folder that
  // activation made in the fixture.
  const Case cases[] = {
      {"", kChoose},
      {"/", kChoose},
      {"//", kChoose},
      {"Notes", kTaken},           // made by activation
      {"notes", kTaken},           // a case variant beside it, also on a case-sensitive disk
      {"plan.md", kTaken},         // a file
      {"ÄRGER", kTaken},           // case variants beyond ASCII count too
      {".notes-app/x", kHidden},
      {"Notes/.trash", kHidden},
      {"Notes\\..\\x", kParentTraversal},
      {"C:\\x", "Absolute paths are not allowed."},
      {"aux/x", "Reserved file name is not allowed: aux"},
  };
  for (const Case& c : cases) {
    // The loop body is the same for every row, so the trace names the path of a failing row.
    SCOPED_TRACE(c.path);
    refused("create_workspace_folder", path_arg(c.path), c.error);
  }
}

// A move into a deeper target makes the missing "Archive" parent and carries the drawing tree
// under .harrowmere/ink along with the notes, keeping its relative layout.
TEST_F(FoldersTest, MoveTakesContentsAndDrawingsAlong) {
  put("Notes/a.md", "a");
  put("Notes/Sub/b.md", "b");
  put(".harrowmere/ink/Notes/Sub/b.md.ink.json", "ink b");

  EXPECT_EQ(ok("move_workspace_folder", from_to_args("Notes", "/Archive/Notes/")), quoted("Archive/Notes"));
  EXPECT_FALSE(has("Notes"));
  EXPECT_EQ(get("Archive/Notes/a.md"), "a");
  EXPECT_EQ(get("Archive/Notes/Sub/b.md"), "b");
  // The old drawing folder is gone, not left behind empty.
  EXPECT_FALSE(has(".harrowmere/ink/Notes"));
  EXPECT_EQ(get(".harrowmere/ink/Archive/Notes/Sub/b.md.ink.json"), "ink b");

  // A sibling whose name only starts with the same letters is not inside the folder.
  EXPECT_EQ(ok("move_workspace_folder", from_to_args("Archive/Notes", "Archive/Notes2")), quoted("Archive/Notes2"));
  // This move must succeed. A plain string prefix test would take Archive/Notes2 as lying inside
  // Archive/Notes and refuse it as a move into itself.
  EXPECT_EQ(get("Archive/Notes2/a.md"), "a");
}

// Drawings left under the new name belong to notes that are gone: they go to recovery, and the
// moved notes keep their own.
TEST_F(FoldersTest, DrawingsLeftUnderTheNewNameGoToRecoveryNotToTheMovedNotes) {
  // Only a.md has a drawing. Kept does not exist, yet drawings under ink/Kept are stale, one for
  // a.md and one for old.md.
  put("Notes/a.md", "a");
  put("Notes/old.md", "a note without a drawing");
  put(".harrowmere/ink/Notes/a.md.ink.json", "ink a");
  put(".harrowmere/ink/Kept/a.md.ink.json", "stale ink of an earlier Kept/a.md");
  put(".harrowmere/ink/Kept/old.md.ink.json", "stale ink of an earlier Kept/old.md");

  EXPECT_EQ(ok("move_workspace_folder", from_to_args("Notes", "Kept")), quoted("Kept"));
  EXPECT_EQ(get("Kept/a.md"), "a");
  EXPECT_FALSE(has(".harrowmere/ink/Notes"));
  // ink/Kept ends with exactly the moved drawing. The stale a.md drawing is replaced, and old.md's
  // stale one is no longer there.
  EXPECT_EQ(names_in(at(".harrowmere/ink/Kept")), std::vector<std::string>{"a.md.ink.json"});
  EXPECT_EQ(get(".harrowmere/ink/Kept/a.md.ink.json"), "ink a");

  // The recovery folder name starts with "Kept.orphaned."; the test does not pin what follows, so
  // it matches by prefix only.
  std::vector<std::string> kept;
  for (const auto& name : names_in(at(".harrowmere/recovery")))
    if (name.starts_with("Kept.orphaned.")) kept.push_back(name);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(get(".harrowmere/recovery/" + kept[0] + "/old.md.ink.json"), "stale ink of an earlier Kept/old.md");
}

// Case-only renames, including Ä to ä, take place in place: the note and its drawing end under the
// new spelling and the old spelling is gone.
TEST_F(FoldersTest, CaseOnlyMoveRenamesInPlace) {
  put("Notes/a.md", "a");
  put(".harrowmere/ink/Notes/a.md.ink.json", "ink a");

  EXPECT_EQ(ok("move_workspace_folder", from_to_args("Notes", "notes")), quoted("notes"));
  EXPECT_EQ(get("notes/a.md"), "a");
  EXPECT_FALSE(has("Notes"));
  EXPECT_EQ(get(".harrowmere/ink/notes/a.md.ink.json"), "ink a");
  EXPECT_FALSE(has(".harrowmere/ink/Notes"));
  // ".harrowmere-rename-" is the prefix of the temporary name used between the two steps of a
  // case-only rename; none may remain at the root.
  for (const auto& name : names_in(ws())) EXPECT_FALSE(name.starts_with(".harrowmere-rename-")) << name;
  // notes to ÄRGER differs in more than case, so it is an ordinary move. ÄRGER to ärger is then a
  // case-only rename beyond ASCII.
  EXPECT_EQ(ok("move_workspace_folder", from_to_args("notes", "ÄRGER")), quoted("ÄRGER"));
  EXPECT_EQ(ok("move_workspace_folder", from_to_args("ÄRGER", "ärger")), quoted("ärger"));
  EXPECT_EQ(get("ärger/a.md"), "a");
  EXPECT_EQ(get(".harrowmere/ink/ärger/a.md.ink.json"), "ink a");
}

// On this case-sensitive disk a parent that differs only in letter case is another folder: the
// move goes into it, made when missing, and the drawings follow.
TEST_F(FoldersTest, AParentDifferingOnlyInCaseIsAnotherFolder) {
  // Projects and projects exist side by side, so this disk tells letter case apart.
  put("Projects/Plans/p.md", "p");
  put("projects/other.md", "o");
  put(".harrowmere/ink/Projects/Plans/p.md.ink.json", "ink p");
  put("Notes/Old/o.md", "o");

  EXPECT_EQ(ok("move_workspace_folder", from_to_args("Projects/Plans", "projects/Plans")), quoted("projects/Plans"));
  EXPECT_EQ(get("projects/Plans/p.md"), "p");
  EXPECT_EQ(get("projects/other.md"), "o");
  // The now-empty Projects folder stays in place; only its Plans child left.
  EXPECT_EQ(names_in(at("Projects")), std::vector<std::string>{});
  EXPECT_EQ(get(".harrowmere/ink/projects/Plans/p.md.ink.json"), "ink p");

  // Only Notes/Old exists, so notes/Old is made. The target is not taken as inside Notes, because
  // notes differs in case, and Notes lands as Deeper with Old/o.md under it.
  EXPECT_EQ(ok("move_workspace_folder", from_to_args("Notes", "notes/Old/Deeper")), quoted("notes/Old/Deeper"));
  EXPECT_EQ(get("notes/Old/Deeper/Old/o.md"), "o");
  EXPECT_FALSE(has("Notes"));
}

TEST_F(FoldersTest, MoveRefusalsLeaveTheWorkspaceAsItWas) {
  put("Notes/a.md", "a");
  put("Notes/Old/o.md", "o");
  put("Other/x.md", "x");
  put("archive/y.md", "y");
  put("plan.md", "p");
  // Lower and lower are two separate folders here. The row that renames one to the other is
  // refused rather than treated as a case-only rename.
  std::filesystem::create_directory(at("Lower"));
  std::filesystem::create_directory(at("lower"));
  put("lower/l.md", "l");
  // Linked is a directory link to Other. It serves two rows: a move of Other under the link, and a
  // move of the link itself.
  std::filesystem::create_directory_symlink(at("Other"), at("Linked"));

  struct Case {
    const char* from;
    const char* to;
    const char* error;
  };
  // One row per move with its source, its target and the exact refusal text.
  const Case cases[] = {
      {"Notes", "Notes/Old", "A folder cannot be moved into itself."},
      {"Other", "Linked/Deeper", "A folder cannot be moved into itself."},  // the link leads into it
      {"Missing", "Elsewhere", "The folder does not exist."},
      {"plan.md", "Elsewhere", "The folder does not exist."},
      {"Linked", "Elsewhere", "This folder is a link to another location; move it in Finder or Explorer instead."},
      {"Notes", "Other", kTaken},
      {"Notes", "Archive", kTaken},  // "archive" is beside it
      {"Notes", "plan.md", kTaken},
      {"Lower", "lower", kTaken},    // two folders on this case-sensitive disk: no case-only rename
      {"", "Elsewhere", kChoose},
      {"Notes", "/", kChoose},
      {".harrowmere", "Elsewhere", kHidden},
      {"Notes", ".Notes", kHidden},
      {"Notes", "../Notes", kParentTraversal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    refused("move_workspace_folder", from_to_args(c.from, c.to), c.error);
  }
}

// settle_events clears the events from setup. Of two moves (one case-only) and one create, only
// the created "Fresh" must be reported.
TEST_F(FoldersTest, MovesAreNotReportedButNewFoldersAre) {
  put("Notes/a.md", "a");
  settle_events();

  ok("move_workspace_folder", from_to_args("Notes", "Kept"));
  ok("move_workspace_folder", from_to_args("Kept", "kept"));
  ok("create_workspace_folder", path_arg("Fresh"));
  expect_only_reported("Fresh");
}

// Only Markdown notes are listed: skip.png and anything under a dotted segment are left out. In
// byte order "Zebra" (Z is 0x5A) comes before "apple" (a is 0x61).
TEST_F(FoldersTest, ListingsComeInByteOrderWithoutHiddenEntries) {
  put("Zebra/z.md", "zz");
  put("apple/A.MD", "a");
  put("apple/skip.png", "x");
  put(".hidden/h.md", "h");
  put("Notes/.secret.md", "s");

  const json::Value files = call("list_workspace_files").json();
  std::vector<std::string> paths;
  for (const auto& entry : files.as_array()) paths.push_back(entry.find("relativePath")->as_string());
  EXPECT_EQ(paths, (std::vector<std::string>{"Zebra/z.md", "apple/A.MD"}));
  const json::Value& first = files.as_array()[0];
  EXPECT_EQ(first.find("name")->as_string(), "z.md");
  // "zz" is two bytes, so size is 2.
  EXPECT_EQ(first.find("size")->as_u64(), 2u);
  // Entry 1 is apple/A.MD, and its extension comes back lowercased as "md".
  EXPECT_EQ(files.as_array()[1].find("extension")->as_string(), "md");

  // Areas, Daily, Notes and Templates come from activation. Zebra and apple were made by the puts
  // above. .hidden and .harrowmere are omitted.
  EXPECT_EQ(ok("list_workspace_directories"),
            R"(["Areas","Daily","Notes","Templates","Zebra","apple"])");
}

// The step that case-only renames rest on: it never replaces an entry that appeared at the
// target, and puts the source back when its second rename fails.
TEST(RenameViaTempTest, NeverReplacesAndRestoresOnFailure) {
  TempDir dir;
  FaultGuard faults;
  write_bytes(dir / "a.md", "source");
  write_bytes(dir / "A.md", "another note");
  // On this case-sensitive disk A.md already exists beside a.md, so the rename refuses with
  // already_exists and both files keep their content.
  const Status taken = rename_via_temp(dir / "a.md", dir / "A.md");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().kind, ErrorKind::already_exists);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"A.md", "a.md"}));
  EXPECT_EQ(read_bytes(dir / "A.md"), "another note");
  EXPECT_EQ(read_bytes(dir / "a.md"), "source");

  std::filesystem::remove(dir / "A.md");
  // The fault hits the second rename call, the step from the temporary name to A.md. Afterwards
  // only a.md remains, holding "source", so the first step was undone; os error 5 is EIO.
  sys::inject_fault(sys::Op::rename, 2, EIO);
  const Status failed = rename_via_temp(dir / "a.md", dir / "A.md");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "Input/output error (os error 5)");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.md"});
  EXPECT_EQ(read_bytes(dir / "a.md"), "source");

  // With no fault the rename goes through and only A.md remains.
  EXPECT_TRUE(rename_via_temp(dir / "a.md", dir / "A.md"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"A.md"});
}

// The note and folder commands tell a rename that finds its new name taken in their own words;
// any other failure keeps the system's.
TEST(RenameViaTempTest, ANameFoundTakenIsToldInTheCommandsWords) {
  TempDir dir;
  FaultGuard faults;
  write_bytes(dir / "a.md", "source");
  write_bytes(dir / "A.md", "another note");
  // name_taken_as swaps in kTaken as the text of an already_exists error and keeps its kind.
  const Status taken = name_taken_as(kTaken, rename_via_temp(dir / "a.md", dir / "A.md"));
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().text, kTaken);
  EXPECT_EQ(taken.error().kind, ErrorKind::already_exists);

  std::filesystem::remove(dir / "A.md");
  // Failing the first rename with EIO gives an error of another kind, and its system text passes
  // through unchanged.
  sys::inject_fault(sys::Op::rename, 1, EIO);
  const Status failed = name_taken_as(kTaken, rename_via_temp(dir / "a.md", dir / "A.md"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "Input/output error (os error 5)");
  // A successful rename passes through name_taken_as as success.
  EXPECT_TRUE(name_taken_as(kTaken, rename_via_temp(dir / "a.md", dir / "A.md")));
}

}  // namespace
}  // namespace hm::test
