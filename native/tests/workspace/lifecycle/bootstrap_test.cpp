// Start-up through the driver: the first run, the remembered Workspace and its failures, the
// older application's location, and the sandboxed edition. Launches share one hermetic home
// where a test needs to see what the next start finds.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/driver.hpp"
#include "support/fixtures.hpp"
#include "support/store_support.hpp"

namespace fs = std::filesystem;
using hm::test::Driver;
using hm::test::DriverOptions;
using hm::test::HermeticHome;
using hm::test::names_in;
using hm::test::path_exists;
using hm::test::read_bytes;
using hm::test::write_bytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Valid settings used to mark a folder as an initialised workspace, under either hidden folder.
const std::string kValidSettings = hm::test::settings_json({.name = "Mine", .created_at = "1700000000"});
// The fixed start of every config-error message about the location file. For unreadable content, a
// further sentence naming the preserved copy is appended.
constexpr const char* kConfigError =
    "Harrowmere could not read its saved Workspace location. Choose the Workspace again; no Workspace data was "
    "changed.";

// The location file sits in the application's folder under the home's config directory, and the
// default workspace sits under its documents directory.
fs::path config_file(const HermeticHome& h) { return h.config() / "org.harrowmere.app" / "workspace.json"; }
fs::path default_folder(const HermeticHome& h) { return h.documents() / "Harrowmere"; }

void remember(const HermeticHome& h, const std::string& json) { write_bytes(config_file(h), json); }
// Builds version 1 location JSON naming p. The path is quoted so that separators and spaces
// survive as a JSON string.
std::string remembered_json(const fs::path& p) {
  return "{\"version\":1,\"lastWorkspacePath\":" + hm::test::quoted(p.string()) + "}";
}

// Each call builds a fresh Driver on the same home, so repeated calls act as separate starts that
// share files. The command itself must succeed even when the state it reports is an error.
hm::json::Value bootstrap(const HermeticHome& h, DriverOptions options = {}) {
  Driver d(h, std::move(options));
  auto r = d.call("bootstrap_workspace");
  EXPECT_TRUE(r.is_ok) << r.err;
  return r.json();
}

// Returns the string at key, or <null> for a JSON null and <?> for a missing or non-string member,
// so one EXPECT_EQ covers all three. For example, the message of a ready start reads "<null>".
std::string text(const hm::json::Value& v, const char* key) {
  const auto* m = v.find(key);
  return m && m->is_string() ? m->as_string() : "<" + std::string(m && m->is_null() ? "null" : "?") + ">";
}

// A first start creates the default folder with its hidden folder and four content folders, and
// records the path. Writing a note before the second start shows that the folder is reopened, not
// re-created.
TEST(FirstRun, CreatesAndRemembersTheDefaultWorkspace) {
  HermeticHome h;
  auto s = bootstrap(h);
  EXPECT_EQ(text(s, "state"), "ready");
  EXPECT_EQ(text(s, "path"), default_folder(h).string());
  EXPECT_EQ(text(s, "message"), "<null>");
  EXPECT_TRUE(s.find("isDefault")->as_bool());
  EXPECT_THAT(names_in(default_folder(h)), ElementsAre(".harrowmere", "Areas", "Daily", "Notes", "Templates"));
  EXPECT_THAT(read_bytes(config_file(h)), HasSubstr(default_folder(h).string()));

  // The next start opens the remembered Workspace.
  write_bytes(default_folder(h) / "Notes/kept.md", "x");
  auto again = bootstrap(h);
  EXPECT_EQ(text(again, "state"), "ready");
  EXPECT_THAT(names_in(default_folder(h) / "Notes"), ElementsAre("kept.md"));
}

// If the older application's default folder holds valid settings under its own hidden folder and
// the new default is absent, that folder is used and still counts as the default. No new default
// is created.
TEST(FirstRun, PrefersAnInitialisedOlderDefaultWhenTheNewOneIsAbsent) {
  HermeticHome h;
  const fs::path older = h.documents() / "Vexo Daily";
  write_bytes(older / ".vexo-daily/settings.json", kValidSettings);
  auto s = bootstrap(h);
  EXPECT_EQ(text(s, "state"), "ready");
  EXPECT_EQ(text(s, "path"), older.string());
  EXPECT_TRUE(s.find("isDefault")->as_bool());
  EXPECT_FALSE(path_exists(default_folder(h)));
}

// Three defaults that cannot simply be opened. Each reports a state and a message, but must change
// nothing in the default folder and write no location file.
TEST(FirstRun, AnswersWithoutActivatingWhenTheDefaultCannotSimplyBeUsed) {
  struct Case {
    std::string name;
    std::function<void(const HermeticHome&)> setup;
    std::vector<std::pair<std::string, std::string>> env;
    std::string state, path, message;
  };
  const std::vector<Case> cases = {
      {"non-empty default",
       [](const HermeticHome& h) { write_bytes(default_folder(h) / "mine.txt", "x"); },
       {},
       "needs-confirmation",
       "default",
       "Documents/Harrowmere already exists and is not initialized. Confirm before Harrowmere adds its hidden "
       ".harrowmere folder."},
      {"development repository as default",
       [](const HermeticHome& h) {
         // A .git directory plus a build manifest is what marks the folder as a development
         // repository here.
         write_bytes(default_folder(h) / ".git/HEAD", "x");
         write_bytes(default_folder(h) / "Cargo.toml", "x");
       },
       {},
       "missing",
       "default",
       "A development repository occupies the default Workspace folder, so it cannot also be initialized as user "
       "storage. Choose a separate QA Workspace."},
      {"sandboxed, even with an initialised default",
       [](const HermeticHome& h) { write_bytes(default_folder(h) / ".harrowmere/settings.json", kValidSettings); },
       {{"APP_SANDBOX_CONTAINER_ID", "box"}},
       "missing",
       "<null>",
       "Choose or create a folder for your notes. Harrowmere keeps them there as ordinary Markdown files; an "
       "existing folder of Markdown notes can be used as it is."},
  };
  for (const auto& c : cases) {
    // A fresh home for each case keeps one case's files from leaking into the next.
    HermeticHome h;
    c.setup(h);
    const auto before = names_in(default_folder(h));
    // The options carry the case's extra environment. Whether the sandbox variable is present
    // decides the sandboxed flag checked below.
    auto s = bootstrap(h, DriverOptions{c.env});
    EXPECT_EQ(text(s, "state"), c.state) << c.name;
    // The path is either the default folder or, for the sandboxed start, <null>, because no
    // default is offered there.
    EXPECT_EQ(text(s, "path"), c.path == "default" ? default_folder(h).string() : c.path) << c.name;
    EXPECT_EQ(text(s, "message"), c.message) << c.name;
    EXPECT_EQ(s.find("sandboxed")->as_bool(), !c.env.empty()) << c.name;
    EXPECT_EQ(names_in(default_folder(h)), before) << c.name;
    EXPECT_FALSE(path_exists(config_file(h))) << c.name;
  }
}

// A remembered folder that is deleted, a plain file, uninitialised or a development repository is
// reported under its own path. It is never swapped for the default, which stays uncreated.
TEST(Remembered, UnusableFoldersAreReportedNotReplacedByTheDefault) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> setup;  // given the remembered folder
    bool sandboxed;
    std::string state, message;
  };
  const std::vector<Case> cases = {
      {"deleted", [](const fs::path&) {}, false, "missing",
       "The remembered Workspace is missing or unavailable. Choose it again or return to the default Workspace."},
      {"deleted, sandboxed", [](const fs::path&) {}, true, "missing",
       "The remembered Workspace is missing, moved, or no longer accessible. Choose it again with Choose Workspace."},
      {"a file", [](const fs::path& p) { write_bytes(p, "x"); }, false, "missing",
       "The remembered Workspace is missing or unavailable. Choose it again or return to the default Workspace."},
      {"not initialised", [](const fs::path& p) { write_bytes(p / "a.md", "x"); }, false, "needs-confirmation",
       "The remembered folder is not an initialized Harrowmere Workspace."},
      {"development repository",
       [](const fs::path& p) {
         write_bytes(p / ".harrowmere/settings.json", kValidSettings);
         write_bytes(p / ".git/HEAD", "x");
         write_bytes(p / "go.mod", "x");
       },
       false, "missing",
       "The remembered Workspace contains the running Harrowmere application or development repository. Choose a "
       "separate Workspace folder."},
  };
  for (const auto& c : cases) {
    HermeticHome h;
    const fs::path folder = h.scratch() / "remembered";
    c.setup(folder);
    remember(h, remembered_json(folder));
    DriverOptions options;
    // The variable is set to an empty string, so its presence alone has to switch to the sandboxed
    // message.
    if (c.sandboxed) options.env.emplace_back("APP_SANDBOX_CONTAINER_ID", "");
    auto s = bootstrap(h, options);
    EXPECT_EQ(text(s, "state"), c.state) << c.name;
    EXPECT_EQ(text(s, "path"), folder.string()) << c.name;
    EXPECT_EQ(text(s, "message"), c.message) << c.name;
    EXPECT_FALSE(path_exists(default_folder(h))) << c.name;
    // No board file may appear in the remembered folder, and no default is created.
    EXPECT_FALSE(path_exists(folder / ".harrowmere/board.json")) << c.name;
  }
}

// Content that cannot be accepted (not JSON, an unknown version, another format's older form, a
// relative path) is renamed beside the location file with a workspace.json.corrupt- prefix. The
// reply names the copy, and the next start behaves as a first run.
TEST(Remembered, UnreadableFileIsPreservedUnderTheNamedPathAndTheNextStartIsAFirstRun) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not JSON", "this is not json"},
      {"version 2", "{\"version\":2,\"lastWorkspacePath\":\"/somewhere\"}"},
      {"older form, other format", "{\"format\":\"other\",\"schemaVersion\":1,\"workspacePath\":\"/somewhere\"}"},
      {"relative path", "{\"version\":1,\"lastWorkspacePath\":\"relative/folder\"}"},
  };
  for (const auto& [name, content] : cases) {
    HermeticHome h;
    remember(h, content);
    auto s = bootstrap(h);
    EXPECT_EQ(text(s, "state"), "config-error") << name;
    EXPECT_EQ(text(s, "path"), "<null>") << name;
    const std::string message = text(s, "message");
    const std::string sentence = " The unreadable file was preserved as ";
    ASSERT_THAT(message, StartsWith(std::string(kConfigError) + sentence)) << name;
    ASSERT_TRUE(message.ends_with(".")) << name;
    // The preserved path lies between the fixed prefix plus sentence and the final full stop. So
    // it starts at their combined length and runs for the total length, minus that, minus one.
    const fs::path preserved =
        message.substr(std::string(kConfigError).size() + sentence.size(),
                       message.size() - std::string(kConfigError).size() - sentence.size() - 1);
    EXPECT_EQ(preserved.parent_path(), config_file(h).parent_path()) << name;
    EXPECT_THAT(preserved.filename().string(), StartsWith("workspace.json.corrupt-")) << name;
    EXPECT_EQ(read_bytes(preserved), content) << name;
    EXPECT_FALSE(path_exists(config_file(h))) << name;

    auto next = bootstrap(h);
    EXPECT_EQ(text(next, "state"), "ready") << name;
    EXPECT_EQ(text(next, "path"), default_folder(h).string()) << name;
  }
}

TEST(Remembered, FileThatCannotBeReadStaysWhereItIs) {
  HermeticHome h;
  // A directory at the location file's path fails to read for a reason other than its content. It
  // is reported with only the fixed message and left in place, with nothing renamed beside it.
  fs::create_directories(config_file(h));  // reading a folder fails, but not for its content
  auto s = bootstrap(h);
  EXPECT_EQ(text(s, "state"), "config-error");
  EXPECT_EQ(text(s, "message"), kConfigError);
  EXPECT_TRUE(fs::is_directory(config_file(h)));
  EXPECT_THAT(names_in(config_file(h).parent_path()), ElementsAre("workspace.json"));
  EXPECT_FALSE(path_exists(default_folder(h)));
}

// The Workspace stays closed, but start-up says which file stops it, under either hidden folder,
// rather than failing into the first-run screen; once the file is mended it opens as before.
TEST(Remembered, UnreadableBoardFileIsNamedAndKeepsTheWorkspaceClosed) {
  // Both the current and the older hidden folder are checked. The board file is cut off mid-value
  // so that the parser error names a position.
  for (const std::string hidden : {".harrowmere", ".vexo-daily"}) {
    HermeticHome h;
    const fs::path ws = h.scratch() / "Journal";
    write_bytes(ws / hidden / "settings.json", kValidSettings);
    write_bytes(ws / hidden / "board.json", "{\n  \"format\": ");
    write_bytes(ws / "Plan.md", "words");
    remember(h, remembered_json(ws));
    // Kept to show that the location file is not rewritten while the workspace stays closed.
    const std::string remembered = read_bytes(config_file(h));

    auto s = bootstrap(h);
    EXPECT_EQ(text(s, "state"), "config-error") << hidden;
    EXPECT_EQ(text(s, "path"), ws.string()) << hidden;
    EXPECT_EQ(text(s, "message"), "The Board file " + hidden +
                                      "/board.json cannot be read: EOF while parsing a value at line 2 column 12. The "
                                      "Workspace " + ws.string() +
                                      " stays closed until that file is mended or removed; its notes are untouched.")
        << hidden;
    EXPECT_EQ(read_bytes(ws / hidden / "board.json"), "{\n  \"format\": ") << hidden;
    EXPECT_EQ(read_bytes(config_file(h)), remembered) << hidden;
    EXPECT_THAT(names_in(ws), ElementsAre(hidden, "Plan.md")) << hidden;

    // Removing the board file is enough for the next start to open the workspace, so an absent
    // board file is not an error.
    fs::remove(ws / hidden / "board.json");
    auto mended = bootstrap(h);
    EXPECT_EQ(text(mended, "state"), "ready") << hidden;
  }
}

// The older application's location, in its own format and config folder, is read on first start
// and copied into the new location file in version 1 form. The older file is left byte for byte
// unchanged.
TEST(Remembered, OlderApplicationsLocationIsTakenOverOnceAndLeftUntouched) {
  HermeticHome h;
  const fs::path ws = h.scratch() / "old workspace";
  write_bytes(ws / ".vexo-daily/settings.json", kValidSettings);
  const fs::path older_file = h.config() / "com.vexodaily.app" / "workspace.json";
  const std::string older = "{\"format\":\"vexo-daily-app-config\",\"schemaVersion\":1,\"workspacePath\":" +
                            hm::test::quoted(ws.string()) + "}";
  write_bytes(older_file, older);

  auto s = bootstrap(h);
  EXPECT_EQ(text(s, "state"), "ready");
  EXPECT_EQ(text(s, "path"), ws.string());
  EXPECT_EQ(read_bytes(older_file), older);
  // The new file is written pretty-printed with two-space indentation and a trailing newline.
  EXPECT_EQ(read_bytes(config_file(h)),
            "{\n  \"version\": 1,\n  \"lastWorkspacePath\": " + hm::test::quoted(ws.string()) + "\n}\n");
  EXPECT_FALSE(path_exists(default_folder(h)));
}

// An older location that points at a folder without settings is not taken over. The default is
// used instead, and the plain folder stays empty.
TEST(Remembered, OlderLocationThatIsNotAWorkspaceIsIgnored) {
  HermeticHome h;
  fs::create_directories(h.scratch() / "plain");
  write_bytes(h.config() / "com.vexodaily.app" / "workspace.json",
              remembered_json(h.scratch() / "plain"));
  auto s = bootstrap(h);
  EXPECT_EQ(text(s, "path"), default_folder(h).string());
  EXPECT_THAT(names_in(h.scratch() / "plain"), IsEmpty());
}

}  // namespace
