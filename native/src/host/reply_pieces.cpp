#include "host/reply_pieces.hpp"

#include <algorithm>

namespace hm {

std::vector<std::string_view> reply_pieces(std::string_view text, std::size_t most) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    std::size_t cut = std::min(text.size(), most);
    // Back to the start of the character the cut falls in: the page reads each piece as text
    // of its own, and half a character would arrive as a replacement mark.
    while (cut < text.size() && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    if (cut == 0) cut = std::min(text.size(), most);  // not UTF-8 after all: cut where asked
    pieces.push_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  return pieces;
}

}  // namespace hm
