/*
 * Exercises the host's download helpers through their public calls: where the downloads folder is
 * found, how an offered file name is reduced to a safe last component and numbered, and how a save
 * picks a free path in that folder. The folder test controls the lookup only through environment
 * variables and a user-dirs file under a temporary home. EnvGuard puts each of those variables
 * back when the test ends. The save tests write real files in a TempDir, so each step sees the
 * files that the earlier saves in the same test left behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/downloads.hpp"
#include "support/store_support.hpp"

namespace {

using hm::test::TempDir;

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  // Each call appends the value found before it. If one name is set several times, the
  // destructor's reverse walk restores the oldest saved value last, so the environment ends as it
  // began.
  void set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    // The old value is copied into an owned string before apply changes the variable, because the
    // pointer from getenv may not survive a later setenv.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    apply(name, value);
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first.c_str(), it->second);
  }

 private:
  // An empty optional stands for an absent variable, so it is removed rather than set to an empty
  // string. The 1 tells setenv to overwrite an existing value.
  static void apply(const char* name, const std::optional<std::string>& value) {
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Precedence as traced here: with no variable and no file the result is HOME/Downloads. A file
// entry using $HOME expands against HOME, an absolute entry is used as written, and a relative
// entry is ignored. An absolute variable wins over the file. A relative variable, with the file's
// entry also relative, falls back to HOME/Downloads.
TEST(DownloadsFolder, FollowsTheEnvironmentThenUserDirsThenHome) {
  TempDir home;
  EnvGuard env;
  env.set("HOME", home.path().string());
  // Pointing the config home into the temporary home makes the user-dirs file written below the
  // one that is read, not the real user's.
  env.set("XDG_CONFIG_HOME", (home / "config").string());
  env.set("XDG_DOWNLOAD_DIR", std::nullopt);
  EXPECT_EQ(hm::downloads_folder(), (home / "Downloads").string());

  // The comment line and the unrelated desktop entry must be passed over; only the download key
  // decides.
  hm::test::write_bytes(home / "config/user-dirs.dirs",
                        "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  EXPECT_EQ(hm::downloads_folder(), (home / "Fetched").string());
  hm::test::write_bytes(home / "config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/incoming\"\n");
  EXPECT_EQ(hm::downloads_folder(), "/srv/incoming");
  hm::test::write_bytes(home / "config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=relative\n");
  EXPECT_EQ(hm::downloads_folder(), (home / "Downloads").string());

  env.set("XDG_DOWNLOAD_DIR", "/data/dl");
  EXPECT_EQ(hm::downloads_folder(), "/data/dl");
  env.set("XDG_DOWNLOAD_DIR", "not/absolute");
  EXPECT_EQ(hm::downloads_folder(), (home / "Downloads").string());
}

TEST(DownloadNames, KeepOnlyTheLastComponentAndFitNumbering) {
  struct Case {
    std::string given, safe;
  };
  // Only what follows the last slash or backslash is kept, and control characters and NUL become
  // underscores. When nothing usable remains, as with an empty name, a bare ".." or a trailing
  // slash, the result is "download".
  const Case cases[] = {
      {"harrowmere-backup-2024-05-01.json", "harrowmere-backup-2024-05-01.json"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\evil.txt", "evil.txt"},
      {"a\nb\tc.md", "a_b_c.md"},
      {std::string("a\0b.md", 6), "a_b.md"},
      {"", "download"},
      {"..", "download"},
      {"dir/", "download"},
  };
  for (const auto& c : cases) EXPECT_EQ(hm::safe_download_name(c.given), c.safe) << c.given;

  // A long name is cut at a character boundary, keeping the extension and room for " (n)".
  std::string long_name;
  // 400 bytes is well past 255. Every "é" is two bytes, so a cut at an odd byte count would split
  // a character.
  for (int i = 0; i < 200; ++i) long_name += "\xc3\xa9";  // 400 bytes of "é"
  std::string safe = hm::safe_download_name(long_name + ".json");
  // 4294967295 is the largest 32-bit unsigned value, ten digits, so " (4294967295)" is the widest
  // suffix. The safe name must leave room for it within 255 bytes.
  EXPECT_LE(hm::numbered_download_name(safe, 4294967295u).size(), 255u);
  EXPECT_TRUE(safe.ends_with("\xc3\xa9.json"));

  // Number 0 leaves the name as it is. Otherwise " (n)" goes before the last dot. A name whose
  // only dot is its first byte counts as having no extension, and "archive.tar.gz" shows that only
  // the final extension is kept apart.
  EXPECT_EQ(hm::numbered_download_name("board.md", 0), "board.md");
  EXPECT_EQ(hm::numbered_download_name("board.md", 2), "board (2).md");
  EXPECT_EQ(hm::numbered_download_name(".env", 1), ".env (1)");
  EXPECT_EQ(hm::numbered_download_name("archive.tar.gz", 1), "archive.tar (1).gz");
}

// The second save under the same name lands at "backup (1).json", and the first file keeps its
// bytes "one".
TEST(SaveDownload, NeverReplacesAnExistingFile) {
  TempDir dir;
  const std::string folder = (dir / "Downloads").string();  // created on demand
  auto first = hm::save_download(folder, "backup.json", "one");
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(*first, folder + "/backup.json");
  auto second = hm::save_download(folder, "backup.json", "two");
  ASSERT_TRUE(second) << second.error().text;
  EXPECT_EQ(*second, folder + "/backup (1).json");
  EXPECT_EQ(hm::test::read_bytes(*first), "one");
  EXPECT_EQ(hm::test::read_bytes(*second), "two");
  // With backup.json and backup (1).json both taken, the next free candidate is number 2.
  EXPECT_EQ(hm::unused_download_path(folder, "backup.json"), folder + "/backup (2).json");

  // Name sanitizing drops the "../", so the file lands inside the folder and nothing appears
  // beside it.
  auto escaped = hm::save_download(folder, "../outside.json", "x");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(*escaped, folder + "/outside.json");
  EXPECT_FALSE(hm::test::path_exists(dir / "outside.json"));
}

// A regular file where a parent directory should be makes folder creation fail. The error text
// must carry the folder path and an "(os error" part.
TEST(SaveDownload, ReportsAFolderThatCannotBeMade) {
  TempDir dir;
  hm::test::write_bytes(dir / "file", "not a folder");
  auto saved = hm::save_download((dir / "file/Downloads").string(), "a.json", "x");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().text.find((dir / "file/Downloads").string()), std::string::npos) << saved.error().text;
  EXPECT_NE(saved.error().text.find("(os error"), std::string::npos) << saved.error().text;
}

}  // namespace
