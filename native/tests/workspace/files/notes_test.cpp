/*
 * Checks how note files are decoded, read and saved. decode_note_bytes picks the encoding from a
 * leading UTF-8 or UTF-16 mark, or else requires plain UTF-8. The read functions report content,
 * encoding, a revision of the raw bytes and whether the note may be written back as UTF-8. Saves
 * are guarded by an expected revision, where none means no file. IfChanged::overwrite forces past
 * a revision mismatch but not past an encoding refusal. A version replaced at the last moment or
 * by a forced save is copied into a recovery folder.
 */
#include "workspace/files/notes.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "records/records.hpp"
#include "support/fixtures.hpp"
#include "support/store_support.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

// Revision a zero-byte note is given; it is compared both for an empty file on disk and for a
// Daily note saved empty.
constexpr const char* kEmptyRevision = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kUnknown = "File encoding is unknown or invalid. Original bytes were left untouched.";
constexpr const char* kUtf16Odd = "UTF-16 file has an incomplete code unit.";
constexpr const char* kUtf16Bad = "UTF-16 file contains invalid text. Original bytes were left untouched.";
// Coded refusals put a code before the bar and the message after it.
constexpr const char* kExternal = "EXTERNAL_CHANGE|This file changed outside Harrowmere.";
constexpr const char* kExists = "FILE_EXISTS|A note already exists at this path. It was not overwritten.";

// Conversion-required refusal for a note in the given encoding; the same text comes back in both
// save modes.
std::string refusal(const char* label) {
  return std::string("ENCODING_CONVERSION_REQUIRED|This file uses ") + label +
         ". It was not overwritten; explicit UTF-8 conversion is required.";
}

struct DecodeCase {
  std::string bytes;
  std::string text;      // expected text when it decodes
  std::string encoding;  // "" when an error is expected
  std::string error;
};

// An empty input or a mark alone decodes to empty text, and the mark never appears in the text.
// After a UTF-8 mark, faults keep the standard decoder's wording, with indices counted from just
// past the mark. Without a mark, bad UTF-8 gives the generic unknown-encoding text, so an
// incomplete mark or a lone first byte of a UTF-16 mark is not taken as a mark.
TEST(DecodeNoteBytes, EncodingsAndEveryDecodingError) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<DecodeCase> cases = {
      {"", "", "utf-8", ""},
      {"h\xC3\xA9llo", "h\xC3\xA9llo", "utf-8", ""},
      {"a", "a", "utf-8", ""},
      {bom, "", "utf-8-bom", ""},
      {bom + "# Plan", "# Plan", "utf-8-bom", ""},
      {"\xFF\xFE", "", "utf-16-le", ""},
      {"\xFE\xFF", "", "utf-16-be", ""},
      // UTF-8 after a mark: the standard decoder's description of the first fault.
      {bom + "a\xFF", "", "", "invalid utf-8 sequence of 1 bytes from index 1"},
      {bom + "\xE2\x82\x41", "", "", "invalid utf-8 sequence of 2 bytes from index 0"},
      {bom + "\xF0\x9F\x98\x41", "", "", "invalid utf-8 sequence of 3 bytes from index 0"},
      {bom + "\xED\xA0\x80", "", "", "invalid utf-8 sequence of 1 bytes from index 0"},
      {bom + "\xC0\x80", "", "", "invalid utf-8 sequence of 1 bytes from index 0"},
      {bom + "ab\xE2\x82", "", "", "incomplete utf-8 byte sequence from index 2"},
      {bom + "\xF0", "", "", "incomplete utf-8 byte sequence from index 0"},
      // UTF-16.
      {"\xFF\xFE" "a", "", "", kUtf16Odd},
      {"\xFF\xFE\x3D\xD8", "", "", kUtf16Bad},
      {std::string("\xFF\xFE\x00\xDC", 4), "", "", kUtf16Bad},
      {std::string("\xFE\xFF\xD8\x3D\x00\x61", 6), "", "", kUtf16Bad},
      // No mark: plain UTF-8 or nothing.
      {"a\xFF", "", "", kUnknown},
      {"\xEF\xBB", "", "", kUnknown},
      {"\xFE", "", "", kUnknown},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    auto decoded = decode_note_bytes(c.bytes);
    if (c.encoding.empty()) {
      ASSERT_FALSE(decoded) << "case " << i;
      EXPECT_EQ(decoded.error().text, c.error) << "case " << i;
      EXPECT_EQ(decoded.error().kind, ErrorKind::invalid_data) << "case " << i;
    } else {
      ASSERT_TRUE(decoded) << "case " << i << ": " << decoded.error().text;
      EXPECT_EQ(decoded->text, c.text) << "case " << i;
      EXPECT_EQ(decoded->encoding, c.encoding) << "case " << i;
    }
  }
}

TEST(DecodeNoteBytes, FaultsFoundAtTheirIndexInLongNotes) {
  // Long enough that a scan in wide steps is used; faults and characters sit on and around
  // the step boundaries.
  const std::string bom = "\xEF\xBB\xBF";
  std::string mixed;
  while (mixed.size() < 300) mixed += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  // Forty different ASCII prefixes move every multibyte character across each step position. The
  // same text without a mark must also decode.
  for (std::size_t shift = 0; shift < 40; ++shift) {
    const std::string text = std::string(shift, 'a') + mixed;
    auto decoded = decode_note_bytes(bom + text);
    ASSERT_TRUE(decoded) << "shift " << shift << ": " << decoded.error().text;
    EXPECT_EQ(decoded->text, text);
    EXPECT_TRUE(decode_note_bytes(text)) << "shift " << shift;
  }
  const std::vector<std::pair<std::string, std::string>> faults = {
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index "},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index "},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index "},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index "},
      {"\xE2\x82\x41", "invalid utf-8 sequence of 2 bytes from index "},
      {"\xF0\x9F\x98\x41", "invalid utf-8 sequence of 3 bytes from index "},
  };
  for (std::size_t at : {0, 1, 31, 32, 33, 63, 64, 65, 100, 190}) {
    for (const auto& [bad, message] : faults) {
      // The fault sits at byte at among ASCII padding, so the reported index must equal at.
      // Without the mark, the generic text replaces the index.
      const std::string bytes = std::string(at, 'a') + bad + std::string(200 - at, 'b');
      auto decoded = decode_note_bytes(bom + bytes);
      ASSERT_FALSE(decoded) << "at " << at;
      EXPECT_EQ(decoded.error().text, message + std::to_string(at));
      EXPECT_EQ(decode_note_bytes(bytes).error().text, kUnknown) << "at " << at;
    }
    // An unfinished multibyte character at the very end is reported as incomplete, at its starting
    // index.
    const std::string cut = std::string(at + 64, 'a') + "\xE2\x82";
    EXPECT_EQ(decode_note_bytes(bom + cut).error().text,
              "incomplete utf-8 byte sequence from index " + std::to_string(at + 64));
  }
}

TEST(DecodeNoteBytes, Utf16BothOrdersOutsideTheBasicPlane) {
  // "a", U+1F600, "é"
  const std::string le("\xFF\xFE" "a\x00" "\x3D\xD8\x00\xDE" "\xE9\x00", 10);
  const std::string be("\xFE\xFF" "\x00" "a" "\xD8\x3D\xDE\x00" "\x00\xE9", 10);
  const std::string expected = "a\xF0\x9F\x98\x80\xC3\xA9";
  EXPECT_EQ(decode_note_bytes(le).value().text, expected);
  EXPECT_EQ(decode_note_bytes(le).value().encoding, "utf-16-le");
  EXPECT_EQ(decode_note_bytes(be).value().text, expected);
  EXPECT_EQ(decode_note_bytes(be).value().encoding, "utf-16-be");
}

class NoteFiles : public ::testing::Test {
 protected:
  TempDir root;
  stdfs::path at(const char* rel) { return root / rel; }
};

// A save with no revision creates the note and returns the content revision of the text, with no
// recovery copy. The same call again meets the existing note and is refused as FILE_EXISTS. After
// an outside edit, the old revision succeeds only in overwrite mode.
TEST_F(NoteFiles, SaveCycleGivesRevisionsAndCodedRefusals) {
  auto first = save_note_file(root.path(), "Notes/a.md", "one", std::nullopt, IfChanged::refuse);
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(first->relative_path, "Notes/a.md");
  EXPECT_EQ(first->revision, content_revision("one"));
  EXPECT_FALSE(first->recovery_path.has_value());
  EXPECT_FALSE(first->deleted);

  auto again = save_note_file(root.path(), "Notes/a.md", "two", std::nullopt, IfChanged::refuse);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text, kExists);
  EXPECT_EQ(again.error().kind, ErrorKind::already_exists);

  auto second = save_note_file(root.path(), "Notes/a.md", "two", first->revision, IfChanged::refuse);
  ASSERT_TRUE(second) << second.error().text;

  test::write_bytes(at("Notes/a.md"), "edited elsewhere");
  auto stale = save_note_file(root.path(), "Notes/a.md", "three", second->revision, IfChanged::refuse);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().text, kExternal);
  EXPECT_EQ(test::read_bytes(at("Notes/a.md")), "edited elsewhere");

  ASSERT_TRUE(save_note_file(root.path(), "Notes/a.md", "three", second->revision, IfChanged::overwrite));
  auto read = read_note_file(root.path(), "Notes/a.md");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->content, "three");
  // A note saved here reads as plain UTF-8 that may be written back.
  EXPECT_EQ(read->encoding, "utf-8");
  EXPECT_TRUE(read->writable_as_utf8);
  EXPECT_EQ(read->revision, content_revision("three"));
  EXPECT_TRUE(read->modified_at_ms.has_value());
}

// Marked and UTF-16 notes can be read but not written back as UTF-8, while undecodable ones fail
// to read at all. Every save is refused in both modes, and the bytes stay as they were.
TEST_F(NoteFiles, NotesThatAreNotPlainUtf8AreNeverOverwritten) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string read_error;  // "" when the note reads
    std::string save_error;
  };
  const std::vector<Case> cases = {
      {"bom.md", "\xEF\xBB\xBF" "hi", "", refusal("utf-8-bom")},
      {"le.md", std::string("\xFF\xFEh\0", 4), "", refusal("utf-16-le")},
      {"lone.md", "\xFF\xFE\x3D\xD8", kUtf16Bad, kUtf16Bad},
      {"bad.md", "a\xFF", kUnknown, kUnknown},
  };
  for (const auto& c : cases) {
    test::write_bytes(at(c.name), c.bytes);
    auto read = read_note_file(root.path(), c.name);
    if (c.read_error.empty()) {
      ASSERT_TRUE(read) << c.name;
      EXPECT_FALSE(read->writable_as_utf8) << c.name;
      // The revision comes from the raw bytes, not from the decoded text.
      EXPECT_EQ(read->revision, content_revision(c.bytes)) << c.name;
    } else {
      EXPECT_EQ(read.error().text, c.read_error) << c.name;
    }
    for (IfChanged if_changed : {IfChanged::refuse, IfChanged::overwrite}) {
      // The expected revision matches the bytes on disk, so each refusal comes from the encoding
      // and not from a revision mismatch.
      auto saved = save_note_file(root.path(), c.name, "new", content_revision(c.bytes), if_changed);
      ASSERT_FALSE(saved) << c.name;
      EXPECT_EQ(saved.error().text, c.save_error) << c.name << " overwrite " << (if_changed == IfChanged::overwrite);
    }
    EXPECT_EQ(test::read_bytes(at(c.name)), c.bytes) << c.name;
  }
}

TEST_F(NoteFiles, EmptyNoteAndMissingNote) {
  test::write_bytes(at("empty.md"), "");
  auto read = read_note_file(root.path(), "empty.md");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->content, "");
  EXPECT_EQ(read->revision, kEmptyRevision);

  // A missing note and a folder at the note's path both give the does-not-exist text rather than
  // an OS error.
  auto missing = read_note_file(root.path(), "none.md");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "The note file does not exist.");
  EXPECT_EQ(missing.error().kind, ErrorKind::not_found);

  stdfs::create_directory(at("folder.md"));
  EXPECT_EQ(read_note_file(root.path(), "folder.md").error().text, "The note file does not exist.");
}

TEST_F(NoteFiles, ModificationTimeBefore1970IsNull) {
  test::write_bytes(at("old.md"), "x");
  // Both times are set one day before the epoch; such a time gives no millisecond value rather
  // than a negative one.
  const timespec times[2] = {{-86400, 0}, {-86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("old.md").c_str(), times, 0), 0);
  EXPECT_FALSE(read_note_file(root.path(), "old.md").value().modified_at_ms.has_value());
}

TEST_F(NoteFiles, UnreadableMetadataIsNotANewNote) {
  // Only "absent" makes a save write fresh; any other failure stops it.
  test::write_bytes(at("a.md"), "keep");
  // The inside-Workspace check's look-up, then the save's own look, which is opening the note.
  for (const auto op : {sys::Op::stat, sys::Op::open}) {
    test::FaultGuard guard;
    sys::inject_fault(op, 1, EACCES, 1, "/a.md");
    auto saved = save_note_file(root.path(), "a.md", "new", std::nullopt, IfChanged::overwrite);
    ASSERT_FALSE(saved);
    // The OS error text comes back with no prefix.
    EXPECT_EQ(saved.error().text, "Permission denied (os error 13)");
    EXPECT_EQ(test::read_bytes(at("a.md")), "keep");
  }
}

// The save succeeds with its own text, and the version written during the hook is copied into the
// recovery folder under a name starting with the note's name.
TEST_F(NoteFiles, OutsideEditBetweenCheckAndSwapIsKeptInRecovery) {
  auto first = save_note_file(root.path(), "a.md", "mine", std::nullopt, IfChanged::refuse);
  ASSERT_TRUE(first);
  // The hook runs right before the swap: an editor saving at that moment.
  auto saved = save_note_file(root.path(), "a.md", "mine 2", first->revision, IfChanged::refuse,
                              [&] { test::write_bytes(at("a.md"), "their edit"); });
  ASSERT_TRUE(saved) << saved.error().text;
  EXPECT_EQ(test::read_bytes(at("a.md")), "mine 2");
  const auto recovery = root / ".harrowmere/recovery";
  const auto kept = test::names_in(recovery);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].starts_with("a.md.previous-")) << kept[0];
  EXPECT_EQ(test::read_bytes(recovery / kept[0]), "their edit");

  // Without an outside edit nothing is left behind.
  ASSERT_TRUE(save_note_file(root.path(), "a.md", "mine 3", content_revision("mine 2"), IfChanged::refuse));
  EXPECT_EQ(test::names_in(recovery).size(), 1u);
}

// Writes default settings so Daily notes resolve to the year-month path used below.
class DailyNotes : public NoteFiles {
 protected:
  void SetUp() override {
    test::write_bytes(root / ".harrowmere/settings.json", test::settings_json());
  }
};

// A missing Daily note reads as absent, empty, writable UTF-8 with no revision, where a plain note
// is not_found. Saving empty text over no note writes nothing, not even the folder. Saving empty
// text over an existing note leaves a zero-byte file that reads as existing.
TEST_F(DailyNotes, SaveAndReadRules) {
  auto missing = read_daily_note_file(root.path(), "2025-03-07");
  ASSERT_TRUE(missing) << missing.error().text;
  EXPECT_EQ(missing->relative_path, "Daily/2025/03/2025-03-07.md");
  EXPECT_FALSE(missing->exists);
  EXPECT_EQ(missing->content, "");
  EXPECT_FALSE(missing->revision.has_value());
  EXPECT_EQ(missing->encoding, "utf-8");
  EXPECT_TRUE(missing->writable_as_utf8);
  EXPECT_FALSE(missing->modified_at_ms.has_value());

  auto nothing = save_daily_note_file(root.path(), "2025-03-07", "", std::nullopt, IfChanged::refuse);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->revision.has_value());
  EXPECT_FALSE(test::path_exists(at("Daily")));

  ASSERT_TRUE(save_daily_note_file(root.path(), "2025-03-07", "first", std::nullopt, IfChanged::refuse));
  ASSERT_TRUE(save_daily_note_file(root.path(), "2025-03-07", "second", content_revision("first"), IfChanged::refuse));
  // The revision of first is stale once second is saved.
  auto stale = save_daily_note_file(root.path(), "2025-03-07", "third", content_revision("first"), IfChanged::refuse);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().text, kExternal);
  auto emptied = save_daily_note_file(root.path(), "2025-03-07", "", content_revision("second"), IfChanged::refuse);
  ASSERT_TRUE(emptied);
  EXPECT_EQ(emptied->revision, kEmptyRevision);
  auto read = read_daily_note_file(root.path(), "2025-03-07");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->exists);
  EXPECT_EQ(read->content, "");
  EXPECT_EQ(read->date, "2025-03-07");
}

// A folder where the note belongs is an OS error, not an absent note.
TEST_F(DailyNotes, FolderAtTheNotePathIsNotAbsent) {
  stdfs::create_directories(at("Daily/2025/03/2025-03-07.md"));
  auto read = read_daily_note_file(root.path(), "2025-03-07");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, "Is a directory (os error 21)");
}

TEST_F(DailyNotes, EncodingRefusalHoldsWhenForced) {
  test::write_bytes(at("Daily/2025/03/2025-03-07.md"), "\xEF\xBB\xBF" "x");
  // Even a forced save with no revision gets the encoding refusal rather than a conflict over the
  // existing file.
  auto saved = save_daily_note_file(root.path(), "2025-03-07", "y", std::nullopt, IfChanged::overwrite);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, refusal("utf-8-bom"));
}

// A note and a Daily note go through one save: the rules they do not differ on hold for both.
class BothKinds : public DailyNotes, public ::testing::WithParamInterface<NoteKind> {
 protected:
  // Path the current kind saves to: a.md in the root, or the Daily note under the default
  // settings.
  stdfs::path file() { return GetParam() == NoteKind::note ? at("a.md") : at("Daily/2025/03/2025-03-07.md"); }
  // Forwards to the save for the parameter's kind with the same arguments, hook included.
  Result<SaveResult> save(std::string_view content, const std::optional<std::string>& expected,
                          IfChanged if_changed = IfChanged::refuse, const std::function<void()>& before_swap = {}) {
    if (GetParam() == NoteKind::note)
      return save_note_file(root.path(), "a.md", content, expected, if_changed, before_swap);
    return save_daily_note_file(root.path(), "2025-03-07", content, expected, if_changed, before_swap);
  }
};

// Text starting with a BOM is refused even when forced. An outside edit makes the old revision
// stale, and a hook edit after the check is kept in recovery. A UTF-16 file refuses a forced save.
TEST_P(BothKinds, RefuseWhatNoSaveMayWriteAndKeepWhatChangedAtTheLastMoment) {
  auto first = save("mine", std::nullopt);
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(first->relative_path, workspace_relative_text(root.path(), file()));

  auto marked = save("\xEF\xBB\xBFtext", first->revision, IfChanged::overwrite);
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error().text, leading_bom_refusal);

  test::write_bytes(file(), "edited elsewhere");
  auto stale = save("mine 2", first->revision);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().text, kExternal);
  EXPECT_EQ(test::read_bytes(file()), "edited elsewhere");

  // Expecting the outside edit's revision passes the check, so only the hook's write is a
  // last-moment change.
  auto saved = save("mine 3", content_revision("edited elsewhere"), IfChanged::refuse,
                    [&] { test::write_bytes(file(), "their edit"); });
  ASSERT_TRUE(saved) << saved.error().text;
  EXPECT_EQ(test::read_bytes(file()), "mine 3");
  const auto kept = test::names_in(root / ".harrowmere/recovery");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::read_bytes(root / ".harrowmere/recovery" / kept[0]), "their edit");

  test::write_bytes(file(), std::string("\xFF\xFEh\0", 4));
  auto forced = save("y", std::nullopt, IfChanged::overwrite);
  ASSERT_FALSE(forced);
  EXPECT_EQ(forced.error().text, refusal("utf-16-le"));
}

// A note moved or deleted outside is not brought back at its old path by a save that was
// typed on it; only a forced save (the user's "Recreate file") writes it again.
TEST_P(BothKinds, ASaveThatExpectsANoteThatIsGoneWritesNothing) {
  auto first = save("mine", std::nullopt);
  ASSERT_TRUE(first) << first.error().text;
  stdfs::remove(file());
  auto gone = save("mine, typed on", first->revision);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text, kExternal);
  EXPECT_FALSE(test::path_exists(file()));
  // Overwrite mode writes the note back even though nothing exists at the expected revision.
  ASSERT_TRUE(save("mine, typed on", first->revision, IfChanged::overwrite));
  EXPECT_EQ(test::read_bytes(file()), "mine, typed on");
}

// A save with no revision expects no note: one made outside meanwhile (a sync tool creating the
// day's note) is a conflict, never overwritten, empty text included.
TEST_P(BothKinds, ASaveExpectingNoNoteMeetsOneMadeOutsideAsAConflict) {
  test::write_bytes(file(), "made outside");
  // Empty text counts too. For a plain note the refusal is FILE_EXISTS, for a Daily note it is
  // EXTERNAL_CHANGE, and no recovery folder is made.
  for (const std::string_view content : {"typed", ""}) {
    auto saved = save(content, std::nullopt);
    ASSERT_FALSE(saved) << content;
    if (GetParam() == NoteKind::note) {
      EXPECT_EQ(saved.error().text, kExists);
      EXPECT_EQ(saved.error().kind, ErrorKind::already_exists);
    } else {
      EXPECT_EQ(saved.error().text, kExternal);
    }
  }
  EXPECT_EQ(test::read_bytes(file()), "made outside");
  EXPECT_FALSE(test::path_exists(root / ".harrowmere/recovery"));
}

// "Keep current version" replaces the other program's version: that version is kept in the
// recovery folder and named in the result, whatever revision the save was sent with.
TEST_P(BothKinds, AForcedSaveKeepsTheVersionItReplaces) {
  auto first = save("mine", std::nullopt);
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_FALSE(first->recovery_path.has_value());
  const auto recovery = root / ".harrowmere/recovery";
  // In the first pass the sent revision is stale; in the second it matches the outside version.
  // The forced save keeps a copy either way.
  for (const bool known : {false, true}) {
    const std::string theirs = known ? "theirs, read" : "theirs";
    test::write_bytes(file(), theirs);
    auto forced = save("mine again", known ? content_revision(theirs) : *first->revision, IfChanged::overwrite);
    ASSERT_TRUE(forced) << forced.error().text;
    EXPECT_EQ(test::read_bytes(file()), "mine again");
    ASSERT_TRUE(forced->recovery_path.has_value());
    // recovery_path is relative to the Workspace root, so joining it to root finds the kept copy.
    EXPECT_TRUE(forced->recovery_path->starts_with(".harrowmere/recovery/")) << *forced->recovery_path;
    EXPECT_EQ(test::read_bytes(root / *forced->recovery_path), theirs);
  }
  // There is one copy per forced save, so the second did not overwrite the first.
  EXPECT_EQ(test::names_in(recovery).size(), 2u);
}

// Runs each BothKinds test once per kind, named Note and Daily.
INSTANTIATE_TEST_SUITE_P(NoteFiles, BothKinds, ::testing::Values(NoteKind::note, NoteKind::daily),
                         [](const auto& info) { return info.param == NoteKind::note ? "Note" : "Daily"; });

}  // namespace
}  // namespace hm
