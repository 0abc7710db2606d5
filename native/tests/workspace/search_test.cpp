// The content search: the lower-casing rule it shares with the page, which note bytes match,
// and a search over a folder (hidden notes, failed reads, superseded searches) in-process.
#include <cerrno>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fs.hpp"
#include "support/store_support.hpp"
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
  std::string scratch;
  for (const auto& row : rows)
    EXPECT_EQ(hm::note_bytes_match(row.bytes, row.query, scratch), row.match) << row.bytes << " / " << row.query;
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
