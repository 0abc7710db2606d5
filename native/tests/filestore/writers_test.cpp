/*
 * Exercises the verified note writer write_file_verified, the plain atomic writer
 * write_file_atomic, and the naming helpers they share: unique suffixes, bounded names, temporary
 * and backup markers, moves into recovery and collision-safe paths. Most tests run in a TempDir
 * under a test::FaultGuard and use sys::inject_fault to make the nth call of one filesystem
 * operation fail with a chosen errno. They then check what is left on disk: the target's bytes,
 * what the recovery folder holds and any temporary file beside the target. The verified writer's
 * before_swap and after_swap hooks run another writer at a chosen moment to imitate a race. Error
 * texts are matched by prefix, and the path a message names after its marker is read back to prove
 * the new bytes survived.
 */
#include "filestore/writers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "json/utf8.hpp"
#include "support/driver.hpp"
#include "support/store_support.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;
using sys::Op;
using test::TempDir;

// kOld is not a prefix of kNew, so the later check that a leftover temporary file holds a prefix
// of kNew would catch one holding the old bytes.
constexpr std::string_view kOld = "old content\n";
constexpr std::string_view kNew = "new content, longer than the old one\n";
// The path a message names follows these markers directly, so named_path can take the rest of the
// text as the path.
constexpr std::string_view kReadBack =
    "Saved file failed read-back verification. The prior file was restored when available. "
    "Unverified content recovery: ";
constexpr std::string_view kPreserved = " Original file was preserved. Unsaved content recovery: ";

// Reads the number after the last '-', e.g. "42-7" gives 7; std::stoull throws if that tail is not
// a number.
std::uint64_t suffix_counter(const std::string& suffix) { return std::stoull(suffix.substr(suffix.rfind('-') + 1)); }

// The path that a writer's message names after its marker, or "" when there is none.
std::string named_path(const std::string& text, std::string_view marker) {
  // The first match is used and everything after it is taken as the path, so the path must end the
  // message.
  const auto at = text.find(marker);
  return at == std::string::npos ? "" : text.substr(at + marker.size());
}

// Members are initialised in declaration order, so root exists before target and recovery are
// formed from it.
class VerifiedWriter : public ::testing::Test {
 protected:
  TempDir root;
  stdfs::path target = root / "Notes/a.md";
  stdfs::path recovery = root / ".harrowmere/recovery";
  test::FaultGuard guard;

  std::vector<std::string> recovery_names() { return test::names_in(recovery); }
  std::vector<std::string> temp_names() {
    std::vector<std::string> temps;
    for (const auto& n : test::names_in(target.parent_path()))
      if (is_temp_file_name(n)) temps.push_back(n);
    return temps;
  }
};

// The before_swap hook lists the note's folder while the temporary file and the old note both
// exist, which shows the temporary file's name.
TEST_F(VerifiedWriter, SuccessLeavesOnlyTheNewFile) {
  test::write_bytes(target, kOld);
  std::vector<std::string> during_swap;
  VerifiedWriteOptions options;
  options.before_swap = [&] { during_swap = test::names_in(target.parent_path()); };
  // unique_suffix is called once before and once after the write to bracket the suffixes the write
  // itself takes.
  const auto before = suffix_counter(unique_suffix());
  ASSERT_TRUE(write_file_verified(root.path(), target, kNew, options));
  const auto after = suffix_counter(unique_suffix());

  ASSERT_EQ(during_swap.size(), 2u);
  const std::string temp = during_swap[0];
  // The temporary name is "." plus the target's name, the temp marker, the process id and a dash.
  const std::string prefix = ".a.md.vexo-tmp-" + std::to_string(::getpid()) + "-";
  EXPECT_TRUE(temp.starts_with(prefix)) << temp;
  EXPECT_EQ(test::names_in(target.parent_path()), std::vector<std::string>{"a.md"});
  EXPECT_TRUE(recovery_names().empty());
  EXPECT_EQ(test::read_bytes(target), kNew);
  // If before is 10 and the write takes 11 and 12, after is 13, and 13 - 10 - 1 = 2; the 1 removes
  // the after call's own suffix.
  EXPECT_EQ(after - before - 1, 2u) << "a write takes two suffixes: temporary and backup name";
}

// The target's folders x/y/z do not exist yet, so the writer must create them before it writes.
TEST_F(VerifiedWriter, NewFileInMissingFolders) {
  const auto deep = root / "x/y/z/n.md";
  ASSERT_TRUE(write_file_verified(root.path(), deep, kNew));
  EXPECT_EQ(test::read_bytes(deep), kNew);
  EXPECT_TRUE(recovery_names().empty());
}

// Both targets are refused before anything is created, so the workspace stays empty.
TEST_F(VerifiedWriter, TargetChecks) {
  auto outside = write_file_verified(root.path(), "/elsewhere/a.md", kNew);
  EXPECT_EQ(outside.error().text, "Write target escapes Workspace.");
  EXPECT_EQ(outside.error().kind, ErrorKind::permission_denied);
  // The length constructor keeps the embedded NUL, which a C string literal would cut off.
  auto nul = write_file_verified(root.path(), root.path() / std::string("a\0.md", 5), kNew);
  EXPECT_EQ(nul.error().text, "Path contains characters that are not allowed.");
  EXPECT_EQ(test::names_in(root.path()), std::vector<std::string>{});
}

TEST_F(VerifiedWriter, KeepsTheTargetsPermissions) {
  test::write_bytes(target, kOld);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(write_file_verified(root.path(), target, kNew));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits and leaves only the permission and special bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// No file exists when the write starts; the hook creates one before the swap, and the writer must
// not replace it.
TEST_F(VerifiedWriter, AFileThatAppearedMeanwhileIsNeverReplaced) {
  VerifiedWriteOptions options;
  options.before_swap = [&] { test::write_bytes(target, "theirs"); };
  auto written = write_file_verified(root.path(), target, kNew, options);
  ASSERT_FALSE(written);
  // "os error 17" is EEXIST; the new bytes are then kept at the path named after kPreserved.
  EXPECT_TRUE(written.error().text.starts_with("File exists (os error 17)" + std::string(kPreserved)))
      << written.error().text;
  EXPECT_EQ(test::read_bytes(target), "theirs");
  EXPECT_EQ(test::read_bytes(named_path(written.error().text, kPreserved)), kNew);
}

// The first write matches checked_revision, so its backup is removed and recovery stays empty.
TEST_F(VerifiedWriter, PriorVersionThatChangedAfterTheCheckIsKept) {
  test::write_bytes(target, kOld);
  VerifiedWriteOptions options;
  options.checked_revision = content_revision(kOld);
  ASSERT_TRUE(write_file_verified(root.path(), target, kNew, options));
  EXPECT_TRUE(recovery_names().empty());

  // The second write checks against kNew, but the hook replaces the note first, so the displaced
  // outside edit is kept in recovery.
  options.before_swap = [&] { test::write_bytes(target, "outside edit"); };
  options.checked_revision = content_revision(kNew);
  ASSERT_TRUE(write_file_verified(root.path(), target, "newest", options));
  EXPECT_EQ(test::read_bytes(target), "newest");
  const auto kept = recovery_names();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::read_bytes(recovery / kept[0]), "outside edit");
}

// Another writer acts between our swap and our read-back: it renames its version over the
// note, rewrites our file in place, or moves the note away. What it did last stands; our
// bytes and the prior version are both in recovery, and the answer is the conflict.
TEST(VerifiedWriterRace, AReadBackThatMeetsALaterVersionLeavesThatVersionAsTheNote) {
  using Writer = std::function<void(const stdfs::path& note)>;
  // Replaces the note's directory entry with a new file by writing a sibling and renaming it over.
  const Writer rename_over = [](const stdfs::path& note) {
    test::write_bytes(note.parent_path() / ".editor.tmp", "theirs");
    stdfs::rename(note.parent_path() / ".editor.tmp", note);
  };
  // Rewrites the bytes of the note's existing file rather than replacing its entry.
  const Writer rewrite_in_place = [](const stdfs::path& note) { test::write_bytes(note, "theirs"); };
  // Leaves no file at the note's path at all.
  const Writer move_away = [](const stdfs::path& note) { stdfs::rename(note, note.parent_path() / "elsewhere.md"); };
  const struct {
    const char* name;
    Writer other_writer;
    std::optional<std::string> target_holds;
  } cases[] = {{"rename over", rename_over, "theirs"},
               {"rewrite in place", rewrite_in_place, "theirs"},
               {"move away", move_away, std::nullopt}};
  // Each case gets a fresh TempDir so leftovers from one case cannot satisfy the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir fresh;
    const stdfs::path target = fresh / "Notes/a.md";
    const stdfs::path recovery = fresh / ".harrowmere/recovery";
    test::write_bytes(target, kOld);
    VerifiedWriteOptions options;
    options.checked_revision = content_revision(kOld);
    // after_swap runs between the swap and the read-back, which is the window this test targets.
    options.after_swap = [&] { c.other_writer(target); };
    auto written = write_file_verified(fresh.path(), target, kNew, options);
    ASSERT_FALSE(written);
    const std::string marker = std::string(external_change_error) + " Unsaved content recovery: ";
    ASSERT_TRUE(written.error().text.starts_with(marker)) << written.error().text;
    EXPECT_EQ(test::read_bytes(named_path(written.error().text, marker)), kNew);
    if (c.target_holds) {
      EXPECT_EQ(test::read_bytes(target), *c.target_holds);
    } else {
      EXPECT_FALSE(test::path_exists(target));
    }
    // Recovery names are not predictable, so the test compares the multiset of contents: one copy
    // of the prior bytes and one of ours.
    std::multiset<std::string> kept;
    for (const auto& n : test::names_in(recovery)) kept.insert(test::read_bytes(recovery / n));
    EXPECT_EQ(kept, (std::multiset<std::string>{std::string(kOld), std::string(kNew)}));
  }
}

// One row per way a write can fail. Whatever fails, the target holds the old or the new
// bytes (or, for a new file, nothing or the new bytes), and a path named in the message
// exists and holds the new bytes.
struct FaultCase {
  const char* name;
  // A count of 0 keeps the fault active for every later matching call; the path suffix limits the
  // fault to paths ending with it, and "" matches any path.
  std::vector<std::tuple<Op, int, int, int, std::string>> faults;  // op, nth, errno, count (0: all), path suffix
  bool existing;       // the target exists before the write
  bool succeeds;
  std::string prefix;  // the error text begins with this
  std::string_view target_holds;
  // kPreserved.data() and kReadBack.data() can serve as C strings because both views cover whole
  // string literals, which end in a NUL.
  const char* named_marker;  // the message names a path after this marker (nullptr: none)
  std::vector<std::string> recovery_prefixes;  // what the recovery folder holds afterwards
  bool temp_left;
};

TEST_F(VerifiedWriter, EveryFailurePathKeepsOldOrNewBytes) {
  const std::string eio = "Input/output error (os error 5)";
  // Rows whose nth is above 1 target a later call of the same operation: in "no hard links,
  // read-back" reads 1 and 2 belong to the backup copy, so read 3 is the read-back; in "read-back
  // and restore" the third rename fails, so the target ends up empty and recovery holds both the
  // prior and the unverified bytes.
  const std::vector<FaultCase> cases = {
      {"temp create", {{Op::open, 1, EACCES, 1, ""}}, true, false, "Permission denied (os error 13)", kOld, nullptr, {}, false},
      // A part-written temporary file is removed before the answer: on a full disk it would
      // keep the disk full.
      {"temp write", {{Op::write, 1, ENOSPC, 1, ""}}, true, false, "No space left on device (os error 28)", kOld, nullptr, {}, false},
      {"temp flush", {{Op::flush, 1, EIO, 1, ""}}, true, false, eio, kOld, nullptr, {}, false},
      {"recovery folder", {{Op::mkdir, 1, EACCES, 1, ".harrowmere"}}, true, false, "Permission denied (os error 13)", kOld, nullptr, {}, false},
      {"target look-up", {{Op::stat, 1, EACCES, 1, "/a.md"}}, true, false, "Permission denied (os error 13)" + std::string(kPreserved), kOld, kPreserved.data(), {"a.md.failed-"}, false},
      {"swap", {{Op::exchange, 1, EIO, 1, ""}}, true, false, eio + std::string(kPreserved), kOld, kPreserved.data(), {"a.md.failed-"}, false},
      // The displaced file cannot be renamed into recovery (another file system): it is copied.
      {"displaced file copied", {{Op::rename, 1, EXDEV, 1, ""}}, true, true, "", kNew, nullptr, {}, false},
      // No exchange on this file system: a hard link of the prior file, then a rename.
      {"no exchange", {{Op::exchange, 1, EINVAL, 1, ""}}, true, true, "", kNew, nullptr, {}, false},
      {"no exchange, backup link", {{Op::exchange, 1, EINVAL, 1, ""}, {Op::link, 1, EIO, 1, ""}}, true, false, eio + std::string(kPreserved), kOld, kPreserved.data(), {"a.md.failed-"}, false},
      {"no exchange, swap rename", {{Op::exchange, 1, EINVAL, 1, ""}, {Op::rename, 1, EIO, 1, ""}}, true, false, eio + std::string(kPreserved), kOld, kPreserved.data(), {"a.md.failed-"}, false},
      // Neither exchange nor hard links: the prior version is kept as a copy, and is what
      // comes back when the read-back fails (reads 1 and 2 are the copy's).
      {"no hard links", {{Op::exchange, 1, EINVAL, 1, ""}, {Op::link, 1, EPERM, 1, ""}}, true, true, "", kNew, nullptr, {}, false},
      {"no hard links, read-back", {{Op::exchange, 1, EINVAL, 1, ""}, {Op::link, 1, EPERM, 1, ""}, {Op::read, 3, EIO, 1, ""}}, true, false, std::string(kReadBack), kOld, kReadBack.data(), {"a.md.unverified-"}, false},
      {"no hard links, copy fails", {{Op::exchange, 1, EINVAL, 1, ""}, {Op::link, 1, EPERM, 1, ""}, {Op::write, 2, ENOSPC, 1, ""}}, true, false, "No space left on device (os error 28)" + std::string(kPreserved), kOld, kPreserved.data(), {"a.md.failed-"}, false},
      {"new file rename", {{Op::rename, 1, EXDEV, 1, ""}}, false, false, "Invalid cross-device link (os error 18)" + std::string(kPreserved), "", kPreserved.data(), {"a.md.failed-"}, false},
      // The swap and the rescue of the temporary file both fail: the message names the
      // temporary file, which stays beside the target.
      {"swap and rescue rename", {{Op::exchange, 1, EIO, 1, ""}, {Op::rename, 1, EIO, 0, ""}}, true, false, eio + std::string(kPreserved), kOld, kPreserved.data(), {}, true},
      {"read-back", {{Op::read, 1, EIO, 1, ""}}, true, false, std::string(kReadBack), kOld, kReadBack.data(), {"a.md.unverified-"}, false},
      {"read-back of a new file", {{Op::read, 1, EIO, 1, ""}}, false, false, std::string(kReadBack), "", kReadBack.data(), {"a.md.unverified-"}, false},
      {"read-back and move away", {{Op::read, 1, EIO, 1, ""}, {Op::rename, 2, EIO, 1, ""}}, true, false, std::string(kReadBack), kOld, kReadBack.data(), {"a.md.unverified-"}, false},
      {"read-back and restore", {{Op::read, 1, EIO, 1, ""}, {Op::rename, 3, EIO, 1, ""}}, true, false, eio, "", nullptr, {"a.md.previous-", "a.md.unverified-"}, false},
      {"backup removal", {{Op::remove, 1, EBUSY, 1, ""}}, true, true, "", kNew, nullptr, {"a.md.previous-"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir fresh;
    const auto t = fresh / "Notes/a.md";
    const auto rec = fresh / ".harrowmere/recovery";
    if (c.existing) test::write_bytes(t, kOld);
    // For a new-file row no old file is written, so the note's folder is created here to keep the
    // writer's folder step out of the test.
    stdfs::create_directories(t.parent_path());
    // Clearing before injecting gives every row the same starting state, whatever the previous row
    // left armed.
    sys::clear_faults();
    for (const auto& [op, nth, err, count, suffix] : c.faults)
      sys::inject_fault(op, static_cast<std::uint64_t>(nth), err, static_cast<std::uint64_t>(count), suffix);
    auto written = write_file_verified(fresh.path(), t, kNew);
    // Faults are cleared before the checks, so a fault with count 0 that is still armed cannot
    // affect the test's own reads and listings.
    sys::clear_faults();

    EXPECT_EQ(written.has_value(), c.succeeds) << (written ? "" : written.error().text);
    if (!written) {
      EXPECT_TRUE(written.error().text.starts_with(c.prefix)) << written.error().text;
    }
    // An empty target_holds means the target must be absent: for a new file because nothing was
    // saved, and for an existing one because the restore failed.
    if (c.target_holds.empty() && !c.existing) {
      EXPECT_FALSE(test::path_exists(t));
    } else if (c.target_holds.empty()) {
      // The restore itself failed: the prior version waits in recovery.
      EXPECT_FALSE(test::path_exists(t));
    } else {
      EXPECT_EQ(test::read_bytes(t), c.target_holds);
    }
    if (c.named_marker) {
      const std::string named = named_path(written.error().text, c.named_marker);
      ASSERT_TRUE(test::path_exists(named)) << named;
      EXPECT_EQ(test::read_bytes(named), kNew);
    }
    const auto names = test::names_in(rec);
    // Comparing the counts first keeps the index loop below within both vectors.
    ASSERT_EQ(names.size(), c.recovery_prefixes.size()) << ::testing::PrintToString(names);
    // Prefixes are matched by position, so names_in's order matters: "a.md.previous-" comes before
    // "a.md.unverified-".
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_TRUE(names[i].starts_with(c.recovery_prefixes[i])) << names[i];
      // A "previous" file is the prior version; every other recovery file must hold the new bytes.
      if (names[i].starts_with("a.md.previous-")) EXPECT_EQ(test::read_bytes(rec / names[i]), kOld);
      else EXPECT_EQ(test::read_bytes(rec / names[i]), kNew);
    }
    // The target's folder is scanned for temporary names; one may remain only where the row says
    // so, and only holding a prefix of kNew.
    bool temp_found = false;
    for (const auto& n : test::names_in(t.parent_path())) {
      if (!is_temp_file_name(n)) continue;
      temp_found = true;
      const std::string held = test::read_bytes(t.parent_path() / n);
      EXPECT_TRUE(kNew.starts_with(held)) << "a temporary file holds part of the new bytes only";
    }
    EXPECT_EQ(temp_found, c.temp_left);
  }
}

// counted fails the first call of op, performs one write and returns how many suffixes it took,
// with the same arithmetic as in SuccessLeavesOnlyTheNewFile.
TEST_F(VerifiedWriter, SuffixesTakenByFailedWrites) {
  test::write_bytes(target, kOld);
  auto counted = [&](Op op) {
    sys::inject_fault(op, 1, EIO);
    const auto before = suffix_counter(unique_suffix());
    (void)write_file_verified(root.path(), target, kNew);
    sys::clear_faults();
    return suffix_counter(unique_suffix()) - before - 1;
  };
  // Each of these failed writes takes three suffixes, one more than the two a successful write
  // takes.
  EXPECT_EQ(counted(Op::read), 3u);
  EXPECT_EQ(counted(Op::exchange), 3u);
}

// 120 two-byte characters make 240 bytes and ".md" brings the name to 243, so "." plus a marker
// and suffix push it past 255 bytes and the name must be cut.
TEST_F(VerifiedWriter, LongNamesAreShortenedAtCharacterBoundaries) {
  std::string name;
  while (name.size() < 240) name += "\xC3\xA9";  // two bytes each
  name += ".md";
  const auto t = root / name;
  ASSERT_TRUE(write_file_verified(root.path(), t, kOld));
  // The second write has a prior file, so it needs both a temporary and a backup name, and both
  // must be shortened to fit.
  ASSERT_TRUE(write_file_verified(root.path(), t, kNew)) << "temporary and backup names fit";

  // Failing the exchange makes the writer keep the content under a ".failed-" name, whose
  // shortened form is then checked.
  sys::inject_fault(Op::exchange, 1, EIO);
  auto failed = write_file_verified(root.path(), t, "lost?");
  sys::clear_faults();
  ASSERT_FALSE(failed);
  const stdfs::path kept = named_path(failed.error().text, kPreserved);
  EXPECT_EQ(test::read_bytes(kept), "lost?");
  const std::string kept_name = kept.filename().string();
  EXPECT_LE(kept_name.size(), 255u);
  EXPECT_TRUE(is_valid_utf8(kept_name));
  EXPECT_TRUE(kept_name.find(".failed-") != std::string::npos);
  EXPECT_TRUE(kept_name.ends_with(".tmp"));
}

// bounded_file_name joins prefix, name and suffix, shortening only the name when the total would
// exceed 255 bytes.
TEST(BoundedFileName, NeverCutsMarkersOrSuffix) {
  EXPECT_EQ(bounded_file_name(".", "a.md", ".vexo-tmp-1-2-3"), ".a.md.vexo-tmp-1-2-3");
  const std::string long_name(300, 'x');
  // The suffix ".vexo-tmp-1-2-3" is 15 bytes and the prefix 1, so 239 of the 300 'x' characters
  // remain: 1 + 239 + 15 = 255.
  const auto bounded = bounded_file_name(".", long_name, ".vexo-tmp-1-2-3");
  EXPECT_EQ(bounded.size(), 255u);
  EXPECT_TRUE(bounded.ends_with("x.vexo-tmp-1-2-3"));
  // "€" is three bytes; a cut inside it backs off to its start.
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";
  // With no prefix and a 4-byte suffix, 251 bytes are left for the name; 83 whole euro signs fill
  // 249 of them, and cutting at 251 would split the 84th.
  const auto cut = bounded_file_name("", euros, ".bak");
  EXPECT_LE(cut.size(), 255u);
  EXPECT_TRUE(is_valid_utf8(cut));
  EXPECT_TRUE(cut.ends_with("\xE2\x82\xAC.bak"));
}

// The plain writer needs no workspace root and uses no recovery folder; its leftovers stay beside
// the target.
class SimpleWriter : public ::testing::Test {
 protected:
  TempDir dir;
  stdfs::path target = dir / "config/workspace.json";
  test::FaultGuard guard;
};

// The second call replaces an existing file, which must keep its 0600 mode and leave no temporary
// or backup file.
TEST_F(SimpleWriter, WritesNewAndReplacesWithoutLeftovers) {
  ASSERT_TRUE(write_file_atomic(target, kOld));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomic(target, kNew));
  EXPECT_EQ(test::read_bytes(target), kNew);
  EXPECT_EQ(test::names_in(target.parent_path()), std::vector<std::string>{"workspace.json"});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SimpleWriter, FailedSwapLeavesTargetAndNoTemporaryFile) {
  ASSERT_TRUE(write_file_atomic(target, kOld));
  // Both ways of swapping are made to fail in turn; either failure must leave the old bytes and no
  // temporary file.
  for (Op op : {Op::exchange, Op::link}) {
    // EINVAL from exchange makes the writer fall back to a hard link and a rename, so the link
    // fault is reached.
    if (op == Op::link) sys::inject_fault(Op::exchange, 1, EINVAL);  // no exchange here: link, then rename
    sys::inject_fault(op, 1, EIO);
    auto written = write_file_atomic(target, kNew);
    sys::clear_faults();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "Input/output error (os error 5)");
    EXPECT_EQ(test::read_bytes(target), kOld);
  }
  EXPECT_EQ(test::names_in(target.parent_path()), std::vector<std::string>{"workspace.json"});
}

// A backup that cannot be removed does not fail the write; it stays beside the target under a
// backup name.
TEST_F(SimpleWriter, BackupThatCannotBeRemovedStaysBesideAndTheWriteCounts) {
  ASSERT_TRUE(write_file_atomic(target, kOld));
  sys::inject_fault(Op::remove, 1, EBUSY);
  ASSERT_TRUE(write_file_atomic(target, kNew));
  sys::clear_faults();
  EXPECT_EQ(test::read_bytes(target), kNew);
  const auto names = test::names_in(target.parent_path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "workspace.json");
  // The backup name is the target's name, ".backup-", the process id and a dash.
  EXPECT_TRUE(names[1].starts_with("workspace.json.backup-" + std::to_string(::getpid()) + "-")) << names[1];
  EXPECT_EQ(test::read_bytes(target.parent_path() / names[1]), kOld);
}

// A drawing's leftovers carry the drawing's name, so that they can be told apart and swept.
TEST_F(SimpleWriter, LeftoversAreNamedAfterTheFileWritten) {
  // The name carries several dots, which shows that leftovers keep the whole file name and not
  // only its stem.
  const stdfs::path ink = dir / "ink/Notes/a.md.ink.json";
  ASSERT_TRUE(write_file_atomic(ink, kOld));
  const std::string pid = std::to_string(::getpid());
  sys::inject_fault(Op::remove, 1, EBUSY);
  ASSERT_TRUE(write_file_atomic(ink, kNew));
  sys::clear_faults();
  auto names = test::names_in(ink.parent_path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "a.md.ink.json");
  EXPECT_TRUE(names[1].starts_with("a.md.ink.json.backup-" + pid + "-")) << names[1];
  EXPECT_TRUE(is_backup_file_name(names[1])) << names[1];
  EXPECT_EQ(test::read_bytes(ink.parent_path() / names[1]), kOld);
  stdfs::remove(ink.parent_path() / names[1]);

  // A swap that fails and a temporary that cannot be removed after it.
  sys::inject_fault(Op::exchange, 1, EIO);
  // The exchange fault fails the write, and the remove fault keeps its temporary file in the
  // folder.
  sys::inject_fault(Op::remove, 1, EBUSY);
  EXPECT_FALSE(write_file_atomic(ink, kOld));
  sys::clear_faults();
  names = test::names_in(ink.parent_path());
  ASSERT_EQ(names.size(), 2u);
  // The leftover is "." plus the file name, temp_file_marker and the process id; the target keeps
  // the bytes of the last successful write.
  EXPECT_TRUE(names[0].starts_with(".a.md.ink.json" + std::string(temp_file_marker) + pid + "-")) << names[0];
  EXPECT_EQ(test::read_bytes(ink), kNew);
}

TEST(BackupFileName, OnlyTheSimpleWritersFormCounts) {
  // Accepted names end in ".backup-" followed by exactly three numeric fields after a non-empty
  // base; the rejected ones have two or four fields, an extension after them, an empty base, an
  // empty or non-numeric field, or a different word before ".backup-".
  for (std::string_view name : {"a.md.ink.json.backup-12-1700000000-3", "workspace.json.backup-1-2-3"})
    EXPECT_TRUE(is_backup_file_name(name)) << name;
  for (std::string_view name : {"a.md.backup-1-2", "a.md.backup-1-2-3.md", "a.backup-1-2-3-4", ".backup-1-2-3",
                                "a.backup--1-2", "a.backup-1-2-", "a.backup-replace.1-2-3.bak", "plan.backup-x.md"})
    EXPECT_FALSE(is_backup_file_name(name)) << name;
}

// A target whose stat is refused must be treated as a failure, not as a missing file, so the old
// bytes stay.
TEST_F(SimpleWriter, UnreadableTargetIsNotTakenAsNew) {
  ASSERT_TRUE(write_file_atomic(target, kOld));
  sys::inject_fault(Op::stat, 1, EACCES, 1, "/workspace.json");
  EXPECT_FALSE(write_file_atomic(target, kNew));
  sys::clear_faults();
  EXPECT_EQ(test::read_bytes(target), kOld);
  // A bare file name has no parent folder and is rejected before any write.
  EXPECT_EQ(write_file_atomic("workspace.json", kNew).error().text, "Configuration path has no parent.");
}

// move_to_recovery moves a file into the workspace's recovery folder under
// "<name>.<label>.<pid>-….bak".
TEST(MoveToRecovery, MovesUnderALabelledNameAndNeverReplaces) {
  TempDir root;
  test::FaultGuard guard;
  test::write_bytes(root / "Notes/a.md", "bye");
  auto moved = move_to_recovery(root.path(), root / "Notes/a.md", "deleted");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->parent_path(), root / ".harrowmere/recovery");
  const std::string name = moved->filename().string();
  EXPECT_TRUE(name.starts_with("a.md.deleted." + std::to_string(::getpid()) + "-")) << name;
  EXPECT_TRUE(name.ends_with(".bak"));
  EXPECT_EQ(test::read_bytes(*moved), "bye");
  EXPECT_FALSE(test::path_exists(root / "Notes/a.md"));

  test::write_bytes(root / "Notes/b.md", "stay");
  // With its rename failing the move reports failure and leaves the file where it was.
  sys::inject_fault(Op::rename, 1, EIO);
  EXPECT_FALSE(move_to_recovery(root.path(), root / "Notes/b.md", "deleted"));
  EXPECT_EQ(test::read_bytes(root / "Notes/b.md"), "stay");

  test::write_bytes(root / std::string("bad\xFF.md"), "x");
  sys::clear_faults();
  // A name that is not valid UTF-8 is replaced with "recovered-file" in the recovery name.
  auto odd = move_to_recovery(root.path(), root / std::string("bad\xFF.md"), "backup-replace");
  ASSERT_TRUE(odd);
  EXPECT_TRUE(odd->filename().string().starts_with("recovered-file.backup-replace."));
}

// collision_safe_path checks candidates in turn and returns the first free one: "(label)", then
// "(label 2)", "(label 3)" and so on.
TEST(CollisionSafePath, NamesInOrder) {
  TempDir root;
  test::FaultGuard guard;
  const auto notes = root / "Notes";
  EXPECT_EQ(collision_safe_path(notes / "plan.md", "copy").value(), notes / "plan (copy).md");
  test::write_bytes(notes / "plan (copy).md", "");
  EXPECT_EQ(collision_safe_path(notes / "plan.md", "copy").value(), notes / "plan (copy 2).md");
  test::write_bytes(notes / "plan (copy 2).md", "");
  EXPECT_EQ(collision_safe_path(notes / "plan.md", "copy").value(), notes / "plan (copy 3).md");
  // A name without an extension gets ".md".
  EXPECT_EQ(collision_safe_path(notes / "draft", "copy").value(), notes / "draft (copy).md");
  // Only the last extension is split off, so "archive.tar" is kept whole as the stem.
  EXPECT_EQ(collision_safe_path(notes / "archive.tar.md", "imported").value(), notes / "archive.tar (imported).md");
  EXPECT_EQ(collision_safe_path(notes / std::string("bad\xFF.md"), "copy").error().text, "File name is invalid.");
  // An invalid stem is an error, while an invalid extension is replaced with ".md".
  EXPECT_EQ(collision_safe_path(notes / std::string("ok.m\xFF"), "copy").value(), notes / "ok (copy).md");
  EXPECT_EQ(collision_safe_path("plan.md", "copy").error().text, "File has no parent.");

  // The stat of the third candidate fails, and that error is returned instead of the name.
  sys::inject_fault(Op::stat, 1, EACCES, 1, "(copy 3).md");
  EXPECT_EQ(collision_safe_path(notes / "plan.md", "copy").error().text, "Permission denied (os error 13)");
}

// Consecutive unique_suffix calls differ by one in their counter, and each begins with the process
// id.
TEST(UniqueNames, SuffixAndMarkers) {
  const std::string a = unique_suffix();
  const std::string b = unique_suffix();
  EXPECT_TRUE(a.starts_with(std::to_string(::getpid()) + "-"));
  EXPECT_EQ(suffix_counter(b), suffix_counter(a) + 1);
  const auto seconds = std::stoull(unix_seconds_text());
  EXPECT_GT(seconds, 1'600'000'000u);
  EXPECT_TRUE(is_temp_file_name(".a.md.vexo-tmp-1-2-3"));
  EXPECT_TRUE(is_temp_file_name(".workspace.json.vexo-tmp-9"));
  // The marker may appear anywhere in the name, even without a leading dot or anything after it.
  EXPECT_TRUE(is_temp_file_name("x.vexo-tmp-"));
  // The marker is matched with its case, so the uppercase form is not a temporary name.
  EXPECT_FALSE(is_temp_file_name(".a.md.VEXO-TMP-1"));
}

TEST(FaultSeam, ReadFromTheEnvironmentByTheDriver) {
  // The swap of a.md fails in the driver process; the rescue of its temporary file does not
  // (its paths do not end in "/a.md"), so the content lands in the recovery folder.
  test::HermeticHome home;
  const auto ws = home.scratch() / "ws";
  stdfs::create_directories(ws);
  // The specification reads op:nth:errno:path suffix, here starting from the first rename and
  // ending in "/a.md".
  test::Driver driver(home, {.env = {{"HARROWMERE_FAULT", "rename:1+:EIO:/a.md"}}});
  const auto activated = driver.call(
      "activate_workspace", "{\"path\":" + test::quoted(ws.string()) + ",\"allowNonEmpty\":false}");
  ASSERT_TRUE(activated.is_ok) << activated.line;
  const auto saved = driver.call(
      "save_workspace_file",
      R"({"relativePath":"a.md","content":"kept words","expectedRevision":null,"force":false})");
  ASSERT_FALSE(saved.is_ok) << saved.line;
  const std::string prefix = "Input/output error (os error 5)" + std::string(kPreserved);
  ASSERT_TRUE(saved.err.starts_with(prefix)) << saved.err;
  const stdfs::path kept = saved.err.substr(prefix.size());
  // The driver reports the canonical workspace path, so the expected folder is built from
  // stdfs::canonical(ws).
  EXPECT_EQ(kept.parent_path(), stdfs::canonical(ws) / ".harrowmere/recovery");
  EXPECT_EQ(test::read_bytes(kept), "kept words");
  EXPECT_FALSE(test::path_exists(ws / "a.md"));
}

// A malformed specification is rejected as a whole and leaves no fault armed, as the next write
// shows.
TEST(FaultSeam, MalformedSpecificationsChangeNothing) {
  test::FaultGuard guard;
  // The rejected texts lack fields, give a non-numeric or zero nth, name an unknown operation or
  // errno, or add an incomplete second entry.
  for (const char* text : {"rename", "rename:x:EIO", "rename:0:EIO", "nosuch:1:EIO", "rename:1:EWHAT", "write:1:EIO,open"}) {
    EXPECT_FALSE(sys::set_faults_from_text(text)) << text;
  }
  TempDir dir;
  EXPECT_TRUE(write_file_atomic(dir / "x.json", "{}"));
  // A new file costs two flushes: the file, then its folder.
  ASSERT_TRUE(sys::set_faults_from_text("flush:3:28"));
  EXPECT_TRUE(write_file_atomic(dir / "y.json", "{}"));
  EXPECT_EQ(write_file_atomic(dir / "z.json", "{}").error().text, "No space left on device (os error 28)");
}

}  // namespace
}  // namespace hm
