// The content search: the lower-casing rule it shares with the page, which note bytes match,
// and a search over a folder (hidden notes, failed reads, superseded searches) in-process.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <optional>
#include <thread>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fs.hpp"
#include "workspace/files/notes.hpp"
#include "support/store_support.hpp"
#include "workspace/note_matcher.hpp"
#include "workspace/search.hpp"

namespace {

using hm::test::FaultGuard;
using hm::test::TempDir;
using hm::test::write_bytes;
using ::testing::ElementsAre;

TEST(ContentSearch, LowerCaseIsTheFullUnicodeMappingWithoutLocale) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Plan B, WEEK 2", "plan b, week 2"},
      {"GRÜSSE ÄÖÜ", "grüsse äöü"},
      // A final sigma lowers to ς, any other Σ to σ, as the page's toLowerCase does.
      {"ΟΔΟΣ ΣΑΣ", "οδος σας"},
      // Lower case may be longer than the text: İ is i with a combining dot.
      {"İstanbul", "i\u0307stanbul"},
      // The Kelvin sign lowers to an ASCII k.
      {"\u212A", "k"},
      {"日本語", "日本語"},
      {"", ""},
  };
  std::string scratch;
  for (const auto& [text, lower] : rows) EXPECT_EQ(hm::lower_case_text(text, scratch), lower) << text;
}

TEST(ContentSearch, NoteBytesAreDecodedAsANoteReadDecodesThem) {
  struct Row {
    std::string bytes;
    std::string query;
    bool match;
  };
  const std::string utf16le = std::string("\xFF\xFE", 2) + std::string("G\0r\0\xFC\0\xDF\0e\0 \0=\xD8\x00\xDE", 16);
  const std::string utf16be = std::string("\xFE\xFF", 2) + std::string("\0M\0e\0e\0t", 8);
  const std::vector<Row> rows = {
      {"Meeting NOTES", "notes", true},
      {"Meeting notes", "minutes", false},
      {"\xEF\xBB\xBFMarked Text", "marked", true},
      {utf16le, "grüße", true},
      {utf16le, "\U0001F600", true},
      {utf16be, "meet", true},
      // Bytes that do not decode hold nothing, even where the query's bytes are there.
      {"notes \xFF\xFE", "notes", false},
      {std::string("\xFF\xFE", 2) + "odd", "o", false},
      {std::string("\xFF\xFE\x00\xD8", 4), "", false},
      {"ΟΔΟΣ", "οδος", true},
      {"", "", true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(hm::note_bytes_match(row.bytes, row.query), row.match) << row.bytes << " / " << row.query;
}

// What the whole note gives, decoded and lowered at once: the rule a note read in pieces keeps.
bool whole_note_holds(std::string_view bytes, std::string_view lowered_query) {
  auto decoded = hm::decode_note_bytes(bytes);
  if (!decoded) return false;
  std::string scratch;
  return hm::lower_case_text(decoded->text, scratch).find(lowered_query) != std::string_view::npos;
}

bool fed_in_pieces(std::string_view bytes, std::string_view lowered_query, std::size_t piece) {
  hm::NoteMatcher matcher(lowered_query);
  for (std::size_t at = 0;; at += piece) {
    const bool end = at + piece >= bytes.size();
    const auto verdict = matcher.feed(bytes.substr(std::min(at, bytes.size()), piece), end);
    if (verdict != hm::NoteMatcher::Verdict::undecided) return verdict == hm::NoteMatcher::Verdict::match;
    if (end) {
      ADD_FAILURE() << "no answer at the end of the note";
      return false;
    }
  }
}

std::vector<char32_t> code_points(std::string_view utf8) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

std::string utf16(std::string_view utf8, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  const auto put = [&](char16_t u) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += little ? lo : hi;
    out += little ? hi : lo;
  };
  for (char32_t cp : code_points(utf8)) {
    if (cp < 0x10000) {
      put(static_cast<char16_t>(cp));
    } else {
      put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

// Every run of one to three characters of the lowered text, and a few that are not in it.
std::vector<std::string> queries_of(std::string_view text) {
  std::string scratch;
  const std::string lowered(hm::lower_case_text(text, scratch));
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < lowered.size(); ++i)
    if ((static_cast<unsigned char>(lowered[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(lowered.size());
  std::vector<std::string> out = {"zq", "\xCF\x83\xCF\x82", "absent words"};
  for (std::size_t a = 0; a + 1 < starts.size(); ++a)
    for (std::size_t n = 1; n <= 3 && a + n < starts.size(); ++n) out.push_back(lowered.substr(starts[a], starts[a + n] - starts[a]));
  return out;
}

// A note read in pieces of any size, cut anywhere (inside a character, a UTF-16 pair, a byte-order
// mark or a match), matches exactly where the whole note does.
TEST(ContentSearch, PiecesOfAnySizeMatchAsTheWholeNote) {
  const std::vector<std::string> texts = {
      "Plan B, WEEK 2\nnext line",
      "GR\xC3\x9CSSE \xC3\x84\xC3\x96\xC3\x9C stra\xC3\x9F" "e",
      // Capital sigmas, final and not, also before case-ignorable apostrophes and accents.
      "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91\xCE\xA3 \xCE\x91\xCE\xA3'\xCE\x91 \xCE\x91\xCE\xA3\xCC\x81 "
      "\xCE\xA3",
      "\xC4\xB0stanbul \xC4\xB0\xC4\xB0 \xE2\x84\xAA",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80 emoji",
  };
  std::vector<std::pair<std::string, std::string>> notes;  // bytes, text
  for (const auto& text : texts) {
    notes.emplace_back(text, text);
    notes.emplace_back("\xEF\xBB\xBF" + text, text);
    notes.emplace_back(utf16(text, true), text);
    notes.emplace_back(utf16(text, false), text);
  }
  for (const auto& [bytes, text] : notes) {
    for (const auto& query : queries_of(text)) {
      const bool whole = whole_note_holds(bytes, query);
      for (std::size_t piece : {1, 2, 3, 4, 5, 7, 16, 4096})
        ASSERT_EQ(fed_in_pieces(bytes, query, piece), whole) << text << " / " << query << " in pieces of " << piece;
    }
  }
}

// Sigmas among letters, accents, apostrophes and spaces, cut at random places: the lower case of
// each capital sigma (final or not) looks across cuts as it does in the whole text. So does a
// run of letters longer than a piece may wait for a place to cut.
TEST(ContentSearch, ASigmaLowersAsInTheWholeNoteWhereverTheNoteIsCut) {
  const std::vector<std::string> parts = {"\xCE\xA3", "\xCF\x83", "\xCF\x82", "\xCE\x91", "\xCE\xB1", "'",
                                          "\xCC\x81", " ",        "a",        ".",        "\xC4\xB0", "7"};
  const std::vector<std::string> queries = {"\xCF\x83", "\xCF\x82", "\xCF\x82 ", "\xCF\x83 ", "\xCE\xB1\xCF\x82",
                                            "\xCE\xB1\xCF\x83", "\xCF\x82'", "\xCF\x83'", "\xCF\x82\xCC\x81", "\xCF\x83."};
  std::mt19937 random(33);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 60);
    for (int k = 0; k < length; ++k) text += parts[random() % parts.size()];
    for (const auto& query : queries) {
      const bool whole = whole_note_holds(text, query);
      const std::size_t piece = 1 + random() % 9;
      ASSERT_EQ(fed_in_pieces(text, query, piece), whole) << text << " / " << query << " in pieces of " << piece;
    }
  }
  std::string run = "\xCE\xA3";
  for (int k = 0; k < 50000; ++k) run += "ab";
  run += "\xCE\xA3 \xCE\xA3";
  for (int k = 0; k < 50000; ++k) run += "\xCE\xB1\xCE\x92";
  run += "\xCE\xA3";
  for (const auto& query : {"\xCF\x83" "a", "b\xCF\x82", "b\xCF\x83", "\xCE\xB2\xCF\x82", "\xCF\x82 \xCF\x83"})
    for (std::size_t piece : {1000, 65536, 300000})
      EXPECT_EQ(fed_in_pieces(run, query, piece), whole_note_holds(run, query)) << query << " in pieces of " << piece;
}

std::vector<std::string> search(const TempDir& root, std::string_view query) {
  hm::SearchTickets tickets;
  auto found = hm::search_note_texts(root.path(), query, tickets, tickets.take());
  EXPECT_TRUE(found.has_value()) << found.error().text;
  if (!found || !*found) return {"(superseded)"};
  return **found;
}

TEST(ContentSearch, FindsTheNotesOfTheWorkspaceThatHoldTheQuery) {
  TempDir root;
  write_bytes(root / "a.md", "The Quarterly plan");
  write_bytes(root / "Notes/b.markdown", "quarterly review");
  write_bytes(root / "Notes/deep/c.txt", std::string("\xFF\xFE", 2) + std::string("Q\0U\0A\0R\0T\0E\0R\0L\0Y\0", 18));
  write_bytes(root / "Notes/d.md", "nothing here");
  write_bytes(root / "e.pdf", "quarterly, but not a note");
  write_bytes(root / ".harrowmere/hidden.md", "quarterly");
  write_bytes(root / "Broken.md", "quarterly \xC3");
  EXPECT_THAT(search(root, "quarterly"), ElementsAre("Notes/b.markdown", "Notes/deep/c.txt", "a.md"));
  EXPECT_THAT(search(root, "QUARTERLY PLAN"), ElementsAre("a.md"));
  EXPECT_THAT(search(root, "absent"), ElementsAre());
}

// Notes larger than the piece a reader holds: a match that a piece's end cuts in two is found,
// in plain and in UTF-16 notes, and so is one in the last bytes.
TEST(ContentSearch, NotesLargerThanAPieceAreSearchedWhole) {
  TempDir root;
  const std::size_t piece = hm::search_piece_bytes;
  std::string across(3 * piece + 100, 'x');
  across.replace(piece - 3, 6, "NEEDLE");
  write_bytes(root / "across.md", across);
  std::string last(2 * piece, 'y');
  last.replace(last.size() - 6, 6, "needle");
  write_bytes(root / "last.md", last);
  // In UTF-16 a piece holds half as many characters; put the match over the second cut.
  std::string wide(piece + 10, 'z');
  wide.replace(piece / 2 - 2, 6, "Needle");
  write_bytes(root / "wide.txt", utf16(wide, true));
  write_bytes(root / "none.md", std::string(2 * piece + 1, 'n') + "needl");
  EXPECT_THAT(search(root, "needle"), ElementsAre("across.md", "last.md", "wide.txt"));
}

// Bytes this process has read through system calls so far.
std::uint64_t bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A newer search makes an older one stop between pieces of the note it is reading, not after it.
TEST(ContentSearch, ASupersededSearchStopsInsideALargeNote) {
  TempDir root;
  constexpr std::uint64_t size = std::uint64_t{1} << 30;
  // A gigabyte of holes reads as zero bytes: plain text that holds no query.
  {
    const hm::sys::File big(::open((root / "big.md").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    ASSERT_EQ(::ftruncate(big.fd(), static_cast<off_t>(size)), 0);
  }
  hm::SearchTickets tickets;
  const auto older = tickets.take();
  const std::uint64_t before = bytes_read();
  std::atomic<bool> done{false};
  std::optional<std::optional<std::vector<std::string>>> result;
  std::thread searching([&] {
    auto found = hm::search_note_texts(root.path(), "absent", tickets, older);
    if (found) result = *found;
    done = true;
  });
  // Once the search is inside the note, a newer one begins.
  while (!done && bytes_read() - before < 2 * hm::search_piece_bytes) std::this_thread::yield();
  tickets.take();
  searching.join();
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->has_value());
  EXPECT_LT(bytes_read() - before, size / 2);
}

TEST(ContentSearch, ANoteThatCannotBeReadIsNoMatch) {
  TempDir root;
  write_bytes(root / "a.md", "alpha");
  write_bytes(root / "b.md", "alpha");
  FaultGuard faults;
  hm::sys::inject_fault(hm::sys::Op::open, 1, EACCES, 1, "/b.md");
  EXPECT_THAT(search(root, "alpha"), ElementsAre("a.md"));
}

TEST(ContentSearch, ANewerSearchSupersedesAnOlderOne) {
  TempDir root;
  write_bytes(root / "a.md", "alpha");
  hm::SearchTickets tickets;
  const auto older = tickets.take();
  const auto newer = tickets.take();
  auto superseded = hm::search_note_texts(root.path(), "alpha", tickets, older);
  ASSERT_TRUE(superseded.has_value());
  EXPECT_FALSE(superseded->has_value());
  auto current = hm::search_note_texts(root.path(), "alpha", tickets, newer);
  ASSERT_TRUE(current.has_value() && current->has_value());
  EXPECT_THAT(**current, ElementsAre("a.md"));
}

TEST(ContentSearch, AWorkspaceThatCannotBeListedFails) {
  TempDir root;
  hm::SearchTickets tickets;
  EXPECT_FALSE(hm::search_note_texts(root / "gone", "a", tickets, tickets.take()).has_value());
}

}  // namespace
