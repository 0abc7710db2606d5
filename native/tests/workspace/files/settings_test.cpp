/*
 * Tests reading and updating the workspace settings file, the WorkspaceService commands built on
 * it, and the remembered window mode. Each SettingsFile test gets a fresh temporary root with the
 * settings file under the hidden folder. The tests write raw bytes there, call
 * read_workspace_settings or update_workspace_settings, and compare the parsed fields or the exact
 * bytes that result. The service tests drive WorkspaceService through FakeApp, which records what
 * it is asked to open and returns a scripted picker answer. RememberedWindowMode points
 * XDG_CONFIG_HOME at a temporary directory for each test and puts it back afterwards, so the
 * window mode file stays out of the real configuration.
 */
#include "workspace/files/settings.hpp"

#include <gtest/gtest.h>

#include "filestore/paths.hpp"
#include "filestore/writers.hpp"
#include "support/fixtures.hpp"
#include "support/store_support.hpp"
#include "workspace/lifecycle/remembered.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

// Complete settings with name, creation time and both Daily fields set, so update tests can check
// that the fields they do not touch survive a rewrite.
const std::string kFull = test::settings_json(
    {.name = "Old", .created_at = "1700000000", .daily_folder = "Journal", .daily_layout = "flat"});

// Builds otherwise valid settings that differ only in theme and schema version, so each invalid
// case below changes one field at a time. Schema version 1 is the accepted value, as
// ReadChecksContent shows.
std::string settings_with(std::string_view theme, int schema = 1) {
  return test::settings_json({.theme = theme, .created_at = "5", .schema_version = schema});
}

class SettingsFile : public ::testing::Test {
 protected:
  // Owns the temporary directory for the test. It is declared before file because file's
  // initialiser reads it.
  TempDir root;
  stdfs::path file = root / ".harrowmere/settings.json";
};

// Reads a valid file first, then rewrites the same path with each invalid content, and finally
// removes it to see the missing-file error.
TEST_F(SettingsFile, ReadChecksContent) {
  test::write_bytes(file, kFull);
  auto read = read_workspace_settings(root.path());
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->workspace_name, "Old");
  EXPECT_EQ(read->daily_folder, "Journal");

  struct Case {
    std::string bytes;
    std::string error;
  };
  // An unknown theme, a wrong-case theme and schema version 2 all produce one generic message. A
  // structurally missing field passes the parser's own message through, with its line and column.
  const std::vector<Case> cases = {
      {settings_with("blue"), "Workspace settings are invalid."},
      {settings_with("Dark"), "Workspace settings are invalid."},
      {settings_with("light", 2), "Workspace settings are invalid."},
      {"{\n  \"format\": \"vexo-daily-workspace\",\n  \"schemaVersion\": 1,\n  \"workspaceName\": \"W\",\n"
       "  \"createdAt\": \"1\"\n}\n",
       "missing field `theme` at line 6 column 1"},
  };
  for (const auto& c : cases) {
    test::write_bytes(file, c.bytes);
    auto bad = read_workspace_settings(root.path());
    // Streaming the bytes into the assertion shows which case failed.
    ASSERT_FALSE(bad) << c.bytes;
    EXPECT_EQ(bad.error().text, c.error);
    // Content problems are classed invalid_data, which keeps them apart from the invalid_input
    // that a bad argument to update gets.
    EXPECT_EQ(bad.error().kind, ErrorKind::invalid_data);
  }
  stdfs::remove(file);
  // A missing file is reported with the operating system's own message, not a settings message.
  EXPECT_EQ(read_workspace_settings(root.path()).error().text, "No such file or directory (os error 2)");
}

TEST_F(SettingsFile, UpdateTrimsNameAndKeepsTheRest) {
  test::write_bytes(file, kFull);
  // Leading and trailing white space, ASCII or Unicode (tab, ideographic space, no-break space,
  // newline), is stripped from the name. The file is then rewritten byte for byte, with the
  // untouched fields kept.
  ASSERT_TRUE(update_workspace_settings(root.path(), " \t\u3000My Notes\u00A0 \n", "light"));
  const std::string written = test::read_bytes(file);
  EXPECT_EQ(written, test::settings_json({.name = "My Notes",
                                         .theme = "light",
                                         .created_at = "1700000000",
                                         .daily_folder = "Journal",
                                         .daily_layout = "flat"}));
  // A name made only of spaces trims to the empty string and is still accepted, not refused.
  ASSERT_TRUE(update_workspace_settings(root.path(), "   ", "dark"));
  EXPECT_EQ(read_workspace_settings(root.path())->workspace_name, "");
  // Updating a readable file keeps no recovery copy. Only unreadable files are preserved, as the
  // next tests show.
  EXPECT_TRUE(test::names_in(root / ".harrowmere/recovery").empty());
}

TEST_F(SettingsFile, InvalidThemeWritesNothing) {
  test::write_bytes(file, kFull);
  // Wrong case, empty and unknown themes are all refused. After the loop the file must still equal
  // kFull, so the theme is checked before anything is written.
  for (const char* theme : {"Dark", "", "blue"}) {
    auto updated = update_workspace_settings(root.path(), "X", theme);
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().text, "Theme is invalid.");
    EXPECT_EQ(updated.error().kind, ErrorKind::invalid_input);
  }
  EXPECT_EQ(test::read_bytes(file), kFull);
}

// Unparseable settings are moved into recovery under a name starting settings.json.replaced. They
// are then replaced by fresh settings whose createdAt is the current time and whose Daily fields
// are absent.
TEST_F(SettingsFile, UnreadableFileIsKeptInRecoveryBeforeItIsReplaced) {
  const std::string broken = "{\"format\": \"vexo-daily-workspace\", oops";
  test::write_bytes(file, broken);
  // Reading the clock before the update gives a lower bound for createdAt, which is parsed as
  // decimal seconds.
  const auto before = std::stoull(unix_seconds_text());
  ASSERT_TRUE(update_workspace_settings(root.path(), "Fresh", "dark"));
  auto fresh = read_workspace_settings(root.path());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->workspace_name, "Fresh");
  EXPECT_GE(std::stoull(fresh->created_at), before);
  EXPECT_FALSE(fresh->daily_folder.has_value());
  EXPECT_FALSE(fresh->daily_layout.has_value());
  const auto kept = test::names_in(root / ".harrowmere/recovery");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].starts_with("settings.json.replaced.")) << kept[0];
  EXPECT_EQ(test::read_bytes(root / ".harrowmere/recovery" / kept[0]), broken);
}

// With no file at all there is nothing to preserve, so the recovery folder gets no entries.
TEST_F(SettingsFile, MissingFileIsCreatedWithoutRecovery) {
  ASSERT_TRUE(update_workspace_settings(root.path(), "New", "light"));
  EXPECT_EQ(read_workspace_settings(root.path())->theme, "light");
  EXPECT_FALSE(test::path_exists(root / ".harrowmere/recovery/settings.json"));
  EXPECT_TRUE(test::names_in(root / ".harrowmere/recovery").empty());
}

TEST_F(SettingsFile, FailedRescueLeavesTheOldFile) {
  test::write_bytes(file, "not json");
  test::FaultGuard guard;
  // The first rename fails with EIO. Moving the unreadable file aside is the step that fails, so
  // the update reports failure and the old bytes stay in place.
  sys::inject_fault(sys::Op::rename, 1, EIO);
  EXPECT_FALSE(update_workspace_settings(root.path(), "X", "dark"));
  EXPECT_EQ(test::read_bytes(file), "not json");
}

// Stands in for the app. pick_folder records the dialog title and returns whatever picked holds.
// open_path records each path and returns open_result, which stays default-constructed unless a
// test sets it. emit drops events.
class FakeApp : public AppHandle {
 public:
  std::optional<std::string> picked;
  std::string picker_title;
  std::vector<std::string> opened;
  Status open_result;
  std::optional<std::string> pick_folder(const std::string& title) override {
    picker_title = title;
    return picked;
  }
  Status open_path(const std::string& path) override {
    opened.push_back(path);
    return open_result;
  }
  void emit(const std::string&, const std::string&) override {}
};

// Before any workspace is active, both commands fail with the same message, and
// open_workspace_folder never reaches the app.
TEST(SettingsCommands, NeedAnActiveWorkspace) {
  WorkspaceService service{WatcherFactory{}};
  FakeApp app;
  EXPECT_EQ(service.save_native_settings("a", "dark").error().text, "No Workspace is active.");
  EXPECT_EQ(service.open_workspace_folder(app).error().text, "No Workspace is active.");
  EXPECT_TRUE(app.opened.empty());
}

TEST(SettingsCommands, SaveWrites) {
  TempDir root;
  WorkspaceService service{WatcherFactory{}};
  FakeApp app;
  ASSERT_TRUE(service.set_active_workspace(root.path(), app));
  stdfs::create_directory(root / ".harrowmere");

  // The service applies the same theme check as update_workspace_settings, and the name is trimmed
  // on the way through.
  auto refused = service.save_native_settings("n", "Dark");
  EXPECT_EQ(refused.error().text, "Theme is invalid.");

  ASSERT_TRUE(service.save_native_settings("  Mine ", "light"));
  auto read = read_workspace_settings(root.path());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->workspace_name, "Mine");

  // The workspace root is handed to the app as a string. A failing Status from the app comes back
  // with its text unchanged.
  ASSERT_TRUE(service.open_workspace_folder(app));
  EXPECT_EQ(app.opened, std::vector<std::string>{root.path().string()});
  app.open_result = fail(ErrorKind::other, "cannot open");
  EXPECT_EQ(service.open_workspace_folder(app).error().text, "cannot open");
}

// Returns nothing when the picker is cancelled. Local paths come back exactly as chosen, with no
// normalising of .. or trailing slashes. URLs are refused. A path holding a byte that is not valid
// UTF-8 comes back with that byte replaced by the sequence shown, rather than being refused.
TEST(SettingsCommands, FolderPickerGivesPathsOnly) {
  FakeApp app;
  EXPECT_FALSE(WorkspaceService::choose_workspace_folder(app).has_value());
  EXPECT_EQ(app.picker_title, "Choose Harrowmere Workspace");
  app.picked = "/home/me/Notes";
  EXPECT_EQ(WorkspaceService::choose_workspace_folder(app), "/home/me/Notes");
  app.picked = "/home/me/../me/Notes/";
  EXPECT_EQ(WorkspaceService::choose_workspace_folder(app), "/home/me/../me/Notes/") << "given exactly as chosen";
  app.picked = "sftp://host/share";
  EXPECT_FALSE(WorkspaceService::choose_workspace_folder(app).has_value());
  app.picked = std::string("/home/b\xFF");
  EXPECT_EQ(WorkspaceService::choose_workspace_folder(app), "/home/b\xEF\xBF\xBD");
}

// The window's first frame takes the mode of the skin the page showed last.
class RememberedWindowMode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value is saved only if one was set, so TearDown can tell whether to restore it or
    // unset it.
    if (const char* before = std::getenv("XDG_CONFIG_HOME")) kept_env = before;
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  }
  void TearDown() override {
    if (kept_env) ::setenv("XDG_CONFIG_HOME", kept_env->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }

  TempDir dir;
  std::optional<std::string> kept_env;
  // Where the window mode is expected to be stored under the redirected config home.
  const stdfs::path file = dir / "config/org.harrowmere.app/window.json";
};

// Only lowercase light or dark is stored, and a refused value leaves the last stored mode in
// place. Broken JSON, an unknown mode and a non-object all read back as no mode.
TEST_F(RememberedWindowMode, KeepsTheLastModeAndIsNoneWhenUnknown) {
  EXPECT_EQ(remembered_window_mode(), std::nullopt);
  ASSERT_TRUE(remember_window_mode("light"));
  EXPECT_EQ(remembered_window_mode(), "light");
  ASSERT_TRUE(remember_window_mode("dark"));
  EXPECT_EQ(remembered_window_mode(), "dark");
  EXPECT_EQ(remember_window_mode("Light").error().text, "Window mode is invalid.");
  EXPECT_EQ(remembered_window_mode(), "dark");
  for (const char* stored : {"{not json", R"({"mode":"purple"})", "[]"}) {
    test::write_bytes(file, stored);
    EXPECT_EQ(remembered_window_mode(), std::nullopt) << stored;
  }
}

// The first frame's background follows the stored mode. The dark background is used both when
// nothing is stored and when the stored mode cannot be used.
TEST_F(RememberedWindowMode, TheFirstFrameIsDarkUnlessLightWasKept) {
  const auto first_frame = [] { return std::string(first_frame_window_mode().background); };
  EXPECT_EQ(first_frame(), "#020617") << "nothing kept";
  ASSERT_TRUE(remember_window_mode("light"));
  EXPECT_EQ(first_frame(), "#f8fafc");
  ASSERT_TRUE(remember_window_mode("dark"));
  EXPECT_EQ(first_frame(), "#020617");
  test::write_bytes(file, R"({"mode":"purple"})");
  EXPECT_EQ(first_frame(), "#020617") << "unreadable";
}

}  // namespace
}  // namespace hm
