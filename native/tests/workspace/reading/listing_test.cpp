// Listing notes and folders, and the snapshot: the walks in-process (folders made per test,
// unreadable folders through the fault seam), the snapshot through the driver and its Daily
// reads in-process.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "filestore/revision.hpp"
#include "support/driver.hpp"
#include "support/fixtures.hpp"
#include "support/store_support.hpp"
#include "workspace/reading/listing.hpp"
#include "workspace/reading/snapshot.hpp"

namespace fs = std::filesystem;
using hm::test::FaultGuard;
using hm::test::TempDir;
using hm::test::write_bytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::vector<std::string> notes(const fs::path& root) {
  auto r = hm::list_note_paths(root);
  EXPECT_TRUE(r.has_value()) << r.error().text;
  return r.value_or(std::vector<std::string>{});
}

std::vector<std::string> folders(const fs::path& root) {
  auto r = hm::list_folder_paths(root);
  EXPECT_TRUE(r.has_value()) << r.error().text;
  return r.value_or(std::vector<std::string>{});
}

TEST(NoteListing, FindsNotesInByteOrderAndLeavesOutEverythingElse) {
  TempDir ws;
  for (const char* f : {"Notes/B.md", "Notes/a.md", "Zebra.TXT", "apple.Markdown", "deep/er/x.md", "plan.md.bak",
                        "image.png", "README", "Notes/.draft.md", ".harrowmere/board.json", ".notes-app/n.md",
                        ".git/x/y.md", "CON.md", "aux/inside.md", "C:odd.md"}) {
    write_bytes(ws / f, "x");
  }
  // Names Windows reserves are ordinary names here; only a name read as a drive prefix cannot
  // be named by the page.
  EXPECT_THAT(notes(ws.path()), ElementsAre("CON.md", "Notes/B.md", "Notes/a.md", "Zebra.TXT", "apple.Markdown",
                                            "aux/inside.md", "deep/er/x.md"));
  EXPECT_THAT(folders(ws.path()), ElementsAre("Notes", "aux", "deep", "deep/er"));
}

// Names that sort around a folder's "/": bytes below it (space, "!", "-", "."), above it
// (digits, letters, bytes of non-ASCII letters), names that begin other names, short names
// and names that differ only after their first eight bytes, and folders several levels deep
// beside files of the same stem. The entries come in the byte order of
// their whole paths, whatever order the system lists the folders in.
TEST(NoteListing, FileEntriesComeInByteOrderOfTheirWholePaths) {
  TempDir ws;
  const std::vector<std::string> files = {
      "a.md",      "a b/x.md",   "a!/x.md",  "a-/x.md",    "a.m/x.md", "a/x.md",       "a/b.md",
      "a/b/c.md",  "a/b c.md",   "a/b/c/d.md", "a/b0.md",  "a0.md",     "a0/x.md",      "ab/c.md",
      "ab.md",     "b.md",       "B/a.md",   "caf\xc3\xa9/n.md", "cafe/n.md", "caf/n.md", "z.md",
      "\xc3\xa9t\xc3\xa9.md", "x/y/z/deep.md", "x/y.md", "x/y z/w.md", "x/y-z.md",
      "longname.md", "longname/x.md", "longname-b/x.md", "longname-a.md", "longname0.md"};
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& f : files) {
    const std::uint64_t size = sizes.size() + 1;
    sizes[f] = size;
    write_bytes(ws / f, std::string(size, 'x'));
  }

  auto entries = hm::list_file_entries(ws.path());
  ASSERT_TRUE(entries.has_value()) << entries.error().text;
  std::vector<std::string> listed;
  for (const auto& entry : *entries) listed.push_back(entry.relative_path);
  std::vector<std::string> expected = files;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(notes(ws.path()), expected);
  // Each entry keeps its own name, extension and size through the reordering.
  for (const auto& entry : *entries) {
    EXPECT_TRUE(entry.relative_path.ends_with("/" + entry.name) || entry.relative_path == entry.name) << entry.relative_path;
    EXPECT_EQ(entry.extension, "md");
    EXPECT_EQ(entry.size, sizes[entry.relative_path]) << entry.relative_path;
  }
}

// More folders than wait to be looked at at once, a folder of many notes, links to a note and
// to a folder, a dangling link and a folder named like a note: every note once, with its own
// size, and nothing that is not a regular file.
TEST(NoteListing, FileEntriesOfManyFoldersAndLinksAreTheNotesWithTheirOwnSizes) {
  TempDir ws;
  std::map<std::string, std::uint64_t> sizes;
  const auto note = [&](const std::string& path) {
    sizes[path] = sizes.size() % 97 + 1;
    write_bytes(ws / path, std::string(sizes[path], 'x'));
  };
  for (int f = 0; f < 150; ++f)
    for (int n = 0; n < 3; ++n) note("F" + std::to_string(f) + "/n" + std::to_string(n) + ".md");
  for (int n = 0; n < 700; ++n) note("Big/" + std::to_string(n) + ".txt");
  fs::create_symlink(ws / "Big/7.txt", ws / "alias.md");
  sizes["alias.md"] = sizes["Big/7.txt"];
  fs::create_directory_symlink(ws / "F3", ws / "Again");
  fs::create_symlink(ws / "nowhere.md", ws / "dangling.md");
  fs::create_directory(ws / "folder.md");

  auto entries = hm::list_file_entries(ws.path());
  ASSERT_TRUE(entries.has_value()) << entries.error().text;
  std::vector<std::string> listed;
  for (const auto& entry : *entries) {
    listed.push_back(entry.relative_path);
    // "Again" reaches F3 a second time; whichever path came first lists its notes.
    const std::string own = entry.relative_path.starts_with("Again/") ? "F3/" + entry.name : entry.relative_path;
    EXPECT_EQ(entry.size, sizes[own]) << entry.relative_path;
  }
  EXPECT_EQ(listed, notes(ws.path()));
  EXPECT_EQ(listed.size(), sizes.size());
  EXPECT_THAT(listed, ::testing::Contains("alias.md"));
  EXPECT_THAT(listed, ::testing::Not(::testing::Contains("dangling.md")));
}

TEST(NoteListing, NamesThePageCouldNotAddressAreLeftOut) {
  TempDir ws;
  write_bytes(ws / "ok.md", "x");
  write_bytes(ws / "back\\slash.md", "x");
  write_bytes(ws / "bad-\xff.md", "x");
  write_bytes(ws / "in\\name/n.md", "x");
  write_bytes(ws / "caf\xc3\xa9.md", "x");
  EXPECT_THAT(notes(ws.path()), ElementsAre("caf\xc3\xa9.md", "ok.md"));
  EXPECT_THAT(folders(ws.path()), IsEmpty());
  auto entries = hm::list_file_entries(ws.path());
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].relative_path, "ok.md");
}

TEST(NoteListing, LinksAreFollowedOnlyInsideTheWorkspaceAndLoopsEnd) {
  TempDir ws;
  TempDir outside;
  write_bytes(outside / "secret.md", "x");
  write_bytes(ws / "Real/a.md", "x");
  write_bytes(ws / "Real/sub/b.md", "x");
  fs::create_directory_symlink(outside.path(), ws / "Out");
  fs::create_symlink(outside / "secret.md", ws / "linked-secret.md");
  fs::create_symlink(ws / "Real/a.md", ws / "alias.md");
  fs::create_directory_symlink(ws.path(), ws / "Real/sub/up");  // back to the root: a loop
  fs::create_directory_symlink(ws / "Real", ws / "Real/self");
  fs::create_symlink(ws / "nowhere", ws / "dangling.md");

  auto listed = notes(ws.path());
  // Each folder's notes once, under whichever path reached them first.
  EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](auto& s) { return s.ends_with("/a.md"); }), 1);
  EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](auto& s) { return s.ends_with("/b.md"); }), 1);
  EXPECT_THAT(listed, ::testing::Contains("alias.md"));
  for (const auto& p : listed) {
    EXPECT_EQ(p.find("secret"), std::string::npos) << p;
    EXPECT_NE(p, "dangling.md");
  }
  // Folders reached again through a link are listed under that path, but not walked again.
  auto listed_folders = folders(ws.path());
  EXPECT_THAT(listed_folders, ::testing::IsSupersetOf({"Real", "Real/sub", "Real/sub/up", "Real/self"}));
  EXPECT_THAT(listed_folders, ::testing::Not(::testing::Contains("Out")));
  EXPECT_EQ(listed_folders.size(), 4u) << ::testing::PrintToString(listed_folders);
}

TEST(NoteListing, UnreadableSubfolderIsSkippedAndUnreadableRootFails) {
  FaultGuard guard;
  TempDir ws;
  write_bytes(ws / "top.md", "x");
  write_bytes(ws / "Locked/hidden-from-us.md", "x");
  // The walk opens the root first and the one subfolder second.
  hm::sys::inject_fault(hm::sys::Op::open, 2, EACCES);
  EXPECT_THAT(notes(ws.path()), ElementsAre("top.md"));
  hm::sys::inject_fault(hm::sys::Op::open, 1, EACCES);
  auto failed = hm::list_note_paths(ws.path());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text, "Permission denied (os error 13)");
}

TEST(NoteListing, FileEntriesCarryNameExtensionSizeAndTime) {
  TempDir ws;
  write_bytes(ws / "Notes/Plan.MD", "12345");
  write_bytes(ws / "Notes/old.txt", "");
  const struct timespec times[2] = {{0, UTIME_OMIT}, {-5, 0}};  // before 1970
  ASSERT_EQ(::utimensat(AT_FDCWD, (ws / "Notes/old.txt").c_str(), times, 0), 0);

  auto entries = hm::list_file_entries(ws.path());
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 2u);
  const auto& plan = (*entries)[0];
  EXPECT_EQ(plan.relative_path, "Notes/Plan.MD");
  EXPECT_EQ(plan.name, "Plan.MD");
  EXPECT_EQ(plan.extension, "md");
  EXPECT_EQ(plan.size, 5u);
  ASSERT_TRUE(plan.modified_at_ms.has_value());
  EXPECT_EQ((*entries)[1].modified_at_ms, std::nullopt);

  // The one-path form gives the same entry, and none for a file that is gone.
  auto single = hm::file_entry_for_path(ws.path(), "Notes/Plan.MD");
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->modified_at_ms, plan.modified_at_ms);
  EXPECT_FALSE(hm::file_entry_for_path(ws.path(), "Notes/gone.md").has_value());
}

// ---- snapshot, through the driver --------------------------------------------------------

std::string settings_with_layout(const std::string& layout) {
  return hm::test::settings_json({.name = "Journal", .theme = "light", .daily_layout = layout});
}

TEST(Snapshot, DailyNotesCountOnlyAtTheirExactPlace) {
  hm::test::Driver d;
  const fs::path ws = d.folders().scratch() / "ws";
  write_bytes(ws / ".harrowmere/settings.json", settings_with_layout("year-month"));
  write_bytes(ws / "Daily/2024/03/2024-03-05.md", "fifth");
  write_bytes(ws / "Daily/2024/03/2024-03-06.md", std::string("\xff\xfe" "s\0i\0x\0", 8));  // UTF-16 LE
  write_bytes(ws / "Daily/2024/03/2024-03-07.md", "\xc3\x28 broken");
  for (const char* stray : {"Daily/2024-03-05.md", "Daily/2024/03/2024-03-08.txt", "Daily/2024/03/2024-3-9.md",
                            "Daily/2024/02/2024-03-10.md", "Daily/2024/02/2024-02-30.md"}) {
    write_bytes(ws / stray, "stray");
  }
  auto a = d.call("activate_workspace", "{\"path\":" + hm::test::quoted(ws.string()) + ",\"allowNonEmpty\":false}");
  ASSERT_TRUE(a.is_ok) << a.err;

  auto r = d.call("load_workspace_snapshot");
  ASSERT_TRUE(r.is_ok) << r.err;
  auto v = r.json();
  const auto& data = *v.find("data");
  const auto& daily = data.find("dailyNotes")->as_object();
  ASSERT_EQ(daily.size(), 2u) << r.ok;
  EXPECT_EQ(data.find("dailyNotes")->find("2024-03-05")->as_string(), "fifth");
  EXPECT_EQ(data.find("dailyNotes")->find("2024-03-06")->as_string(), "six");
  const auto& revisions = *v.find("dailyRevisions");
  ASSERT_EQ(revisions.as_object().size(), 2u);
  EXPECT_EQ(revisions.find("2024-03-05")->as_string(), hm::content_revision("fifth"));
  EXPECT_EQ(data.find("migration")->find("status")->as_string(), "complete");
  EXPECT_EQ(data.find("workspace")->find("storageMode")->as_string(), "native");
  EXPECT_EQ(data.find("workspace")->find("name")->as_string(), "Journal");
  EXPECT_EQ(data.find("settings")->find("theme")->as_string(), "light");
  EXPECT_EQ(v.find("workspacePath")->as_string(), fs::canonical(ws).string());
  EXPECT_FALSE(v.find("isDefault")->as_bool());
  EXPECT_EQ(v.find("dailyConfig")->find("layout")->as_string(), "year-month");
  // Every note is in the file list, Daily or not.
  EXPECT_EQ(v.find("files")->as_array().size(), 8u) << r.ok;

  // With the flat layout only Daily/YYYY-MM-DD.md counts.
  write_bytes(ws / ".harrowmere/settings.json", settings_with_layout("flat"));
  auto flat = d.call("load_workspace_snapshot").json();
  const auto& flat_daily = flat.find("data")->find("dailyNotes")->as_object();
  ASSERT_EQ(flat_daily.size(), 1u);
  EXPECT_EQ(flat_daily[0].first, "2024-03-05");
  EXPECT_EQ(flat_daily[0].second.as_string(), "stray");
}

// The Daily notes are read on several threads: every text must still land under its own date
// with the revision of its own bytes, and one unreadable note among many must fail the build.
TEST(Snapshot, ManyDailyNotesKeepTheirOwnTextsAndOneUnreadableNoteFailsTheBuild) {
  FaultGuard guard;
  TempDir ws;
  write_bytes(ws / ".harrowmere/settings.json", settings_with_layout("year-month"));
  std::map<std::string, std::string> expected;
  for (int month = 1; month <= 3; ++month) {
    for (int day = 1; day <= 28; ++day) {
      char date[16];
      std::snprintf(date, sizeof date, "2024-%02d-%02d", month, day);
      // Lengths differ too, so a text paired with another date's revision cannot pass.
      const std::string text = std::string("# ") + date + "\n" + std::string(static_cast<std::size_t>(day * month), 'x');
      write_bytes(ws / "Daily" / std::string(date, 4) / std::string(date + 5, 2) / (std::string(date) + ".md"), text);
      expected[date] = text;
    }
  }
  const fs::path root = fs::canonical(ws.path());

  std::map<std::string, std::string> revisions;
  auto data = hm::build_workspace_data(root, &revisions);
  ASSERT_TRUE(data.has_value()) << data.error().text;
  EXPECT_EQ(data->daily_notes, expected);
  ASSERT_EQ(revisions.size(), expected.size());
  for (const auto& [date, text] : expected) EXPECT_EQ(revisions[date], hm::content_revision(text)) << date;

  hm::sys::inject_fault(hm::sys::Op::open, 1, EIO, 0, "/2024-02-14.md");
  auto failed = hm::build_workspace_data(root, &revisions);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text, "Input/output error (os error 5)");
}

TEST(Snapshot, IsDefaultForTheDefaultWorkspaceAndUnreadableSettingsFail) {
  hm::test::Driver d;
  ASSERT_TRUE(d.call("bootstrap_workspace").is_ok);
  auto v = d.call("load_workspace_snapshot").json();
  EXPECT_TRUE(v.find("isDefault")->as_bool());
  EXPECT_EQ(v.find("defaultPath")->as_string(), (d.folders().documents() / "Harrowmere").string());

  write_bytes(d.folders().documents() / "Harrowmere/.harrowmere/settings.json", "{");
  EXPECT_EQ(d.call("load_workspace_snapshot").err, "EOF while parsing an object at line 1 column 1");
}

}  // namespace
