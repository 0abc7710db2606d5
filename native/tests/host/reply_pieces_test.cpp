// A large reply's pieces put back together are the reply, and none splits a character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/reply_pieces.hpp"
#include "json/utf8.hpp"

namespace {

std::string joined(const std::vector<std::string_view>& pieces) {
  std::string text;
  for (auto piece : pieces) text += piece;
  return text;
}

struct Case {
  const char* name;
  std::string text;
  std::size_t most;
  std::size_t pieces;
};

TEST(ReplyPieces, PiecesAreWholeCharactersAndMakeTheReply) {
  // Characters of one to four bytes, so that every kind of cut falls inside one somewhere.
  const char* widths[] = {"a", "ö", "日", "😀"};
  std::string mixed;
  for (int i = 0; i < 5000; ++i) mixed += widths[(i * 7 + i / 3) % 4];
  const Case cases[] = {
      {"empty", "", 16, 0},
      {"shorter than a piece", "{\"a\":1}", 16, 1},
      {"exactly a piece", std::string(16, 'x'), 16, 1},
      {"one byte over", std::string(17, 'x'), 16, 2},
      {"a four-byte character across the edge", std::string(14, 'x') + "😀", 16, 2},
      {"mixed widths", mixed, 997, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pieces = hm::reply_pieces(c.text, c.most);
    if (c.pieces) {
      EXPECT_EQ(pieces.size(), c.pieces);
    }
    EXPECT_EQ(joined(pieces), c.text);
    for (auto piece : pieces) {
      EXPECT_LE(piece.size(), c.most);
      EXPECT_FALSE(piece.empty());
      EXPECT_TRUE(hm::is_valid_utf8(piece)) << "a piece of " << piece.size() << " bytes splits a character";
    }
  }
}

TEST(ReplyPieces, BytesThatAreNotCharactersAreStillAllSent) {
  const std::string text(40, '\x80');
  auto pieces = hm::reply_pieces(text, 16);
  EXPECT_EQ(pieces.size(), 3u);
  EXPECT_EQ(joined(pieces), text);
}

// A list cut between its items: each run, read as a list of its own, holds the next items, and
// together they are the list. Brackets, braces and commas inside strings are no boundaries.
TEST(ReplyPieces, ListsAreCutBetweenTheirItems) {
  std::string many = "[";
  for (int i = 0; i < 200; ++i) {
    if (i > 0) many += ",";
    many += "{\"relativePath\":\"F " + std::to_string(i) + "/n\\\"],{ö.md\",\"size\":[" + std::to_string(i) + "]}";
  }
  many += "]";
  struct ListCase {
    const char* name;
    std::string json;
    std::size_t most;
    std::vector<std::string> runs;
  };
  const ListCase cases[] = {
      {"empty", "[]", 16, {""}},
      {"one item", "[1]", 16, {"1"}},
      {"items within a piece", "[1,2,3]", 16, {"1,2,3"}},
      {"cut where the next item would pass the size", "[\"aaaa\",\"bbbb\",\"cccc\"]", 14, {"\"aaaa\",\"bbbb\"", "\"cccc\""}},
      {"an item larger than a piece alone", "[1,\"0123456789abcdef\",2]", 8, {"1", "\"0123456789abcdef\"", "2"}},
      {"separators inside strings and nested values", "[\"a,]\\\",\",[1,[2,3]],{\"k\":\",\"}]", 12,
       {"\"a,]\\\",\"", "[1,[2,3]]", "{\"k\":\",\"}"}},
      {"around spaces", " [ 1 , 2 ] ", 64, {" 1 , 2 "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto runs = hm::array_element_runs(c.json, c.most);
    ASSERT_TRUE(runs.has_value());
    EXPECT_EQ(std::vector<std::string>(runs->begin(), runs->end()), c.runs);
  }

  auto runs = hm::array_element_runs(many, 300);
  ASSERT_TRUE(runs.has_value());
  EXPECT_GT(runs->size(), 10u);
  std::string rejoined = "[";
  for (std::size_t i = 0; i < runs->size(); ++i) {
    EXPECT_LE((*runs)[i].size(), 300u);
    EXPECT_EQ((*runs)[i].front(), '{');
    EXPECT_EQ((*runs)[i].back(), '}');
    rejoined += (i > 0 ? "," : "") + std::string((*runs)[i]);
  }
  EXPECT_EQ(rejoined + "]", many);
}

TEST(ReplyPieces, TextsThatAreNoListAreCutAsText) {
  for (const char* text : {"{\"a\":[1,2]}", "\"[1,2]\"", "[1,2", "[\"open]", "[1]]", "", "12"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(hm::array_element_runs(text).has_value());
    auto cut = hm::cut_reply(text, true, 4);
    EXPECT_FALSE(cut.elements);
    std::string whole;
    for (auto span : cut.pieces) whole += std::string_view(text).substr(span.offset, span.size);
    EXPECT_EQ(whole, text);
  }
  // A reply that is one string itself is never read as a list, however it looks.
  EXPECT_FALSE(hm::cut_reply("[1,2]", false).elements);
  auto cut = hm::cut_reply("[1,2]", true, 1);
  EXPECT_TRUE(cut.elements);
  ASSERT_EQ(cut.pieces.size(), 2u);
  EXPECT_EQ(cut.pieces[1].offset, 3u);
  EXPECT_EQ(cut.pieces[1].size, 1u);
}

}  // namespace
