#include "workspace/note_matcher.hpp"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <array>
#include <cstring>
#include <memory>

#include "json/utf8.hpp"

namespace hm {

namespace {

struct CaseMapClose {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One per thread: a case map may be shared only while nobody changes it, and this keeps that
// question away.
UCaseMap* root_case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapClose> map = [] {
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapClose> made(ucasemap_open("", U_FOLD_CASE_DEFAULT, &error));
    if (U_FAILURE(error)) made.reset();
    return made;
  }();
  return map.get();
}

// Lowers ASCII into `out`; false (with `out` unfinished) at the first byte that is not ASCII.
bool lower_ascii(std::string_view text, char* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return false;
    out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return true;
}

// Lowers `text` by the full Unicode rules onto the end of `out`.
void append_lowered(std::string_view text, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  if (lower_ascii(text, out.data() + start)) return;
  UCaseMap* map = root_case_map();
  if (map == nullptr) {
    std::memcpy(out.data() + start, text.data(), text.size());
    return;
  }
  // Lower case can grow a text (U+0130 becomes two characters); ICU says by how much.
  for (std::size_t capacity = text.size() + text.size() / 2 + 16;;) {
    out.resize(start + capacity);
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(map, out.data() + start, static_cast<int32_t>(capacity), text.data(),
                                                static_cast<int32_t>(text.size()), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR && static_cast<std::size_t>(length) > capacity) {
      capacity = static_cast<std::size_t>(length);
      continue;
    }
    if (U_FAILURE(error)) {
      out.resize(start + text.size());
      std::memcpy(out.data() + start, text.data(), text.size());
      return;
    }
    out.resize(start + static_cast<std::size_t>(length));
    return;
  }
}

bool holds(std::string_view text, std::string_view query) {
  if (query.empty()) return true;
  return ::memmem(text.data(), text.size(), query.data(), query.size()) != nullptr;
}

// Lower case depends on what stands around a character only for the capital sigma (final or
// not), and that look stops at the first character that is neither cased nor case-ignorable.
// Text cut right before such a character lowers, piece by piece, exactly as it lowers whole.
bool cut_before_by_icu(UChar32 c) {
  return !u_hasBinaryProperty(c, UCHAR_CASED) && !u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE);
}

// A cased letter that is not case-ignorable, and not the capital sigma: between two of these the
// look of a sigma on either side stops before the cut too.
bool plain_cased_by_icu(UChar32 c) {
  return c != 0x03A3 && u_hasBinaryProperty(c, UCHAR_CASED) && !u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE);
}

// Both answers for ASCII, asked of ICU once: a text of letters alone asks for every character.
struct AsciiCaseTraits {
  std::array<bool, 128> cut_before{};
  std::array<bool, 128> plain_cased{};
};
const AsciiCaseTraits& ascii_case_traits() {
  static const AsciiCaseTraits traits = [] {
    AsciiCaseTraits t;
    for (UChar32 c = 0; c < 128; ++c) {
      t.cut_before[static_cast<std::size_t>(c)] = cut_before_by_icu(c);
      t.plain_cased[static_cast<std::size_t>(c)] = plain_cased_by_icu(c);
    }
    return t;
  }();
  return traits;
}

bool is_cut_before(UChar32 c) {
  return c < 0x80 ? ascii_case_traits().cut_before[static_cast<std::size_t>(c)] : cut_before_by_icu(c);
}
bool is_plain_cased(UChar32 c) {
  return c < 0x80 ? ascii_case_traits().plain_cased[static_cast<std::size_t>(c)] : plain_cased_by_icu(c);
}

// The longest a piece of decoded text waits for a place to cut it. Past it the text is cut at
// the best place found; only a sigma among that many case-ignorable characters could then lower
// otherwise than whole (a run no written language has).
constexpr std::size_t max_waiting_text = 64 * 1024;

// How many bytes at the end of `bytes` begin a UTF-8 sequence that the end cuts off.
std::size_t cut_off_sequence(std::string_view bytes) {
  for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

std::string_view lower_case_text(std::string_view utf8, std::string& scratch) {
  scratch.clear();
  append_lowered(utf8, scratch);
  return scratch;
}

NoteMatcher::NoteMatcher(std::string_view lowered_query) : query_(lowered_query) {}

void NoteMatcher::reset() {
  encoding_ = Encoding::unknown;
  verdict_ = Verdict::undecided;
  head_.clear();
  undecoded_.clear();
  text_.clear();
  checked_ = 0;
  lowered_.clear();
}

NoteMatcher::Verdict NoteMatcher::decide(Verdict verdict) {
  verdict_ = verdict;
  return verdict;
}

NoteMatcher::Verdict NoteMatcher::feed(std::string_view bytes, bool at_end) {
  if (verdict_ != Verdict::undecided) return verdict_;
  if (encoding_ == Encoding::unknown) {
    // The mark, if any, is in the first three bytes: wait for them.
    if (!head_.empty() || (bytes.size() < 3 && !at_end)) {
      head_.append(bytes);
      if (head_.size() < 3 && !at_end) return Verdict::undecided;
      bytes = head_;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
      encoding_ = Encoding::utf8;
      bytes.remove_prefix(3);
    } else if (bytes.starts_with("\xFF\xFE")) {
      encoding_ = Encoding::utf16_le;
      bytes.remove_prefix(2);
    } else if (bytes.starts_with("\xFE\xFF")) {
      encoding_ = Encoding::utf16_be;
      bytes.remove_prefix(2);
    } else {
      encoding_ = Encoding::utf8;
    }
  }
  if (!decode(bytes, at_end)) return decide(Verdict::no_match);
  const std::size_t length = lowerable_length(at_end);
  if ((length > 0 || at_end) && lower_and_find(length)) return decide(Verdict::match);
  return at_end ? decide(Verdict::no_match) : Verdict::undecided;
}

bool NoteMatcher::decode(std::string_view bytes, bool at_end) {
  if (encoding_ != Encoding::utf8) return decode_utf16(bytes, at_end);
  text_.append(undecoded_);
  undecoded_.clear();
  text_.append(bytes);
  // A character the piece's end cuts off waits for the rest of it.
  if (!at_end) {
    const std::size_t cut = cut_off_sequence(std::string_view(text_).substr(checked_));
    undecoded_.assign(text_, text_.size() - cut, cut);
    text_.resize(text_.size() - cut);
  }
  if (first_utf8_fault(std::string_view(text_).substr(checked_))) return false;
  checked_ = text_.size();
  return true;
}

bool NoteMatcher::decode_utf16(std::string_view bytes, bool at_end) {
  if (!undecoded_.empty()) {
    joined_.assign(undecoded_);
    joined_.append(bytes);
    undecoded_.clear();
    bytes = joined_;
  }
  const bool little = encoding_ == Encoding::utf16_le;
  const auto unit = [&](std::size_t k) {
    const auto a = static_cast<unsigned char>(bytes[2 * k]);
    const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return static_cast<char16_t>(little ? (a | (b << 8)) : ((a << 8) | b));
  };
  const std::size_t count = bytes.size() / 2;
  text_.reserve(text_.size() + bytes.size() + bytes.size() / 2);
  std::size_t k = 0;
  for (; k < count; ++k) {
    const char16_t u = unit(k);
    if (u < 0xD800 || u > 0xDFFF) {
      append_utf8(text_, u);
      continue;
    }
    // A surrogate counts only as the high half of a pair; a lone half of either kind is refused.
    if (u > 0xDBFF) return false;
    if (k + 1 == count) break;  // its low half is in the next piece
    const char16_t low = unit(k + 1);
    if (low < 0xDC00 || low > 0xDFFF) return false;
    append_utf8(text_, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
    ++k;
  }
  undecoded_.assign(bytes.substr(2 * k));
  checked_ = text_.size();
  // An odd byte or half a pair at the very end is text that never ends.
  return !at_end || undecoded_.empty();
}

std::size_t NoteMatcher::lowerable_length(bool at_end) const {
  if (at_end) return text_.size();
  const auto* data = reinterpret_cast<const uint8_t*>(text_.data());
  const auto size = static_cast<int32_t>(text_.size());
  const int32_t limit = text_.size() > max_waiting_text ? size - static_cast<int32_t>(max_waiting_text) : 0;
  int32_t at = size;
  while (at > limit) {
    UChar32 c;
    U8_PREV(data, 0, at, c);
    if (at > 0 && is_cut_before(c)) return static_cast<std::size_t>(at);
  }
  if (text_.size() <= max_waiting_text) return 0;
  // No such place among the last of it: a place between two plain cased letters serves as well.
  at = size;
  UChar32 after = U_SENTINEL;
  while (at > limit) {
    UChar32 c;
    U8_PREV(data, 0, at, c);
    if (after != U_SENTINEL && is_plain_cased(c) && is_plain_cased(after)) {
      U8_FWD_1(data, at, size);
      return static_cast<std::size_t>(at);
    }
    after = c;
  }
  U8_SET_CP_START(data, 0, at);
  return static_cast<std::size_t>(at);
}

bool NoteMatcher::lower_and_find(std::size_t length) {
  // lowered_ holds the end of the text lowered before, so a match across the cut is found too.
  append_lowered(std::string_view(text_).substr(0, length), lowered_);
  if (holds(lowered_, query_)) return true;
  const std::size_t keep = std::min(query_.empty() ? 0 : query_.size() - 1, lowered_.size());
  lowered_.erase(0, lowered_.size() - keep);
  text_.erase(0, length);
  checked_ -= length;
  return false;
}

bool note_bytes_match(std::string_view bytes, std::string_view lowered_query) {
  NoteMatcher matcher(lowered_query);
  return matcher.feed(bytes, true) == NoteMatcher::Verdict::match;
}

}  // namespace hm
