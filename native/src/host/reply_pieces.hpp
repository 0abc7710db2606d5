#pragma once
// A reply too large to hand the page as one script value crosses as several, each a piece of
// its text. Handing a value costs the window's main thread time in proportion to its size, so a
// piece is small enough for input to come through between pieces, and large enough that a
// listing of 100,000 notes takes a dozen.
#include <cstddef>
#include <string_view>
#include <vector>

namespace hm {

inline constexpr std::size_t reply_piece_bytes = 1024 * 1024;

// `text` (valid UTF-8) cut into pieces of at most `most` bytes (at least 4), each a whole
// number of characters; they point into `text`. None for an empty text.
std::vector<std::string_view> reply_pieces(std::string_view text, std::size_t most = reply_piece_bytes);

}  // namespace hm
