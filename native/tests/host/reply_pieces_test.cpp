// A large reply's pieces put back together are the reply, and none splits a character.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
