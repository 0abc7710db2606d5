/*
 * Tests the file store's path rules. validate_relative_path judges text alone. resolve_note_path
 * also refuses hidden components and unsupported extensions, and lets a reserved name through
 * where the Workspace already holds it. ensure_inside_workspace checks an absolute path against
 * the root. Smaller helpers are pinned here too: forward-slash text, joining pieces, comparing
 * paths by file identity or case-folded text, stripping the verbatim prefix, and choosing the
 * hidden app folder. Messages are compared word for word, so changing a library message means
 * changing it here too.
 */
#include "filestore/paths.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fixtures.hpp"
#include "support/store_support.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

// Messages shared by several cases; they must match the library's text exactly.
constexpr const char* kAbsolute = "Absolute paths are not allowed.";
constexpr const char* kHidden = "Hidden and internal files (such as .harrowmere or .git) cannot be opened as notes.";
constexpr const char* kExtension = "Only .md, .markdown, and .txt files are supported.";

// Maps success to "" so one expected-error column covers both passing and refused texts.
std::string error_text(const Status& s) { return s ? "" : s.error().text; }

struct RelativeCase {
  std::string text;
  std::string error;  // "" when the text passes
};

TEST(ValidateRelativePath, AcceptsAndRefusesWithExactMessages) {
  // Components are judged left to right and the first failure wins: "CON/../a.md" reports CON,
  // while "../CON.md" reports traversal. A reserved match needs the whole stem before the first
  // dot, with trailing spaces trimmed, to be a device name, so "COM0", "CONSOLE", " CON" and
  // ".con" pass. A leading "." is refused while an inner one passes, and drive-relative "C:a.md"
  // counts as traversal rather than absolute.
  const std::vector<RelativeCase> cases = {
      {"", ""},
      {"notes/plan.md", ""},
      {"a\\b.md", ""},
      {"a/./b.md", ""},
      {"a//b.md", ""},
      {"COM0.md", ""},
      {"COM10.md", ""},
      {"CONIN$.md", ""},
      {"CONSOLE.md", ""},
      {" CON.md", ""},
      {".con.md", ""},
      {"con.txt", "Reserved file name is not allowed: con.txt"},
      {"Con .md", "Reserved file name is not allowed: Con .md"},
      {"aux.note.md", "Reserved file name is not allowed: aux.note.md"},
      {"COM1.md", "Reserved file name is not allowed: COM1.md"},
      {"lpt9.txt", "Reserved file name is not allowed: lpt9.txt"},
      {"CLOCK$.md", "Reserved file name is not allowed: CLOCK$.md"},
      {"NUL/a.md", "Reserved file name is not allowed: NUL"},
      {"prn.", "Reserved file name is not allowed: prn."},
      {"./a.md", test::kParentTraversal},
      {"a/../b.md", test::kParentTraversal},
      {"/a.md", test::kParentTraversal},
      {"\\a.md", test::kParentTraversal},
      {"C:a.md", test::kParentTraversal},
      {"C:", test::kParentTraversal},
      {"CON/../a.md", "Reserved file name is not allowed: CON"},
      {"../CON.md", test::kParentTraversal},
      {"C:/a.md", kAbsolute},
      {"C:\\a.md", kAbsolute},
      {"//server/share/a.md", kAbsolute},
      {"\\\\server\\share", kAbsolute},
      {"\\\\?\\C:\\a.md", kAbsolute},
      {"\\\\.\\COM1", kAbsolute},
      {std::string("a\0b.md", 6), "Path contains characters that are not allowed."},
  };
  // Streaming the text names the failing case in the report.
  for (const auto& c : cases) {
    EXPECT_EQ(error_text(validate_relative_path(c.text)), c.error) << "text: " << c.text;
  }
}

// Absolute and traversal refusals are permission_denied, while reserved names and NUL bytes are
// invalid_input, so a caller can tell a path that leaves the Workspace from a malformed one.
TEST(ValidateRelativePath, RefusalKinds) {
  EXPECT_EQ(validate_relative_path("C:/a.md").error().kind, ErrorKind::permission_denied);
  EXPECT_EQ(validate_relative_path("../a.md").error().kind, ErrorKind::permission_denied);
  EXPECT_EQ(validate_relative_path("con.md").error().kind, ErrorKind::invalid_input);
  EXPECT_EQ(validate_relative_path(std::string("\0", 1)).error().kind, ErrorKind::invalid_input);
}

// Overlaps show the order: ".con.md" and ".md" fail as hidden before any name or extension rule
// applies. Empty text, which validate_relative_path accepts, fails here on its extension.
// Extensions match without regard to case, and only the last one counts, so "plan.md.bak" is
// refused.
TEST(ResolveNotePath, RulesInOrder) {
  TempDir root;
  const std::vector<RelativeCase> cases = {
      {".harrowmere/board.json", kHidden},
      {"Notes/.notes-app/x.md", kHidden},
      {".con.md", kHidden},
      {"../x.md", test::kParentTraversal},
      {"", kExtension},
      {"Plan", kExtension},
      {"plan.md.bak", kExtension},
      {"plan.", kExtension},
      {".md", kHidden},
      {"Plan.MD", ""},
      {"Plan.Markdown", ""},
      {"a/b.txt", ""},
      {"..md", kHidden},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_note_path(root.path(), c.text);
    EXPECT_EQ(resolved ? "" : resolved.error().text, c.error) << "text: " << c.text;
  }
}

// A name Windows reserves for a device is an ordinary name here: a note or folder that already
// has one is named like any other, while a new such name is still refused, so the Workspace
// never gains one.
TEST(ResolveNotePath, ReservedNamesNameWhatExistsButNothingNew) {
  TempDir root;
  test::write_bytes(root / "con.md", "x");
  test::write_bytes(root / "aux/inside.md", "x");
  test::write_bytes(root / "Notes/COM1.txt", "x");
  // Each component is checked against the disk: "aux/new.md" passes because the folder aux exists,
  // but "aux/CON.md" fails because no such file exists there, and "prn" fails because no such
  // folder exists.
  const std::vector<RelativeCase> cases = {
      {"con.md", ""},
      {"aux/inside.md", ""},
      {"aux\\inside.md", ""},
      {"aux/new.md", ""},  // a new note in a folder that exists
      {"Notes/COM1.txt", ""},
      {"nul.md", "Reserved file name is not allowed: nul.md"},
      {"con.txt", "Reserved file name is not allowed: con.txt"},
      {"aux/CON.md", "Reserved file name is not allowed: CON.md"},
      {"prn/a.md", "Reserved file name is not allowed: prn"},
      {"aux/../con.md", test::kParentTraversal},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_note_path(root.path(), c.text);
    EXPECT_EQ(resolved ? "" : resolved.error().text, c.error) << "text: " << c.text;
  }
  // Without a Workspace to look in, every reserved name stays refused.
  EXPECT_EQ(error_text(validate_relative_path("con.md")), "Reserved file name is not allowed: con.md");
  // ReservedNames::allowed switches the reserved-name check off in validate_relative_path; the
  // default refuses.
  EXPECT_EQ(error_text(validate_relative_path("aux/con.md", ReservedNames::allowed)), "");
}

// Separator and "." spellings all resolve to one path value, so callers comparing resolved paths
// see one file.
TEST(ResolveNotePath, DotAndDoubledSeparatorsNameTheSameFile) {
  TempDir root;
  const auto expected = root / "a/b.md";
  EXPECT_EQ(resolve_note_path(root.path(), "a/b.md").value(), expected);
  EXPECT_EQ(resolve_note_path(root.path(), "a/./b.md").value(), expected);
  EXPECT_EQ(resolve_note_path(root.path(), "a//b.md").value(), expected);
  EXPECT_EQ(resolve_note_path(root.path(), "a\\b.md").value(), expected);
}

// Links to missing targets below "out" are refused too, so a link in an existing ancestor is
// enough to refuse, whether or not the note exists.
TEST(ResolveNotePath, LinkLeadingOutOfTheWorkspaceIsRefused) {
  TempDir root, outside;
  test::write_bytes(outside / "x.md", "outside");
  ASSERT_EQ(::symlink(outside.path().c_str(), (root / "out").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "x.md").c_str(), (root / "linked.md").c_str()), 0);
  for (const char* text : {"out/new.md", "out/deeper/new.md", "out/x.md", "linked.md"}) {
    auto resolved = resolve_note_path(root.path(), text);
    ASSERT_FALSE(resolved) << text;
    EXPECT_EQ(resolved.error().text, "Path resolves outside the active Workspace.") << text;
  }
  // A link that stays inside is fine.
  ASSERT_EQ(::symlink((root / "inner").c_str(), (root / "alias").c_str()), 0);
  // The alias link is made before its target; creating inner here means resolution sees a real
  // folder inside the root.
  stdfs::create_directory(root / "inner");
  EXPECT_TRUE(resolve_note_path(root.path(), "alias/n.md"));
}

// A sibling that only shares the root's text as a prefix ("rootx") is refused like any outside
// path. ".." and reserved names get their own messages, and a path whose folders are all missing
// still passes.
TEST(EnsureInsideWorkspace, TextChecksComeFirst) {
  TempDir root;
  EXPECT_EQ(error_text(ensure_inside_workspace(root.path(), "/elsewhere/a.md")), "Path escapes the active Workspace.");
  EXPECT_EQ(error_text(ensure_inside_workspace(root.path(), "relative/a.md")), "Path escapes the active Workspace.");
  EXPECT_EQ(error_text(ensure_inside_workspace(root.path(), root.path().string() + "x/a.md")),
            "Path escapes the active Workspace.");
  EXPECT_EQ(error_text(ensure_inside_workspace(root.path(), root / "a/../../etc")), test::kParentTraversal);
  EXPECT_EQ(error_text(ensure_inside_workspace(root.path(), root / "x/nul.md")),
            "Reserved file name is not allowed: nul.md");
  EXPECT_EQ(error_text(ensure_inside_workspace(root.path(), root / "missing/deep/a.md")), "");
}

TEST(EnsureInsideWorkspace, OnlyAbsenceMovesToTheParent) {
  // A path that cannot be looked at for another reason is not judged by its parent.
  TempDir root;
  test::FaultGuard guard;
  sys::inject_fault(sys::Op::stat, 1, EACCES, 1, "/new.md");
  // The injected permission error on the file itself is reported with its OS text instead of being
  // taken as absence and judged by the parent.
  EXPECT_EQ(error_text(ensure_inside_workspace(root.path(), root / "new.md")), "Permission denied (os error 13)");
}

TEST(PathText, RelativeTextUsesForwardSlashes) {
  EXPECT_EQ(relative_path_text("Notes\\2025/a.md"), "Notes/2025/a.md");
  EXPECT_EQ(workspace_relative_text("/w/root", "/w/root/Notes/a.md"), "Notes/a.md");
  // A byte that is not valid UTF-8 becomes U+FFFD, written as EF BF BD.
  EXPECT_EQ(path_text(stdfs::path(std::string("a\xFF" "b"))), "a\xEF\xBF\xBD" "b");
}

TEST(JoinRelativeText, SkipsEmptyPieces) {
  // Empty pieces from doubled or trailing slashes are dropped, and empty text gives the root
  // itself.
  EXPECT_EQ(join_relative_text("/r", "Journal//Days/"), stdfs::path("/r/Journal/Days"));
  EXPECT_EQ(join_relative_text("/r", ""), stdfs::path("/r"));
}

TEST(SameCanonicalPath, ExistingPathsCompareByFileIdentity) {
  TempDir root;
  stdfs::create_directory(root / "Folder");
  test::write_bytes(root / "a.md", "lower");
  test::write_bytes(root / "A.md", "upper");
  ASSERT_EQ(::symlink((root / "a.md").c_str(), (root / "link.md").c_str()), 0);

  // A trailing slash or "." names the same folder, and a link matches its target because existing
  // paths compare by file identity.
  EXPECT_TRUE(same_canonical_path(root / "Folder", root.path().string() + "/Folder/"));
  EXPECT_TRUE(same_canonical_path(root / "Folder", root / "./Folder"));
  EXPECT_TRUE(same_canonical_path(root / "a.md", root / "link.md"));
  // Two files that differ only in letter case are two notes here.
  EXPECT_FALSE(same_canonical_path(root / "a.md", root / "A.md"));
  // With one side missing, the texts decide without regard to case.
  EXPECT_TRUE(same_canonical_path(root / "Folder", root / "FOLDER"));
}

TEST(SameCanonicalPath, MissingPathsCompareTextsIgnoringCase) {
  // With neither path present, case folding covers non-ASCII letters and a backslash counts as a
  // separator.
  EXPECT_TRUE(same_canonical_path("/no/such/Ä/Straße.md", "/no/such/ä/straße.md"));
  EXPECT_TRUE(same_canonical_path("/no/such/a\\b.md", "/no/such/A/B.md"));
  EXPECT_FALSE(same_canonical_path("/no/such/a.md", "/no/such/b.md"));
}

TEST(StripVerbatimPrefix, DisplayForms) {
  // The UNC verbatim form becomes a double-backslash server path and the drive form loses its
  // prefix. Other text, and a prefix too short to strip, come back unchanged.
  EXPECT_EQ(strip_verbatim_prefix("\\\\?\\UNC\\server\\share\\folder"), "\\\\server\\share\\folder");
  EXPECT_EQ(strip_verbatim_prefix("\\\\?\\C:\\Users\\me"), "C:\\Users\\me");
  EXPECT_EQ(strip_verbatim_prefix("/home/me/Harrowmere"), "/home/me/Harrowmere");
  EXPECT_EQ(strip_verbatim_prefix("\\\\?"), "\\\\?");
}

// With neither folder present the current name is returned and nothing is created. The legacy
// folder wins only while the current one is absent.
TEST(HiddenAppFolder, PrefersCurrentThenLegacyAndCreatesNothing) {
  TempDir root;
  EXPECT_EQ(hidden_app_folder(root.path()), root / ".harrowmere");
  EXPECT_TRUE(test::names_in(root.path()).empty());
  stdfs::create_directory(root / ".vexo-daily");
  EXPECT_EQ(hidden_app_folder(root.path()), root / ".vexo-daily");
  stdfs::create_directory(root / ".harrowmere");
  EXPECT_EQ(hidden_app_folder(root.path()), root / ".harrowmere");
}

TEST(HiddenAppFolder, AFileNamedLikeTheFolderDoesNotCount) {
  TempDir root;
  // A regular file bearing the current name is ignored, so the legacy folder is chosen.
  test::write_bytes(root / ".harrowmere", "not a folder");
  stdfs::create_directory(root / ".vexo-daily");
  EXPECT_EQ(hidden_app_folder(root.path()), root / ".vexo-daily");
}

TEST(NoteNames, HiddenComponentsAndExtensions) {
  // A component counts as hidden when it starts with "." and is not "." or "..".
  EXPECT_TRUE(has_hidden_component(std::string_view("a/.git/b.md")));
  EXPECT_TRUE(has_hidden_component(std::string_view("a\\.x")));
  EXPECT_FALSE(has_hidden_component(std::string_view("./a/../b.md")));
  // Only a real extension after a stem counts, so "..md" qualifies while ".md", a bare dot-name,
  // does not. The match ignores case, and a non-UTF-8 extension fails.
  EXPECT_TRUE(is_supported_note_extension("/r/..md"));
  EXPECT_FALSE(is_supported_note_extension("/r/.md"));
  EXPECT_TRUE(is_supported_note_extension("/r/x.TxT"));
  EXPECT_FALSE(is_supported_note_extension(stdfs::path(std::string("/r/x.m\xFF"))));
}

}  // namespace
}  // namespace hm
