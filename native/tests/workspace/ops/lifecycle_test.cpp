// Choosing a Workspace through the driver: activation, inspection, return to default, and
// what initialisation creates, keeps and sweeps.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "support/driver.hpp"
#include "support/fixtures.hpp"
#include "support/store_support.hpp"

namespace fs = std::filesystem;
using hm::test::Driver;
using hm::test::DriverOptions;
using hm::test::names_in;
using hm::test::path_exists;
using hm::test::quoted;
using hm::test::read_bytes;
using hm::test::write_bytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// A settings record that activation accepts. Several tests compare it byte for byte after
// activation to show it was not rewritten.
const std::string kValidSettings =
    hm::test::settings_json({.name = "Mine", .theme = "light", .created_at = "1700000000"});

// The part before "|" is the error code, and the rest is the text shown.
constexpr const char* kOverlaps =
    "WORKSPACE_OVERLAPS_APPLICATION|The selected Workspace contains the running Harrowmere application or "
    "development repository. Choose a separate folder so application files can never be mistaken for notes.";

// Builds the JSON argument by hand: the path is quoted and allowNonEmpty is a literal true or
// false. The default of false makes a non-empty folder ask for confirmation.
hm::test::Reply activate(Driver& d, const fs::path& path, bool allow_non_empty = false) {
  return d.call("activate_workspace", "{\"path\":" + quoted(path.string()) +
                                          ",\"allowNonEmpty\":" + (allow_non_empty ? "true" : "false") + "}");
}

hm::test::Reply inspect(Driver& d, const std::string& path) {
  return d.call("inspect_workspace_candidate", "{\"path\":" + quoted(path) + "}");
}

// Pulls lastWorkspacePath out of the remembered workspace.json without parsing it. The offset 22
// is the length of the searched text, with its quotes, colon and space. The value runs to the next
// quote. When the key is missing the whole file is returned, so a failed comparison shows what was
// written.
std::string remembered_path(const Driver& d) {
  auto text = read_bytes(d.folders().config() / "org.harrowmere.app" / "workspace.json");
  auto at = text.find("\"lastWorkspacePath\": \"");
  if (at == std::string::npos) return text;
  at += 22;
  return text.substr(at, text.find('"', at) - at);
}

// Looks only at the folder's direct children, by name prefix.
bool has_probe_file(const fs::path& folder) {
  for (const auto& name : names_in(folder)) {
    if (name.starts_with(".harrowmere-write-test-")) return true;
  }
  return false;
}

TEST(Activation, NewOrEmptyFolderGetsStarterFoldersHiddenRecordsAndIsRemembered) {
  // The first pass lets activation create the folder, and the second gives it an existing empty
  // folder. Both must end alike.
  for (bool create_first : {false, true}) {
    Driver d;
    const fs::path folder = d.folders().scratch() / "My Notes";
    if (create_first) fs::create_directories(folder);
    auto r = activate(d, folder);
    ASSERT_TRUE(r.is_ok) << r.err;
    // The reply and the remembered path both use the canonical form. The folder name holds a space
    // to exercise quoting.
    const auto canonical = fs::canonical(folder);
    EXPECT_EQ(r.json().find("state")->as_string(), "ready");
    EXPECT_EQ(r.json().find("path")->as_string(), canonical.string());
    EXPECT_EQ(r.json().find("isDefault")->as_bool(), false);
    // Entries come back in byte order, so ".harrowmere" sorts before the starter folders.
    EXPECT_THAT(names_in(folder), ElementsAre(".harrowmere", "Areas", "Daily", "Notes", "Templates"));
    EXPECT_THAT(names_in(folder / ".harrowmere"),
                ElementsAre("board.json", "cache", "migration.json", "recovery", "settings.json"));
    EXPECT_THAT(read_bytes(folder / ".harrowmere/settings.json"), HasSubstr("\"workspaceName\": \"Harrowmere Workspace\""));
    EXPECT_EQ(remembered_path(d), canonical.string());
    EXPECT_EQ(d.call("list_workspace_directories").ok, R"(["Areas","Daily","Notes","Templates"])");
  }
}

// A folder holding a note and a dotted app folder counts as non-empty.
TEST(Activation, NonEmptyFolderAsksFirstAndThenOnlyAddsTheHiddenFolder) {
  Driver d;
  const fs::path vault = d.folders().scratch() / "vault";
  write_bytes(vault / "idea.md", "keep me");
  write_bytes(vault / ".notes-app/app.json", "{}");

  // The trailing slash is echoed back as given in "path". The reply also carries the default
  // location, Documents/Harrowmere, and the edition flags.
  auto asked = activate(d, vault.string() + "/");
  ASSERT_TRUE(asked.is_ok) << asked.err;
  EXPECT_EQ(asked.ok, "{\"state\":\"needs-confirmation\",\"path\":" + quoted(vault.string() + "/") +
                          ",\"defaultPath\":" + quoted((d.folders().documents() / "Harrowmere").string()) +
                          ",\"isDefault\":false,\"message\":\"This folder is not empty. Confirm before Harrowmere adds "
                          "its hidden .harrowmere folder; existing files are not changed.\",\"sandboxed\":false,"
                          "\"mobile\":false}");
  // Reached through a folder that does not exist yet, it is still the same non-empty folder.
  auto around = activate(d, vault / "not-yet/..");
  EXPECT_EQ(around.json().find("state")->as_string(), "needs-confirmation") << around.ok << around.err;
  EXPECT_EQ(around.json().find("path")->as_string(), (vault / "not-yet/..").string());
  EXPECT_THAT(names_in(vault), ElementsAre(".notes-app", "idea.md"));
  // Before confirmation nothing is remembered (no config folder) and no Workspace is active.
  EXPECT_FALSE(path_exists(d.folders().config() / "org.harrowmere.app"));
  EXPECT_EQ(d.call("list_workspace_files").err, "No Workspace is active.");

  auto confirmed = activate(d, vault, true);
  ASSERT_TRUE(confirmed.is_ok) << confirmed.err;
  EXPECT_EQ(confirmed.json().find("state")->as_string(), "ready");
  EXPECT_THAT(names_in(vault), ElementsAre(".harrowmere", ".notes-app", "idea.md"));
  EXPECT_EQ(read_bytes(vault / "idea.md"), "keep me");
  // The write probe used to prove the folder writable is removed afterwards.
  EXPECT_FALSE(has_probe_file(vault));
}

// An existing valid record is kept as written. Board and migration records are added, but no
// starter folders, since the root holds only .harrowmere and Plans.
TEST(Activation, InitialisedWorkspaceIsReusedAsItIs) {
  Driver d;
  const fs::path ws = d.folders().scratch() / "ws";
  write_bytes(ws / ".harrowmere/settings.json", kValidSettings);
  write_bytes(ws / "Plans/a.md", "x");
  auto r = activate(d, ws);
  ASSERT_TRUE(r.is_ok) << r.err;
  EXPECT_EQ(r.json().find("state")->as_string(), "ready");
  EXPECT_EQ(read_bytes(ws / ".harrowmere/settings.json"), kValidSettings);
  EXPECT_THAT(names_in(ws), ElementsAre(".harrowmere", "Plans"));
  EXPECT_TRUE(path_exists(ws / ".harrowmere/board.json"));
  EXPECT_TRUE(path_exists(ws / ".harrowmere/migration.json"));
}

TEST(Activation, InvalidRecordStopsInitialisationAndNothingElseIsWritten) {
  Driver d;
  const fs::path ws = d.folders().scratch() / "ws";
  // A record whose theme is "Dark" is refused; nothing is written beside it and no Workspace
  // becomes active.
  const std::string bad = hm::test::settings_json({.name = "x", .theme = "Dark"});
  write_bytes(ws / ".harrowmere/settings.json", bad);
  auto r = activate(d, ws, true);
  EXPECT_EQ(r.err, "Workspace settings are invalid.");
  EXPECT_EQ(read_bytes(ws / ".harrowmere/settings.json"), bad);
  EXPECT_FALSE(path_exists(ws / ".harrowmere/board.json"));
  EXPECT_FALSE(path_exists(ws / ".harrowmere/migration.json"));
  EXPECT_EQ(d.call("list_workspace_files").err, "No Workspace is active.");
}

// When the .vexo-daily hidden folder holds the record, it is filled like .harrowmere would be, and
// no .harrowmere is made.
TEST(Activation, OlderHiddenFolderKeepsBeingUsed) {
  Driver d;
  const fs::path ws = d.folders().scratch() / "ws";
  write_bytes(ws / ".vexo-daily/settings.json", kValidSettings);
  ASSERT_TRUE(activate(d, ws).is_ok);
  EXPECT_FALSE(path_exists(ws / ".harrowmere"));
  EXPECT_THAT(names_in(ws / ".vexo-daily"),
              ElementsAre("board.json", "cache", "migration.json", "recovery", "settings.json"));
}

// Folders built to trip each check: a plain file, a folder with .git and go.mod, and a folder with
// package.json, native and src. The folder of HM_INVOKE_PATH and its parent are added too.
TEST(Activation, RefusesUnsuitableFoldersBeforeWritingAnything) {
  Driver d;
  const fs::path scratch = d.folders().scratch();
  write_bytes(scratch / "file.md", "x");
  write_bytes(scratch / "repo/.git/HEAD", "ref");
  write_bytes(scratch / "repo/go.mod", "module x");
  write_bytes(scratch / "web/package.json", "{}");
  fs::create_directories(scratch / "web/native");
  fs::create_directories(scratch / "web/src");
  const fs::path program_folder = fs::path(HM_INVOKE_PATH).parent_path();

  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"relative/folder", "Workspace path must be absolute."},
      {(scratch / "file.md").string(), "Workspace path is not a folder."},
      {(scratch / "file.md/below/new").string(), "Workspace path is not a folder."},
      {(scratch / "repo").string(), kOverlaps},
      {(scratch / "repo/not-yet/..").string(), kOverlaps},
      {(scratch / "web").string(), kOverlaps},
      {program_folder.string(), kOverlaps},
      {program_folder.parent_path().string(), kOverlaps},
  };
  for (const auto& c : cases) {
    // allowNonEmpty is true so that only the suitability checks can refuse.
    auto r = activate(d, c.path, true);
    EXPECT_EQ(r.err, c.error) << c.path;
  }
  // No hidden folder, no not-yet folder and no remembered path were made anywhere.
  EXPECT_FALSE(path_exists(scratch / "repo/.harrowmere"));
  EXPECT_FALSE(path_exists(scratch / "repo/not-yet"));
  EXPECT_FALSE(path_exists(scratch / "web/.harrowmere"));
  EXPECT_FALSE(path_exists(program_folder / ".harrowmere"));
  EXPECT_FALSE(path_exists(d.folders().config() / "org.harrowmere.app"));
}

TEST(Activation, FolderThatCannotBeWrittenIsRefusedAndLeftAlone) {
  // The probe's write is the first write the driver makes.
  Driver d(DriverOptions{{{"HARROWMERE_FAULT", "write:1:EACCES"}}});
  const fs::path folder = d.folders().scratch() / "locked";
  write_bytes(folder / "a.md", "x");
  auto r = activate(d, folder, true);
  // The refusal joins its own sentence to the system's text for EACCES, os error 13.
  EXPECT_EQ(r.err, "The selected Workspace is not writable. No Workspace was activated: Permission denied (os error 13)");
  EXPECT_THAT(names_in(folder), ElementsAre("a.md"));
}

// A program ended while it proved the folder writable leaves its probe file at the root (here
// its delete fails, as a kill would leave it). The next start removes it, and so does the next
// activation; nothing else of a like name is touched.
TEST(Activation, WriteProbesLeftByAnEndedProgramAreRemovedAtTheNextStart) {
  // Drivers made from one home share its config, so the later ones find the Workspace that the
  // first remembered.
  hm::test::HermeticHome home;
  const fs::path ws = home.scratch() / "ws";
  {
    // Activating a new folder probes it once, after initialisation; its delete is the first.
    Driver ended(home, DriverOptions{{{"HARROWMERE_FAULT", "remove:1:EIO"}}});
    ASSERT_TRUE(activate(ended, ws).is_ok);
  }
  ASSERT_TRUE(has_probe_file(ws));
  // What else bears the name stays: another file's content, a folder, a link, a name that only
  // starts alike, and a probe's name below the root.
  write_bytes(ws / ".harrowmere-write-test-1-2-3x", "write-test");
  write_bytes(ws / ".harrowmere-write-test-notes", "");
  write_bytes(ws / ".harrowmere-write-test-4-5-6", "my own words");
  fs::create_directory(ws / ".harrowmere-write-test-7-8-9");
  write_bytes(ws / "Notes/.harrowmere-write-test-1-1-1", "write-test");
  write_bytes(home.scratch() / "target", "write-test");
  fs::create_symlink(home.scratch() / "target", ws / ".harrowmere-write-test-2-2-2");
  // Listed in byte order to match what names_in returns. The one real probe is absent, so it must
  // be the only name removed.
  const std::vector<std::string> kept = {".harrowmere-write-test-1-2-3x", ".harrowmere-write-test-2-2-2",
                                         ".harrowmere-write-test-4-5-6", ".harrowmere-write-test-7-8-9",
                                         ".harrowmere-write-test-notes"};

  {
    Driver next(home);
    // bootstrap_workspace opens the remembered Workspace, and that start is what sweeps the probe.
    ASSERT_EQ(next.call("bootstrap_workspace").json().find("state")->as_string(), "ready");
  }
  std::vector<std::string> probes;
  for (const auto& name : names_in(ws))
    if (name.starts_with(".harrowmere-write-test-")) probes.push_back(name);
  EXPECT_EQ(probes, kept);
  EXPECT_TRUE(path_exists(ws / "Notes/.harrowmere-write-test-1-1-1"));
  // The link was not followed, since its target file still holds "write-test".
  EXPECT_EQ(read_bytes(home.scratch() / "target"), "write-test");

  // One cut short at any byte goes at the next activation too.
  write_bytes(ws / ".harrowmere-write-test-99-1700000000-1", "");
  write_bytes(ws / ".harrowmere-write-test-99-1700000000-2", "write-");
  Driver again(home);
  ASSERT_TRUE(activate(again, ws).is_ok);
  probes.clear();
  for (const auto& name : names_in(ws))
    if (name.starts_with(".harrowmere-write-test-")) probes.push_back(name);
  EXPECT_EQ(probes, kept);
}

TEST(Activation, SwitchingReplacesTheActiveWorkspace) {
  Driver d;
  const fs::path first = d.folders().scratch() / "first";
  const fs::path second = d.folders().scratch() / "second";
  ASSERT_TRUE(activate(d, first).is_ok);
  write_bytes(first / "Notes/one.md", "1");
  ASSERT_TRUE(activate(d, second).is_ok);
  write_bytes(second / "Notes/two.md", "2");
  // The snapshot lists only the second Workspace's note, so the first is no longer active.
  EXPECT_THAT(d.call("load_workspace_snapshot").ok, HasSubstr("\"files\":[\"Notes/two.md\"]"));
  EXPECT_EQ(remembered_path(d), fs::canonical(second).string());
}

TEST(Inspection, ClassifiesFoldersWithoutTouchingThem) {
  Driver d;
  const fs::path s = d.folders().scratch();
  fs::create_directories(s / "empty");
  write_bytes(s / "hidden-only/.git", "x");
  write_bytes(s / "unrelated/a.md", "x");
  write_bytes(s / "workspace/.harrowmere/settings.json", kValidSettings);
  write_bytes(s / "repo-workspace/.harrowmere/settings.json", kValidSettings);
  write_bytes(s / "repo-workspace/.git/HEAD", "x");
  write_bytes(s / "repo-workspace/package.json", "{}");

  struct Case {
    std::string folder, classification;
    bool exists, non_empty, valid, confirm;
  };
  const std::vector<Case> cases = {
      {"missing", "missing-folder", false, false, false, false},
      {"empty", "empty-folder", true, false, false, false},
      {"hidden-only", "non-empty-unrelated", true, true, false, true},
      {"unrelated", "non-empty-unrelated", true, true, false, true},
      {"unrelated/not-yet/..", "non-empty-unrelated", true, true, false, true},
      {"workspace", "valid-workspace", true, true, true, false},
      {"repo-workspace", "development-repository", true, true, true, false},
  };
  for (const auto& c : cases) {
    auto r = inspect(d, (s / c.folder).string());
    ASSERT_TRUE(r.is_ok) << c.folder << ": " << r.err;
    auto v = r.json();
    EXPECT_EQ(v.find("classification")->as_string(), c.classification) << c.folder;
    EXPECT_EQ(v.find("exists")->as_bool(), c.exists) << c.folder;
    EXPECT_EQ(v.find("nonEmpty")->as_bool(), c.non_empty) << c.folder;
    EXPECT_EQ(v.find("validWorkspace")->as_bool(), c.valid) << c.folder;
    EXPECT_EQ(v.find("requiresConfirmation")->as_bool(), c.confirm) << c.folder;
    EXPECT_TRUE(v.find("message")->is_string()) << c.folder;
  }
  EXPECT_EQ(inspect(d, (s / "missing").string()).json().find("message")->as_string(),
            "This folder does not exist yet. Harrowmere can create and initialize it.");
  // Inspection never creates or changes a folder, even a missing one it offers to create.
  EXPECT_FALSE(path_exists(s / "missing"));
  EXPECT_THAT(names_in(s / "empty"), IsEmpty());
  EXPECT_THAT(names_in(s / "unrelated"), ElementsAre("a.md"));

  write_bytes(s / "plain.txt", "x");
  EXPECT_EQ(inspect(d, "Notes").err, "Choose an absolute folder path.");
  EXPECT_EQ(inspect(d, (s / "plain.txt").string()).err, "The selected path is not a folder.");
  // Below a file nothing can be created, however deep.
  EXPECT_EQ(inspect(d, (s / "plain.txt/x").string()).err, "The selected path is not a folder.");
  EXPECT_EQ(inspect(d, (s / "plain.txt/x/y").string()).err, "The selected path is not a folder.");
  // A missing folder nested two levels deep is still just missing, unlike a path below a file.
  EXPECT_EQ(inspect(d, (s / "missing/x/y").string()).json().find("classification")->as_string(), "missing-folder");
}

TEST(ReturnToDefault, ActivatesDocumentsHarrowmereUnlessSandboxed) {
  {
    Driver d;
    auto r = d.call("return_to_default_workspace", R"({"allowNonEmpty":false})");
    ASSERT_TRUE(r.is_ok) << r.err;
    EXPECT_EQ(r.json().find("isDefault")->as_bool(), true);
    EXPECT_EQ(r.json().find("path")->as_string(), (d.folders().documents() / "Harrowmere").string());
  }
  {
    // Setting APP_SANDBOX_CONTAINER_ID makes the driver act as the sandboxed edition, which
    // refuses the default location and does not create it.
    Driver d(DriverOptions{{{"APP_SANDBOX_CONTAINER_ID", "box"}}});
    EXPECT_EQ(d.call("return_to_default_workspace", R"({"allowNonEmpty":true})").err,
              "The App Store version can only use folders you choose. Use Choose Workspace and pick or create a "
              "folder.");
    EXPECT_FALSE(path_exists(d.folders().documents() / "Harrowmere"));
    // Any folder can still be chosen, and every status says which edition this is.
    auto r = activate(d, d.folders().scratch() / "chosen");
    ASSERT_TRUE(r.is_ok) << r.err;
    EXPECT_EQ(r.json().find("sandboxed")->as_bool(), true);
  }
}

TEST(Initialisation, StaleTemporaryFilesAreSweptFromTheWholeWorkspace) {
  Driver d;
  const fs::path ws = d.folders().scratch() / "ws";
  const fs::path outside = d.folders().scratch() / "outside";
  // An unreadable Daily location changes nothing: the sweep does not depend on it.
  write_bytes(ws / ".harrowmere/settings.json",
              std::string(kValidSettings).insert(std::string(kValidSettings).rfind("\n}"),
                                                 ",\n  \"dailyLayout\": \"weekly\""));
  // Temporary files in Daily, beside a note, in the hidden folder and in its ink tree are all
  // swept. Those inside a dotted folder of the visible tree or outside the Workspace stay.
  write_bytes(ws / "Daily/2024/03/.2024-03-05.md.vexo-tmp-7-1700000000-1", "lost words");
  write_bytes(ws / "Notes/.a.md.vexo-tmp-7-1-3", "beside a note");
  write_bytes(ws / ".harrowmere/.settings.json.vexo-tmp-7-1-5", "settings");
  write_bytes(ws / ".harrowmere/ink/Notes/.workspace.json.vexo-tmp-7-1-6", "ink");
  write_bytes(ws / "Notes/.hidden/.x.md.vexo-tmp-7-1-2", "in a hidden folder");
  write_bytes(outside / ".b.md.vexo-tmp-7-1-4", "outside");
  // A loop back to the Daily folder and a way out of the Workspace: neither may be followed.
  fs::create_directory_symlink(ws / "Daily", ws / "Daily/2024/loop");
  fs::create_directory_symlink(outside, ws / "Daily/elsewhere");

  auto r = activate(d, ws);
  ASSERT_TRUE(r.is_ok) << r.err;
  // Recovery names are keyed by the part before ".stale.", since the suffix after it is not
  // pinned.
  std::map<std::string, std::string> swept;
  for (const auto& name : names_in(ws / ".harrowmere/recovery"))
    swept[name.substr(0, name.find(".stale."))] = read_bytes(ws / ".harrowmere/recovery" / name);
  const std::map<std::string, std::string> expected = {
      {".2024-03-05.md.vexo-tmp-7-1700000000-1", "lost words"},
      {".a.md.vexo-tmp-7-1-3", "beside a note"},
      {".settings.json.vexo-tmp-7-1-5", "settings"},
      {".workspace.json.vexo-tmp-7-1-6", "ink"},
  };
  EXPECT_EQ(swept, expected);
  EXPECT_TRUE(path_exists(ws / "Notes/.hidden/.x.md.vexo-tmp-7-1-2"));
  EXPECT_TRUE(path_exists(outside / ".b.md.vexo-tmp-7-1-4"));

  // A second activation moves nothing again, not even through a link into the hidden folder.
  fs::create_directory_symlink(ws / ".harrowmere", ws / "Notes/app");
  Driver again(d.folders());
  ASSERT_TRUE(activate(again, ws).is_ok);
  EXPECT_EQ(names_in(ws / ".harrowmere/recovery").size(), expected.size());
}

// A drawing's prior copy that an earlier build's save could not remove lies beside it, under
// the drawing's name; the next start takes it into the recovery folder.
TEST(Initialisation, PriorDrawingsThatCouldNotBeRemovedAreSwept) {
  hm::test::HermeticHome home;
  const fs::path ws = home.scratch() / "ws";
  write_bytes(ws / ".harrowmere/settings.json", kValidSettings);
  write_bytes(ws / "Notes/a.md", "words");
  // This backup-named note sits in the visible tree and must be left alone.
  write_bytes(ws / "Notes/a.md.backup-1-2-3", "the user's own");
  const fs::path ink = ws / ".harrowmere/ink/Notes";
  {
    Driver d(home);
    ASSERT_TRUE(activate(d, ws).is_ok);
  }
  write_bytes(ink / "a.md.ink.json", R"({"v":2})");
  write_bytes(ink / "a.md.ink.json.backup-4-5-6", R"({"v":1})");
  const auto left = names_in(ink);
  // names_in returns byte order, so left[0] is the drawing and left[1], the longer name with the
  // same prefix, is its prior copy.
  ASSERT_EQ(left.size(), 2u);

  Driver d(home);
  auto r = d.call("bootstrap_workspace");
  ASSERT_TRUE(r.is_ok) << r.err;
  // A null message means the sweep had nothing it failed to move.
  EXPECT_TRUE(r.json().find("message")->is_null());
  EXPECT_EQ(names_in(ink), std::vector<std::string>{"a.md.ink.json"});
  EXPECT_EQ(read_bytes(ink / "a.md.ink.json"), R"({"v":2})");
  const auto kept = names_in(ws / ".harrowmere/recovery");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].starts_with(left[1] + ".stale.")) << kept[0];
  EXPECT_EQ(read_bytes(ws / ".harrowmere/recovery" / kept[0]), R"({"v":1})");
  // A note of that form in the visible tree is the user's, and stays.
  EXPECT_EQ(read_bytes(ws / "Notes/a.md.backup-1-2-3"), "the user's own");
}

// A leftover temporary file that cannot be moved (its folder is read-only) never keeps the
// Workspace from opening: it stays, and the start-up status names it, at activation and at the
// next start alike. The fault seam stands in for the folder's rights, since the tests run as root.
TEST(Initialisation, ATemporaryFileThatCannotBeMovedIsLeftAndNamed) {
  hm::test::HermeticHome home;
  const fs::path ws = home.scratch() / "ws";
  write_bytes(ws / ".harrowmere/settings.json", kValidSettings);
  write_bytes(ws / "Notes/ro/.a.md.vexo-tmp-7-1-3", "stuck");
  write_bytes(ws / "Notes/.b.md.vexo-tmp-7-1-4", "movable");
  // Read-only rights on ro. The fault spec fails renames of the .a.md temporary file's path with
  // EACCES.
  fs::permissions(ws / "Notes/ro", fs::perms::owner_read | fs::perms::owner_exec);
  const DriverOptions stuck{{{"HARROWMERE_FAULT", "rename:1+:EACCES:/.a.md.vexo-tmp-7-1-3"}}};
  const std::string warning =
      "These temporary files from an interrupted save could not be moved into the recovery folder and were left "
      "where they are: Notes/ro/.a.md.vexo-tmp-7-1-3.";
  {
    Driver d(home, stuck);
    auto r = activate(d, ws);
    ASSERT_TRUE(r.is_ok) << r.err;
    EXPECT_EQ(r.json().find("state")->as_string(), "ready");
    // Activation still ends ready. The message names the stuck file by its path inside the
    // Workspace.
    EXPECT_EQ(r.json().find("message")->as_string(), warning);
  }
  {
    Driver d(home, stuck);
    auto r = d.call("bootstrap_workspace");
    ASSERT_TRUE(r.is_ok) << r.err;
    EXPECT_EQ(r.json().find("state")->as_string(), "ready");
    EXPECT_EQ(r.json().find("message")->as_string(), warning);
    EXPECT_TRUE(d.call("list_workspace_files").is_ok);
  }
  // Full rights are given back so the stuck file can be read and, at the last start, moved.
  fs::permissions(ws / "Notes/ro", fs::perms::owner_all);
  EXPECT_EQ(read_bytes(ws / "Notes/ro/.a.md.vexo-tmp-7-1-3"), "stuck");
  // The movable file beside it was swept at the first activation.
  EXPECT_FALSE(path_exists(ws / "Notes/.b.md.vexo-tmp-7-1-4"));
  // Once it can be moved, it is, and the status says nothing more.
  Driver d(home);
  auto r = d.call("bootstrap_workspace");
  ASSERT_TRUE(r.is_ok) << r.err;
  EXPECT_TRUE(r.json().find("message")->is_null());
  EXPECT_FALSE(path_exists(ws / "Notes/ro/.a.md.vexo-tmp-7-1-3"));
}

// A crash between the two renames of a case-only rename leaves the entry under a hidden name;
// the next start-up or activation lists it again.
TEST(Initialisation, EntriesStrandedByACaseOnlyRenameComeBack) {
  Driver d;
  const fs::path ws = d.folders().scratch() / "ws";
  write_bytes(ws / ".harrowmere/settings.json", kValidSettings);
  // A stranded name is ".harrowmere-rename-", a digit group, a dot and the entry's original name.
  // Restoring strips the prefix. When the original name is taken, as with taken.md, " (restored)"
  // goes before the extension.
  write_bytes(ws / "Notes/.harrowmere-rename-7-1700000000-1.plan.md", "the plan");
  write_bytes(ws / "Notes/.harrowmere-rename-7-1700000000-2.taken.md", "second taken");
  write_bytes(ws / "Notes/taken.md", "first taken");
  write_bytes(ws / ".harrowmere-rename-7-1700000000-3.Projects/a.md", "in a folder");
  // With no original name after the digits, the entry cannot go back and moves to recovery under
  // an ".interrupted-rename." suffix.
  write_bytes(ws / "Notes/.harrowmere-rename-7-1700000000-4", "older form, no name");

  auto r = activate(d, ws);
  ASSERT_TRUE(r.is_ok) << r.err;
  EXPECT_EQ(read_bytes(ws / "Notes/plan.md"), "the plan");
  EXPECT_EQ(read_bytes(ws / "Notes/taken.md"), "first taken");
  EXPECT_EQ(read_bytes(ws / "Notes/taken (restored).md"), "second taken");
  EXPECT_EQ(read_bytes(ws / "Projects/a.md"), "in a folder");
  const auto recovered = names_in(ws / ".harrowmere/recovery");
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_THAT(recovered[0], ::testing::StartsWith(".harrowmere-rename-7-1700000000-4.interrupted-rename."));
  for (const auto& name : names_in(ws / "Notes")) EXPECT_FALSE(name.starts_with(".harrowmere-rename-")) << name;

  // The listing finds the restored entries, including the folder and its note.
  auto listed = d.call("list_workspace_files");
  ASSERT_TRUE(listed.is_ok) << listed.err;
  for (const char* note : {"Notes/plan.md", "Notes/taken (restored).md", "Projects/a.md"})
    EXPECT_NE(listed.ok.find(note), std::string::npos) << note;
}

}  // namespace
