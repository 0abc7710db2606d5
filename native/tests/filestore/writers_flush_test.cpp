// Which folders a verified write flushes to the disk: the backup of the prior version costs
// no flush when it is removed again, but is flushed when it stays as the only copy of an
// outside edit.
#include <gtest/gtest.h>

#include "filestore/revision.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"
#include "support/store_support.hpp"

namespace hm {
namespace {

using test::TempDir;

struct Flushes {
  std::uint64_t before = sys::operation_count(sys::Op::flush);
  std::uint64_t since() const { return sys::operation_count(sys::Op::flush) - before; }
};

TEST(VerifiedWriteFlushes, RemovedBackupCostsNoFlushKeptBackupIsFlushed) {
  test::FaultGuard guard;
  TempDir ws;
  test::write_bytes(ws / "Notes/a.md", "old");

  VerifiedWriteOptions checked;
  checked.checked_revision = content_revision("old");
  Flushes replace;
  ASSERT_TRUE(write_file_verified(ws.path(), ws / "Notes/a.md", "new", checked));
  EXPECT_EQ(replace.since(), 2u);  // the temporary file, then the note's folder
  EXPECT_TRUE(test::names_in(ws / ".harrowmere/recovery").empty());

  VerifiedWriteOptions raced;
  raced.checked_revision = content_revision("new");
  raced.before_swap = [&] { test::write_bytes(ws / "Notes/a.md", "outside edit"); };
  Flushes keep;
  ASSERT_TRUE(write_file_verified(ws.path(), ws / "Notes/a.md", "newer", raced));
  EXPECT_EQ(keep.since(), 3u);  // and the recovery folder, which now holds the outside edit
  const auto kept = test::names_in(ws / ".harrowmere/recovery");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::read_bytes(ws / ".harrowmere/recovery" / kept[0]), "outside edit");
  EXPECT_EQ(test::read_bytes(ws / "Notes/a.md"), "newer");
}

}  // namespace
}  // namespace hm
