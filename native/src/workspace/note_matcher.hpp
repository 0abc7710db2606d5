#pragma once
// Whether a note's text holds a query, by the page's rule (the note's lower-cased text contains
// the lower-cased query), decided from the note's bytes one piece at a time: a note of any size
// is searched in the memory of a piece. The bytes are decoded as a note read decodes them (plain
// and marked UTF-8, UTF-16 either way round), and bytes that do not decode hold nothing.
#include <cstddef>
#include <string>
#include <string_view>

namespace hm {

// Full Unicode lower case, as the page's toLowerCase gives it (no locale; a final sigma becomes
// "ς"). Plain ASCII is lowered byte by byte; `scratch` keeps its buffer between calls.
std::string_view lower_case_text(std::string_view utf8, std::string& scratch);

class NoteMatcher {
 public:
  enum class Verdict { undecided, match, no_match };

  // `lowered_query` is lower-cased already.
  explicit NoteMatcher(std::string_view lowered_query);

  // The note's next bytes, in order, cut anywhere; `at_end` with the last piece (which may be
  // empty). Once the answer is a match or no match, later pieces change nothing. A match is
  // given as soon as it is seen, so bytes after it that would not decode are never looked at.
  Verdict feed(std::string_view bytes, bool at_end);

  // Starts again for another note, keeping the query and the buffers.
  void reset();

 private:
  enum class Encoding { unknown, utf8, utf16_le, utf16_be };

  Verdict decide(Verdict verdict);
  bool decode(std::string_view bytes, bool at_end);
  bool decode_utf16(std::string_view bytes, bool at_end);
  // How much of the decoded text can be lowered now without its end changing how what follows
  // lowers (see the .cpp); everything at the end of the note.
  std::size_t lowerable_length(bool at_end) const;
  bool lower_and_find(std::size_t length);

  std::string query_;
  Encoding encoding_ = Encoding::unknown;
  Verdict verdict_ = Verdict::undecided;
  std::string head_;       // the first bytes, while too few to tell the encoding
  std::string undecoded_;  // the start of a character (or code unit) cut off by the piece's end
  std::string text_;       // decoded text not yet lowered
  std::size_t checked_ = 0;  // how much of text_ is known to be valid UTF-8
  std::string lowered_;    // the end of what was lowered (to find a match across pieces), then the piece
  std::string joined_;     // scratch for a cut-off code unit and the piece after it
};

// Whether the whole of a note's bytes holds `lowered_query` (already lower-cased).
bool note_bytes_match(std::string_view bytes, std::string_view lowered_query);

}  // namespace hm
