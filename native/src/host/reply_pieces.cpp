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

std::optional<std::vector<std::string_view>> array_element_runs(std::string_view json, std::size_t most) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t begin = 0;
  std::size_t end = json.size();
  while (begin < end && space(json[begin])) ++begin;
  while (end > begin && space(json[end - 1])) --end;
  if (end - begin < 2 || json[begin] != '[' || json[end - 1] != ']') return std::nullopt;
  const std::size_t inner_end = end - 1;
  std::vector<std::string_view> runs;
  std::size_t run_start = begin + 1;
  std::size_t element_start = run_start;
  // An element ends at `at` (a comma between elements, or the closing bracket): the run in
  // progress is closed before it when it would grow past `most` with it.
  const auto element_ends = [&](std::size_t at) {
    if (at - run_start > most && element_start > run_start) {
      runs.push_back(json.substr(run_start, element_start - 1 - run_start));
      run_start = element_start;
    }
    element_start = at + 1;
  };
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = begin + 1; i < inner_end; ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth < 0) return std::nullopt;
    } else if (c == ',' && depth == 0) {
      element_ends(i);
    }
  }
  if (in_string || depth != 0) return std::nullopt;
  element_ends(inner_end);
  runs.push_back(json.substr(run_start, inner_end - run_start));
  return runs;
}

ReplyCut cut_reply(std::string_view text, bool json, std::size_t most) {
  ReplyCut cut;
  const auto span_of = [text](std::string_view piece) {
    return PieceSpan{static_cast<std::size_t>(piece.data() - text.data()), piece.size()};
  };
  if (json) {
    if (auto runs = array_element_runs(text, most)) {
      cut.elements = true;
      for (auto run : *runs) cut.pieces.push_back(span_of(run));
      return cut;
    }
  }
  for (auto piece : reply_pieces(text, most)) cut.pieces.push_back(span_of(piece));
  return cut;
}

}  // namespace hm
