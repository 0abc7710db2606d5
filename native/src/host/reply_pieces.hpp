#pragma once
// A reply too large to hand the page as one script value crosses as several, each a piece of
// its text. Handing a value costs the window's main thread time in proportion to its size, so a
// piece is small enough for input to come through between pieces, and large enough that a
// listing of 100,000 notes takes a dozen.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace hm {

inline constexpr std::size_t reply_piece_bytes = 1024 * 1024;

// `text` (valid UTF-8) cut into pieces of at most `most` bytes (at least 4), each a whole
// number of characters; they point into `text`. None for an empty text.
std::vector<std::string_view> reply_pieces(std::string_view text, std::size_t most = reply_piece_bytes);

// `json`, a JSON array, as runs of whole elements of at most `most` bytes each (an element larger
// than that is a run of its own), each without the array's brackets and without the commas
// between runs: "[" run "]" is an array of its own, and the page reads each piece as it comes,
// never the whole text at once. An empty array is one empty run. Nullopt for any other text.
std::optional<std::vector<std::string_view>> array_element_runs(std::string_view json, std::size_t most = reply_piece_bytes);

// Where a piece lies in a reply's text (which may move before the piece is sent).
struct PieceSpan {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// How a large reply crosses: `elements` when it is a JSON array cut between its elements (each
// piece a run as above), else cut by `reply_pieces`. `json`: the text is JSON, not a reply's
// string itself.
struct ReplyCut {
  std::vector<PieceSpan> pieces;
  bool elements = false;
};
ReplyCut cut_reply(std::string_view text, bool json, std::size_t most = reply_piece_bytes);

}  // namespace hm
