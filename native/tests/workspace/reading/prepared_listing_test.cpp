// A listing made before it is asked for: given once, as a listing made then would be, and
// thrown away after any change of what it listed, so that the caller lists anew.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "records/records.hpp"
#include "support/store_support.hpp"
#include "workspace/reading/listing.hpp"
#include "workspace/reading/prepared_listing.hpp"

namespace fs = std::filesystem;
using hm::test::TempDir;
using hm::test::write_bytes;

namespace {

// Three visible notes at three depths, plus one file inside the hidden .harrowmere folder; a
// listing of this tree therefore holds exactly three entries.
void fill(const fs::path& root) {
  write_bytes(root / "Plan.md", "plan");
  write_bytes(root / "Notes/Week.md", "week");
  write_bytes(root / "Notes/Deep/er.txt", "deeper");
  write_bytes(root / ".harrowmere/board.json", "[]");
}

// The listing is made first, and only hidden names change after it. A take must then equal a fresh
// listing, and a second take must come back empty.
TEST(PreparedListing, IsGivenOnceAsItWasWhileOnlyHiddenEntriesChanged) {
  TempDir ws;
  fill(ws.path());
  auto prepared = hm::PreparedListing::make(ws.path());
  ASSERT_NE(prepared, nullptr);
  // What the start-up itself writes: the hidden folder's records and hidden temporaries,
  // which no listing shows.
  write_bytes(ws / ".harrowmere/settings.json", "{}");
  // A hidden temporary file is written and then renamed, still hidden, inside Notes. This changes
  // a listed folder's contents, but only by names the listing leaves out, so the prepared listing
  // must survive it.
  write_bytes(ws / "Notes/.Week.md.tmp", "w");
  fs::rename(ws / "Notes/.Week.md.tmp", ws / "Notes/.Week.md.old");

  auto taken = prepared->take(ws.path());
  ASSERT_TRUE(taken.has_value());
  auto fresh = hm::list_file_entries(ws.path());
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(fresh->size(), 3u);
  // Equality with the JSON form of a fresh listing is what makes the taken listing stand in for
  // one made now.
  EXPECT_EQ(*taken, hm::to_json(*fresh));
  EXPECT_FALSE(prepared->take(ws.path()).has_value()) << "given once";
}

// Each change below runs against its own new workspace, so a change cannot be hidden by an earlier
// one.
TEST(PreparedListing, AnyChangeOfWhatItListedThrowsItAway) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
  };
  const std::vector<Case> cases = {
      {"a note added deep down", [](const fs::path& r) { write_bytes(r / "Notes/Deep/new.md", "n"); }},
      {"a note written in place",
       [](const fs::path& r) {
         // Appending in place keeps every name and leaves the folder's entries as they were. Only
         // the file's own size and times change, and that alone must still throw the listing away.
         const int fd = ::open((r / "Notes/Week.md").c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, "!", 1), 1);
         ::close(fd);
       }},
      {"a note renamed", [](const fs::path& r) { fs::rename(r / "Plan.md", r / "Plans.md"); }},
      {"a hidden file renamed into a note",
       [](const fs::path& r) {
         write_bytes(r / "Notes/.incoming", "x");
         fs::rename(r / "Notes/.incoming", r / "Notes/Arrived.md");
       }},
      {"a folder removed", [](const fs::path& r) { fs::remove_all(r / "Notes/Deep"); }},
      {"a folder's permissions changed", [](const fs::path& r) { fs::permissions(r / "Notes", fs::perms::owner_all); }},
      {"a note's time set",
       [](const fs::path& r) {
         // UTIME_OMIT keeps the access time and sets the modification time to 1000 seconds. Only a
         // timestamp of Plan.md changes.
         const struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, (r / "Plan.md").c_str(), times, 0), 0);
       }},
  };
  for (const auto& c : cases) {
    TempDir ws;
    fill(ws.path());
    auto prepared = hm::PreparedListing::make(ws.path());
    ASSERT_NE(prepared, nullptr) << c.what;
    c.change(ws.path());
    EXPECT_FALSE(prepared->take(ws.path()).has_value()) << c.what;
  }
}

// A listing is tied to one folder, not just to a path.
TEST(PreparedListing, IsNotGivenForAnotherFolderOrOneMadeAgainAtItsPath) {
  TempDir ws;
  fill(ws / "A");
  fill(ws / "B");
  auto prepared = hm::PreparedListing::make(ws / "A");
  ASSERT_NE(prepared, nullptr);
  EXPECT_FALSE(prepared->take(ws / "B").has_value());

  // A new listing replaces the old one. Renaming A away and filling a new A gives the same path
  // and the same contents, yet the take must still refuse.
  prepared = hm::PreparedListing::make(ws / "A");
  fs::rename(ws / "A", ws / "Old A");
  fill(ws / "A");
  EXPECT_FALSE(prepared->take(ws / "A").has_value());
}

}  // namespace
