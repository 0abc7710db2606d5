// Reading a folder: every entry but "." and ".." with its type, and the listing fault a test
// can aim at it.
#include "platform/fs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/store_support.hpp"

namespace hm::test {
namespace {

namespace stdfs = std::filesystem;

TEST(ReadDirectory, GivesEveryEntryButTheDotsWithItsType) {
  TempDir dir;
  write_bytes(dir / "a.md", "a");
  write_bytes(dir / ".hidden", "h");
  stdfs::create_directory(dir / "sub");
  stdfs::create_symlink("a.md", dir / "link");

  auto entries = sys::read_directory(dir.path());
  ASSERT_TRUE(entries) << entries.error().text;
  std::vector<std::pair<std::string, unsigned char>> got;
  for (const auto& entry : *entries) got.emplace_back(entry.name, entry.type);
  std::ranges::sort(got);
  const std::vector<std::pair<std::string, unsigned char>> want{
      {".hidden", DT_REG}, {"a.md", DT_REG}, {"link", DT_LNK}, {"sub", DT_DIR}};
  EXPECT_EQ(got, want);
}

TEST(DirectoryReader, TheDotsAloneEndAFolderAtOnce) {
  TempDir dir;
  stdfs::create_directory(dir / "empty");
  write_bytes(dir / "one" / ".x", "x");

  auto first_of = [&](const char* name) {
    auto folder = sys::open_file(dir / name, O_RDONLY | O_DIRECTORY);
    EXPECT_TRUE(folder);
    auto reader = sys::DirectoryReader::open(std::move(*folder));
    EXPECT_TRUE(reader);
    auto entry = reader->next();
    EXPECT_TRUE(entry);
    return entry->has_value() ? std::string((*entry)->name) : std::string("(end)");
  };
  EXPECT_EQ(first_of("empty"), "(end)");
  EXPECT_EQ(first_of("one"), ".x");
}

TEST(ReadDirectory, AnInjectedListingFaultFailsIt) {
  TempDir dir;
  write_bytes(dir / "a.md", "a");
  sys::inject_fault(sys::Op::readdir, 1, EIO);
  auto failed = sys::read_directory(dir.path());
  sys::clear_faults();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "Input/output error (os error 5)");
  EXPECT_TRUE(sys::read_directory(dir.path()));
}

// A fault list with a typo must not quietly inject nothing: the test relying on it would pass.
TEST(FaultSeam, AMalformedListIsRefusedNamingItsItemAndChangesNothing) {
  TempDir dir;
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"rename", "Malformed fault: rename"},
      {"stat:x:EIO", "Malformed fault: stat:x:EIO"},
      {"stat:0:EIO:/a.md", "Malformed fault: stat:0:EIO"},
      {"stat:1:EIO,bogus:1:EIO", "Malformed fault: bogus:1:EIO"},
      {"stat:1:NOSUCH", "Malformed fault: stat:1:NOSUCH"},
  };
  for (const auto& c : cases) {
    auto refused = sys::set_faults_from_text(c.text);
    ASSERT_FALSE(refused) << c.text;
    EXPECT_EQ(refused.error().text, c.error);
    EXPECT_TRUE(sys::stat_path(dir.path())) << c.text << " injected a fault";
  }
  ASSERT_TRUE(sys::set_faults_from_text("stat:1:EIO"));
  EXPECT_FALSE(sys::stat_path(dir.path()));
  sys::clear_faults();
}

// A folder named with a final "/" stands for every path inside it, and a call on an open file
// counts with the path it was opened at: a full disk under one folder only.
TEST(FaultSeam, AFolderFaultHitsWritesToFilesInsideItAndNothingElse) {
  TempDir dir;
  stdfs::create_directory(dir / "full");
  stdfs::create_directory(dir / "fine");
  ASSERT_TRUE(sys::set_faults_from_text("write:1+:ENOSPC:" + (dir / "full").string() + "/"));
  const auto write_to = [](const stdfs::path& p) -> Status {
    auto file = HM_TRY(sys::create_new_file(p));
    return sys::write_all(file, "text");
  };
  const auto inside = write_to(dir / "full" / "a.md");
  const auto beside = write_to(dir / "fine" / "a.md");
  const auto named_like_it = write_to(dir / "full.md");
  sys::clear_faults();
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error().text, "No space left on device (os error 28)");
  EXPECT_TRUE(beside) << beside.error().text;
  EXPECT_TRUE(named_like_it) << named_like_it.error().text;
}

}  // namespace
}  // namespace hm::test
