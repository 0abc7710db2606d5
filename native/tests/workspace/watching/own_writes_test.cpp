// The own-write record: states recorded per path, and the look that tells the change handler
// whether a path still holds what our own last write left there.
#include "workspace/watching/own_writes.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/fs.hpp"
#include "support/store_support.hpp"

namespace hm {
namespace {

namespace fs = std::filesystem;

WrittenState text(const std::string& bytes) { return WrittenState::content(bytes); }

TEST(OwnWrites, StatesWaitInOrderUntilOneIsSeen) {
  OwnWrites writes;
  writes.record("/w/a.md", text("1"));
  writes.record("/w/a.md", text("1"));  // recorded again right before the swap: kept once
  writes.record("/w/a.md", text("2"));
  writes.record("/w/a.md", WrittenState::absent());
  EXPECT_EQ(writes.states("/w/a.md"), (std::vector<WrittenState>{text("1"), text("2"), WrittenState::absent()}));
  // Our writes of one path happen one after another: once the second is seen, the first is past.
  writes.seen("/w/a.md", text("2"));
  EXPECT_EQ(writes.states("/w/a.md"), (std::vector<WrittenState>{text("2"), WrittenState::absent()}));
  // A write that failed is not taken for ours.
  writes.withdraw("/w/a.md", WrittenState::absent());
  EXPECT_EQ(writes.states("/w/a.md"), (std::vector<WrittenState>{text("2")}));
  writes.withdraw("/w/a.md", text("2"));
  EXPECT_EQ(writes.size(), 0u);

  // Outrun by another program's change: what waited when it was seen goes, a write recorded since stays.
  writes.record("/w/c.md", text("1"));
  writes.record("/w/c.md", text("2"));
  writes.outrun("/w/c.md", {text("1")});
  EXPECT_EQ(writes.states("/w/c.md"), (std::vector<WrittenState>{text("2")}));
  writes.outrun("/w/c.md", {text("2")});
  EXPECT_EQ(writes.size(), 0u);

  for (int n = 0; n < 20; ++n) writes.record("/w/b.md", text(std::to_string(n)));
  ASSERT_EQ(writes.states("/w/b.md").size(), OwnWrites::max_states);
  EXPECT_EQ(writes.states("/w/b.md").back(), text("19"));
}

TEST(OwnWrites, AFolderThePageReadsAgainOutrunsWhatWaitsBelowIt) {
  OwnWrites writes;
  for (const char* path : {"/w/D/a.md", "/w/D/E/b.md", "/w/D", "/w/Dx/c.md", "/w/other.md"}) writes.record(path, text("x"));
  writes.outrun_below({"/w/D"});
  EXPECT_TRUE(writes.states("/w/D/a.md").empty());
  EXPECT_TRUE(writes.states("/w/D/E/b.md").empty());
  // The folder's own state is judged by a look at it; a sibling sharing its first letters is another folder.
  for (const char* kept : {"/w/D", "/w/Dx/c.md", "/w/other.md"}) EXPECT_EQ(writes.states(kept).size(), 1u) << kept;
  writes.outrun_below({"/w"});
  EXPECT_EQ(writes.size(), 0u);
}

TEST(OwnWrites, PathsCompareByComponentAndCase) {
  OwnWrites writes;
  writes.record("/w/Notes/a.md", text("x"));
  EXPECT_EQ(writes.states("/w//Notes/a.md").size(), 1u);
  EXPECT_TRUE(writes.states("/w/notes/a.md").empty());
  EXPECT_TRUE(writes.states("/w/Notes/./a.md").empty());
}

class OwnWriteLook : public ::testing::Test {
 protected:
  test::TempDir dir;
  SharedOwnWrites writes;
  fs::path at(const std::string& name) { return dir.path() / name; }
  std::optional<bool> ours(const std::string& name) { return holds_own_write(writes, at(name)); }
};

// The content is what counts, never how soon the change came after our write.
TEST_F(OwnWriteLook, AFileIsOursOnlyWhileItHoldsWhatWeWrote) {
  test::write_bytes(at("a.md"), "ours");
  EXPECT_EQ(ours("a.md"), false);  // nothing recorded: every change is reported
  record_own_write(writes, at("a.md"), text("ours"));
  EXPECT_EQ(ours("a.md"), true);
  EXPECT_EQ(ours("a.md"), true);  // a second event of the same write
  test::write_bytes(at("a.md"), "theirs");
  EXPECT_EQ(ours("a.md"), false);
}

// What another program left there was reported, and the page took it: our bytes written back
// afterwards (a checkout, a sync that deletes a file and writes it again) are news to the page.
TEST_F(OwnWriteLook, OurBytesWrittenBackAfterAnotherChangeAreNotOurs) {
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "after a removal" : "after another text");
    test::write_bytes(at("a.md"), "ours");
    record_own_write(writes, at("a.md"), text("ours"));
    EXPECT_EQ(ours("a.md"), true);
    if (removed) fs::remove(at("a.md"));
    else test::write_bytes(at("a.md"), "theirs");
    EXPECT_EQ(ours("a.md"), false);
    test::write_bytes(at("a.md"), "ours");
    EXPECT_EQ(ours("a.md"), false);
    // Our next write is ours again.
    record_own_write(writes, at("a.md"), text("ours, edited"));
    test::write_bytes(at("a.md"), "ours, edited");
    EXPECT_EQ(ours("a.md"), true);
  }
}

TEST_F(OwnWriteLook, AnEventOfAnEarlierWriteStillFindsOursWhileTheNextIsUnderWay) {
  test::write_bytes(at("a.md"), "1");
  record_own_write(writes, at("a.md"), text("1"));
  record_own_write(writes, at("a.md"), text("2"));  // not swapped in yet
  EXPECT_EQ(ours("a.md"), true);
  test::write_bytes(at("a.md"), "2");
  EXPECT_EQ(ours("a.md"), true);
  // Seen the second, the first is past: the old text put back by someone else is theirs.
  test::write_bytes(at("a.md"), "1");
  EXPECT_EQ(ours("a.md"), false);
}

TEST_F(OwnWriteLook, ARemovalIsOursUntilSomethingIsThereAgain) {
  record_own_write(writes, at("gone.md"), WrittenState::absent());
  EXPECT_EQ(ours("gone.md"), true);
  test::write_bytes(at("gone.md"), "made again outside");
  EXPECT_EQ(ours("gone.md"), false);
}

TEST_F(OwnWriteLook, ARenamedFileOrFolderIsOursWhileItIsThatVeryEntryUnchanged) {
  test::write_bytes(at("old.md"), "note");
  fs::create_directory(at("Old"));
  record_own_write(writes, at("new.md"), WrittenState::entry(*sys::lstat_path(at("old.md"))));
  record_own_write(writes, at("New"), WrittenState::entry(*sys::lstat_path(at("Old"))));
  fs::rename(at("old.md"), at("new.md"));
  fs::rename(at("Old"), at("New"));
  EXPECT_EQ(ours("new.md"), true);
  EXPECT_EQ(ours("New"), true);
  test::write_bytes(at("New/inside.md"), "x");  // a folder's own time moves with its entries
  EXPECT_EQ(ours("New"), true);
  test::write_bytes(at("new.md"), "note, edited outside");
  EXPECT_EQ(ours("new.md"), false);
  fs::remove_all(at("New"));
  test::write_bytes(at("New"), "a file where the folder was");
  EXPECT_EQ(ours("New"), false);
}

TEST_F(OwnWriteLook, APoisonedRecordRecordsNothingAndGivesNoAnswer) {
  test::write_bytes(at("a.md"), "x");
  record_own_write(writes, at("a.md"), text("x"));
  EXPECT_THROW((void)writes.with([](OwnWrites&) { throw std::runtime_error("holder failed"); }), std::runtime_error);
  record_own_write(writes, at("b.md"), text("x"));  // no effect, no failure
  EXPECT_EQ(ours("a.md"), std::nullopt);
}

}  // namespace
}  // namespace hm
