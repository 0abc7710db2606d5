/*
 * Reads JSON text strictly, in two ways. One is a pull reader that a caller steers through
 * begin_compound, next_key or next_element, the scalar reads and end_compound. The other is a
 * whole-value walk that builds a Value tree or only steps over one. Every step moves the shared
 * cursor p_, and every failure returns false after recording the first message and, where known,
 * its byte index; later failures leave that record alone. Strings stay views of the input unless
 * escapes force a copy into scratch_, so a returned view lasts only until the next read. The walk
 * keeps its nesting in explicit stacks and shares depth_ with the pull reader, so max_depth counts
 * the levels of both.
 */
#include "json/reader.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

#include "json/utf8.hpp"
#include "json/writer.hpp"

namespace hm::json {

namespace {

// Each byte of `ones` is 1 and each byte of `highs` is 0x80; multiplying `ones` by a byte repeats
// that byte in all eight lanes.
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

// True when one of the eight bytes ends a plain run inside a string: a control character,
// a quotation mark or a backslash.
inline bool has_string_stop(std::uint64_t w) {
  // Subtracting 0x20 from each lane sets a lane's high bit only where the lane borrowed, and `&
  // ~w` drops lanes that were already 0x80 or above. A nonzero result therefore means some byte is
  // below 0x20.
  std::uint64_t below_space = (w - ones * 0x20) & ~w & highs;
  // XOR turns every byte equal to '"' into zero, so the same zero-byte test below finds quotes.
  // For example, 0x22 ^ 0x22 = 0, and 0 - 1 borrows to 0xFF with its high bit set.
  std::uint64_t q = w ^ (ones * '"');
  std::uint64_t b = w ^ (ones * '\\');
  std::uint64_t quote = (q - ones) & ~q & highs;
  std::uint64_t backslash = (b - ones) & ~b & highs;
  return (below_space | quote | backslash) != 0;
}

// The byte-wise form of the same test, used for the tail shorter than eight bytes and to find the
// exact stop byte.
inline bool is_string_stop(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The first byte at or after `p` that ends a plain run, eight bytes at a step while it can.
inline const char* skip_plain_run(const char* p, const char* end) {
  while (end - p >= 8) {
    std::uint64_t w;
    // memcpy reads eight bytes without assuming `p` is aligned.
    std::memcpy(&w, p, 8);
    // A hit only stops the word loop; the byte loop below then finds which of the eight bytes it
    // was.
    if (has_string_stop(w)) break;
    p += 8;
  }
  while (p != end && !is_string_stop(static_cast<unsigned char>(*p))) ++p;
  return p;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for any non-hex byte, so the caller can check all four digits before failing.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For a float literal that does not fit a double: does it overflow (true) or underflow?
bool literal_overflows(std::string_view lit) {
  // Works out the decimal exponent of the literal's first significant digit. The sign of that
  // exponent decides between overflow and underflow without converting the literal.
  std::size_t i = 0;
  if (i < lit.size() && lit[i] == '-') ++i;
  long long magnitude = 0;  // decimal exponent of the first significant digit
  bool seen = false;
  long long int_digits = 0;
  for (; i < lit.size() && is_digit(lit[i]); ++i) {
    if (lit[i] != '0') seen = true;
    if (seen) ++int_digits;
  }
  if (seen) {
    // "123.4e5" has three integer digits, so magnitude 2, and with the exponent 7: overflow when
    // positive.
    magnitude = int_digits - 1;
  } else if (i < lit.size() && lit[i] == '.') {
    long long zeros = 0;
    for (++i; i < lit.size() && lit[i] == '0'; ++i) ++zeros;
    // "0.001" has two zeros after the point, so its first significant digit sits at 10^-3.
    magnitude = -zeros - 1;
  }
  while (i < lit.size() && lit[i] != 'e' && lit[i] != 'E') ++i;
  if (i < lit.size()) {
    ++i;
    bool neg = false;
    if (lit[i] == '+' || lit[i] == '-') neg = lit[i++] == '-';
    long long e = 0;
    // The clamp keeps `e * 10` from overflowing long long on absurdly long exponents.
    for (; i < lit.size(); ++i) e = std::min<long long>(e * 10 + (lit[i] - '0'), 1'000'000'000);
    magnitude += neg ? -e : e;
  }
  // A value out of a double's range with magnitude above zero is too big; "1e400" gives 400.
  // Otherwise it is too small; "0.0001e-400" gives -404.
  return magnitude > 0;
}

}  // namespace

std::string quoted_text(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // 0x100 can't be a byte value, so it marks "no control character here".
    std::uint32_t control = 0x100;  // none
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      // A NUL byte gets the short form "\0" instead of the braced form used below.
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      control = c;
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      // U+0080..U+009F are encoded as C2 followed by 80..9F; the pair is consumed and escaped by
      // its second byte, which equals the code point.
      control = static_cast<unsigned char>(s[++i]);  // U+0080..U+009F
    }
    if (control == 0x100) {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\u{";
    if (control >= 16) out += hex[control >> 4];
    out += hex[control & 15];
    out += '}';
  }
  out += '"';
  return out;
}

std::string found_text(const Number& n) {
  switch (n.kind) {
    case Kind::u64: return "integer `" + std::to_string(n.u) + "`";
    case Kind::i64: return "integer `" + std::to_string(n.i) + "`";
    // Kind::f64 is the only other kind a Number holds.
    default: return "floating point `" + format_f64(n.d) + "`";
  }
}

std::string found_text(const Value& v) {
  switch (v.kind()) {
    case Kind::null: return "null";
    case Kind::boolean: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::u64: return "integer `" + std::to_string(v.as_u64()) + "`";
    case Kind::i64: return "integer `" + std::to_string(v.as_i64()) + "`";
    case Kind::f64: return "floating point `" + format_f64(v.as_f64_exact()) + "`";
    case Kind::string: return "string " + quoted_text(v.as_string());
    case Kind::array: return "sequence";
    case Kind::object: return "map";
  }
  // Reached only if v.kind() holds a value outside the enumerators handled above.
  return "null";
}

std::string invalid_type_text(const Value& found, std::string_view expected) {
  return "invalid type: " + found_text(found) + ", expected " + std::string(expected);
}

// ---- failure state ------------------------------------------------------------------------

bool Reader::error_at(const char* at, std::string_view message) {
  // Only the first failure is kept; every later one returns false and changes nothing.
  if (failed_) return false;
  failed_ = true;
  positioned_ = true;
  // Stored as a byte index from the start of the input, so error_text can work out line and column
  // later.
  error_index_ = static_cast<std::size_t>(at - begin_);
  message_.assign(message);
  return false;
}

bool Reader::fail(std::string message) {
  if (failed_) return false;
  failed_ = true;
  // Left unpositioned until close_after_failure gives it the cursor's place after the enclosing
  // compound is closed.
  positioned_ = false;
  message_ = std::move(message);
  return false;
}

std::string Reader::error_text() const {
  // An unpositioned failure falls back to wherever the cursor stands now.
  std::size_t index = positioned_ ? error_index_ : static_cast<std::size_t>(p_ - begin_);
  std::string_view before(begin_, index);
  std::size_t line_start = before.rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  std::size_t line = 1;
  // Lines count from 1, plus one for each newline before the start of the failing line.
  for (std::size_t i = 0; i < line_start; ++i)
    if (begin_[i] == '\n') ++line;
  // The column is the number of bytes consumed on that line, so an error at the very start of a
  // line reports column 0.
  return message_ + " at line " + std::to_string(line) + " column " + std::to_string(index - line_start);
}

// A failure decided after the fact takes the position the reader reaches once it has
// stepped over the closing bracket that follows (if that is what follows).
bool Reader::close_after_failure(char close) {
  unsigned char c;
  // Only steps over the bracket when it is next after white space; otherwise the cursor stays
  // where the failed contents left it.
  if (skip_ws_peek(c) && c == static_cast<unsigned char>(close)) ++p_;
  // Positions only a failure recorded by fail; one from error_at already has its place.
  if (failed_ && !positioned_) {
    positioned_ = true;
    error_index_ = static_cast<std::size_t>(p_ - begin_);
  }
  return false;
}

// ---- tokens ---------------------------------------------------------------------------------

bool Reader::ident(std::string_view rest) {
  for (char ch : rest) {
    if (p_ == end_) return error_here("EOF while parsing a value");
    // The mismatched byte is consumed before failing, so the column counts it.
    if (*p_++ != ch) return error_here("expected ident");
  }
  return true;
}

// At the first digit (after any '-').
bool Reader::parse_number(bool positive, Number& n, Pass pass) {
  // `start` includes the '-' so that from_chars can re-read the whole literal with its sign.
  const char* start = positive ? p_ : p_ - 1;
  if (p_ == end_) return error_here("EOF while parsing a value");
  char c = *p_++;
  std::uint64_t sig = 0;
  bool is_float = false;
  if (c == '0') {
    // A leading zero may not be followed by more digits; peek_error counts the offending digit as
    // consumed.
    if (p_ != end_ && is_digit(*p_)) return peek_error("invalid number");
  } else if (c >= '1' && c <= '9') {
    sig = static_cast<std::uint64_t>(c - '0');
    while (p_ != end_ && is_digit(*p_)) {
      auto d = static_cast<std::uint64_t>(*p_ - '0');
      // Once the next digit would overflow u64 (for example 18446744073709551616), the literal is
      // treated as a float and from_chars reads it all below.
      if (!is_float && sig > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
        is_float = true;  // too long for u64: read as a float
      else if (!is_float)
        sig = sig * 10 + d;
      ++p_;
    }
  } else {
    return error_here("invalid number");
  }
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_) return peek_error("EOF while parsing a value");
    if (!is_digit(*p_)) return peek_error("invalid number");
    while (p_ != end_ && is_digit(*p_)) ++p_;
    is_float = true;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_) return error_here("invalid number");
    if (!is_digit(*p_)) {
      // The non-digit after the exponent marker is consumed, so the position lies just past it.
      ++p_;
      return error_here("invalid number");
    }
    while (p_ != end_ && is_digit(*p_)) ++p_;
    is_float = true;
  }
  if (!is_float) {
    if (positive) {
      n.kind = Kind::u64;
      n.u = sig;
    } else if (sig == 0) {
      n.kind = Kind::f64;  // "-0" is negative zero, which no integer holds
      n.d = -0.0;
    } else if (sig <= (std::uint64_t{1} << 63)) {
      n.kind = Kind::i64;
      n.i = static_cast<std::int64_t>(0 - sig);
    } else {
      n.kind = Kind::f64;
      // A negative integer too large for i64 but within u64 becomes a double, losing precision.
      n.d = -static_cast<double>(sig);
    }
    return true;
  }
  n.kind = Kind::f64;
  auto r = std::from_chars(start, p_, n.d);
  // On out of range, from_chars leaves n.d untouched, so the value is set here from the literal's
  // magnitude.
  if (r.ec == std::errc::result_out_of_range) {
    std::string_view lit(start, static_cast<std::size_t>(p_ - start));
    if (literal_overflows(lit)) {
      // Only a building read refuses an overflowing float; a skip walks over it, and the infinity
      // it stores is never used.
      if (pass == Pass::build) return error_here("number out of range");
      n.d = positive ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    } else {
      // Underflow keeps the literal's sign as a signed zero.
      n.d = positive ? 0.0 : -0.0;
    }
  }
  return true;
}

bool Reader::parse_escape(Pass pass) {
  if (p_ == end_) return error_here("EOF while parsing a string");
  char c = *p_++;
  char plain;
  switch (c) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': {
      auto hex4 = [this](std::uint32_t& v) {
        if (end_ - p_ < 4) {
          // With fewer than four bytes left, the cursor moves to the end so the EOF failure is
          // positioned there.
          p_ = end_;
          return error_here("EOF while parsing a string");
        }
        v = 0;
        bool ok = true;
        for (int k = 0; k < 4; ++k) {
          int h = hex_value(p_[k]);
          if (h < 0) ok = false;
          v = v * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
        }
        // All four bytes are consumed even when one is not hex, so an invalid escape is positioned
        // after them.
        p_ += 4;
        return ok ? true : error_here("invalid escape");
      };
      std::uint32_t n = 0;
      if (!hex4(n)) return false;
      // A skip pass checks only that four hex digits follow; surrogate pairing is not checked.
      if (pass == Pass::skip) return true;
      if (n >= 0xDC00 && n <= 0xDFFF) return error_here("lone leading surrogate in hex escape");
      if (n >= 0xD800 && n <= 0xDBFF) {
        for (char want : {'\\', 'u'}) {
          if (p_ == end_) return error_here("EOF while parsing a string");
          if (*p_++ != want) return error_here("unexpected end of hex escape");
        }
        std::uint32_t n2 = 0;
        if (!hex4(n2)) return false;
        if (n2 < 0xDC00 || n2 > 0xDFFF) return error_here("lone leading surrogate in hex escape");
        n = (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
      }
      append_utf8(scratch_, n);
      return true;
    }
    default: return error_here("invalid escape");
  }
  // Short escapes add their byte to scratch_ only when building; a skip pass has no scratch_ text
  // to extend.
  if (pass == Pass::build) scratch_ += plain;
  return true;
}

// After the opening quote. The text stays a view of the input unless it holds escapes.
bool Reader::parse_str(std::string_view& out) {
  const char* start = p_;
  bool escaped = false;
  for (;;) {
    p_ = skip_plain_run(p_, end_);
    if (p_ == end_) return error_here("EOF while parsing a string");
    char c = *p_;
    if (c == '"') {
      if (escaped) {
        // Appends the plain run after the last escape, so scratch_ then holds the whole decoded
        // string.
        scratch_.append(start, p_);
        out = scratch_;
      } else {
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      }
      ++p_;
      // UTF-8 is checked only after the closing quote is consumed, so a bad code point is
      // positioned after the string.
      if (!is_valid_utf8(out)) return error_here("invalid unicode code point");
      return true;
    }
    if (c == '\\') {
      if (!escaped) {
        // scratch_ is cleared only at the first escape, so an escape-free string leaves it
        // untouched and its view stays on the input.
        scratch_.clear();
        escaped = true;
      }
      scratch_.append(start, p_);
      ++p_;
      if (!parse_escape(Pass::build)) return false;
      start = p_;
      continue;
    }
    ++p_;
    // A raw control byte is consumed, then reported.
    return error_here("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

// The same scan as parse_str, but it keeps no text and does not check UTF-8.
bool Reader::ignore_str() {
  for (;;) {
    p_ = skip_plain_run(p_, end_);
    if (p_ == end_) return error_here("EOF while parsing a string");
    char c = *p_++;
    if (c == '"') return true;
    if (c == '\\') {
      if (!parse_escape(Pass::skip)) return false;
      continue;
    }
    return error_here("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

// At the first byte of a value that is not what the caller expected.
bool Reader::invalid_type_here(std::string_view expecting) {
  std::string found;
  // Scalars are read in full so the message can quote what was found and the position lies after
  // it. A bracket is not consumed.
  switch (static_cast<unsigned char>(*p_)) {
    case 'n':
      ++p_;
      if (!ident("ull")) return false;
      found = "null";
      break;
    case 't':
      ++p_;
      if (!ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      ++p_;
      if (!ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      bool positive = *p_ != '-';
      if (!positive) ++p_;
      Number n;
      // Uses the build pass, so an overflowing float fails with "number out of range" before any
      // type message.
      if (!parse_number(positive, n)) return false;
      found = found_text(n);
      break;
    }
    case '"': {
      ++p_;
      std::string_view s;
      if (!parse_str(s)) return false;
      found = "string " + quoted_text(s);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: return peek_error("expected value");
  }
  std::string msg = "invalid type: ";
  msg += found;
  msg += ", expected ";
  msg += expecting;
  return error_here(msg);
}

// ---- compounds ------------------------------------------------------------------------------

int Reader::begin_compound(std::string_view expecting, unsigned accept) {
  unsigned char c;
  // The comma expression records the failure and then yields -1.
  if (!skip_ws_peek(c)) return (peek_error("EOF while parsing a value"), -1);
  int form = -1;
  if (c == '{' && (accept & accept_object)) form = object_form;
  if (c == '[' && (accept & accept_array)) form = array_form;
  if (form < 0) return (invalid_type_here(expecting), -1);
  // The depth check comes before the bracket is consumed, so the failure's position counts the
  // bracket itself.
  if (depth_ >= max_depth) return (peek_error("recursion limit exceeded"), -1);
  ++depth_;
  ++p_;
  // Tells next_key or next_element that no comma may come before the first member or element.
  first_ = true;
  return form;
}

bool Reader::end_compound(bool ok, int form) {
  --depth_;
  first_ = false;
  const char close = form == object_form ? '}' : ']';
  // A failed content read, or a failure recorded with fail, ends here with the position settled.
  if (!ok || failed_) return close_after_failure(close);
  unsigned char c;
  if (!skip_ws_peek(c))
    return peek_error(form == object_form ? "EOF while parsing an object" : "EOF while parsing a list");
  if (c == static_cast<unsigned char>(close)) {
    ++p_;
    return true;
  }
  if (c == ',') {
    if (form == object_form) return peek_error("trailing comma");
    ++p_;
    // In an array, a comma followed by ']' reports a trailing comma; any other leftover element
    // reports trailing characters.
    if (skip_ws_peek(c) && c == ']') return peek_error("trailing comma");
  }
  return peek_error("trailing characters");
}

int Reader::next_key(std::string_view& key) {
  unsigned char c;
  if (!skip_ws_peek(c)) return (peek_error("EOF while parsing an object"), -1);
  // '}' ends the object before or after any member; a trailing comma is caught in the comma
  // branch.
  if (c == '}') return 0;
  if (first_) {
    first_ = false;
    if (c != '"') return (peek_error("key must be a string"), -1);
  } else if (c == ',') {
    ++p_;
    if (!skip_ws_peek(c)) return (peek_error("EOF while parsing a value"), -1);
    if (c == '}') return (peek_error("trailing comma"), -1);
    if (c != '"') return (peek_error("key must be a string"), -1);
  } else {
    return (peek_error("expected `,` or `}`"), -1);
  }
  ++p_;
  // The key may be a view into scratch_, so it lasts only until the next string read.
  return parse_str(key) ? 1 : -1;
}

bool Reader::member_colon() {
  unsigned char c;
  if (!skip_ws_peek(c)) return peek_error("EOF while parsing an object");
  if (c != ':') return peek_error("expected `:`");
  ++p_;
  return true;
}

int Reader::next_element() {
  unsigned char c;
  if (!skip_ws_peek(c)) return (peek_error("EOF while parsing a list"), -1);
  if (c == ']') return 0;
  // The first element is not inspected here; whatever value read follows decides whether it is
  // valid.
  if (first_) {
    first_ = false;
    return 1;
  }
  if (c != ',') return (peek_error("expected `,` or `]`"), -1);
  ++p_;
  if (!skip_ws_peek(c)) return (peek_error("EOF while parsing a value"), -1);
  if (c == ']') return (peek_error("trailing comma"), -1);
  return 1;
}

// ---- scalars --------------------------------------------------------------------------------

bool Reader::read_string(std::string& out) {
  unsigned char c;
  if (!skip_ws_peek(c)) return peek_error("EOF while parsing a value");
  // Any other value fails as a type mismatch, quoting what was found.
  if (c != '"') return invalid_type_here("a string");
  ++p_;
  std::string_view s;
  if (!parse_str(s)) return false;
  out.assign(s);
  return true;
}

bool Reader::read_optional_string(std::optional<std::string>& out) {
  unsigned char c;
  // On EOF this falls through to read_string, which reports the EOF.
  if (skip_ws_peek(c) && c == 'n') {
    ++p_;
    out.reset();
    return ident("ull");
  }
  std::string s;
  if (!read_string(s)) return false;
  out = std::move(s);
  return true;
}

bool Reader::read_u32(std::uint32_t& out) {
  unsigned char c;
  if (!skip_ws_peek(c)) return peek_error("EOF while parsing a value");
  // Non-numbers fail as "invalid type"; numbers are parsed first so the message can quote them.
  if (c != '-' && !is_digit(static_cast<char>(c))) return invalid_type_here("u32");
  bool positive = c != '-';
  if (!positive) ++p_;
  Number n;
  if (!parse_number(positive, n)) return false;
  if (n.kind == Kind::u64 && n.u <= std::numeric_limits<std::uint32_t>::max()) {
    out = static_cast<std::uint32_t>(n.u);
    return true;
  }
  // A float is the wrong type, while a negative or too large integer is a wrong value: "-1" gives
  // "invalid value: integer `-1`, expected u32".
  std::string what = n.kind == Kind::f64 ? "invalid type: " : "invalid value: ";
  return error_here(what + found_text(n) + ", expected u32");
}

bool Reader::read_f64(double& out) {
  unsigned char c;
  if (!skip_ws_peek(c)) return peek_error("EOF while parsing a value");
  if (c != '-' && !is_digit(static_cast<char>(c))) return invalid_type_here("f64");
  bool positive = c != '-';
  if (!positive) ++p_;
  Number n;
  if (!parse_number(positive, n)) return false;
  // Integers are widened to double; values above 2^53 may round.
  out = n.kind == Kind::u64 ? static_cast<double>(n.u) : n.kind == Kind::i64 ? static_cast<double>(n.i) : n.d;
  return true;
}

bool Reader::end() {
  unsigned char c;
  // Any non-space byte left after the value fails, positioned one past the cursor.
  if (skip_ws_peek(c)) return peek_error("trailing characters");
  return true;
}

// ---- whole values ---------------------------------------------------------------------------

// What a building walk keeps between steps: finished values waiting for their container, the
// keys of the open objects, and where the values and keys of each open compound begin.
struct Reader::WalkStack {
  // One frame per open compound, with indices into the shared `values` and `keys` vectors where
  // its contents begin.
  struct Frame {
    std::size_t values_start;
    std::size_t keys_start;
    // Null until an object reaches 16 keys; after that, duplicate checks use the set instead of a
    // linear scan.
    std::unique_ptr<std::unordered_set<std::string>> keys;  // for large objects
  };
  std::vector<Frame> frames;
  std::vector<Value> values;
  std::vector<std::string> keys;
};

// A value that is no compound, starting at `c`; kept on the stack when building.
template <Reader::Pass pass>
bool Reader::walk_scalar(unsigned char c, WalkStack& stack) {
  constexpr bool building = pass == Pass::build;
  switch (c) {
    case 'n':
      ++p_;
      if (!ident("ull")) return false;
      if constexpr (building) stack.values.emplace_back();
      return true;
    case 't':
      ++p_;
      if (!ident("rue")) return false;
      if constexpr (building) stack.values.emplace_back(true);
      return true;
    case 'f':
      ++p_;
      if (!ident("alse")) return false;
      if constexpr (building) stack.values.emplace_back(false);
      return true;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      bool positive = c != '-';
      if (!positive) ++p_;
      Number n;
      if (!parse_number(positive, n, pass)) return false;
      if constexpr (building) {
        if (n.kind == Kind::u64) stack.values.emplace_back(n.u);
        else if (n.kind == Kind::i64) stack.values.emplace_back(n.i);
        else stack.values.emplace_back(n.d);
      }
      return true;
    }
    case '"': {
      ++p_;
      if constexpr (building) {
        std::string_view s;
        if (!parse_str(s)) return false;
        stack.values.emplace_back(s);
        return true;
      } else {
        return ignore_str();
      }
    }
    default:
      // The unexpected byte counts as consumed for the position.
      return peek_error("expected value");
  }
}

// The compound that just closed takes its values (and an object its keys) off the stack, in
// their order, and waits on the stack itself.
void Reader::close_compound(WalkStack& stack, bool object) {
  const WalkStack::Frame& f = stack.frames.back();
  auto& values = stack.values;
  // Each member pushed one key and then one value, so an object's keys and values line up one for
  // one from the frame's start indices.
  const std::size_t n = values.size() - f.values_start;
  auto vals = values.begin() + static_cast<std::ptrdiff_t>(f.values_start);
  if (object) {
    Object o;
    o.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      o.emplace_back(std::move(stack.keys[f.keys_start + i]), std::move(vals[static_cast<std::ptrdiff_t>(i)]));
    // Truncating the moved-from keys and values returns both stacks to the frame's start, with the
    // finished compound as the only new value.
    stack.keys.resize(f.keys_start);
    values.resize(f.values_start);
    values.emplace_back(std::move(o));
  } else {
    // Moving the range in builds the array at its final size in one step.
    Array a(std::make_move_iterator(vals), std::make_move_iterator(values.end()));
    values.resize(f.values_start);
    values.emplace_back(std::move(a));
  }
  stack.frames.pop_back();
}

// A member's name and its colon, at the name's opening quote; a name the object already has
// is refused.
template <Reader::Pass pass>
bool Reader::walk_key(WalkStack& stack) {
  ++p_;
  if constexpr (pass == Pass::build) {
    std::string_view key;
    if (!parse_str(key)) return false;
    WalkStack::Frame& f = stack.frames.back();
    auto& keys = stack.keys;
    const std::size_t count = keys.size() - f.keys_start;
    bool repeated = false;
    if (f.keys) {
      // The set already holds all earlier keys, so insertion reports a duplicate directly.
      repeated = !f.keys->emplace(key).second;
    } else if (count < 16) {
      for (std::size_t i = f.keys_start; i < keys.size(); ++i)
        if (keys[i] == key) repeated = true;
    } else {
      // The set is built from the 16 keys seen so far, then used for every later key of this
      // object.
      f.keys = std::make_unique<std::unordered_set<std::string>>(keys.begin() + static_cast<std::ptrdiff_t>(f.keys_start), keys.end());
      repeated = !f.keys->emplace(key).second;
    }
    if (repeated) {
      fail("duplicate field `" + std::string(key) + "`");
      // The failure is positioned just past the repeated key and any white space after it, since
      // the next byte is normally ':' and not '}'.
      return close_after_failure('}');
    }
    keys.emplace_back(key);
  } else {
    // A skipped object does not check for repeated keys.
    if (!ignore_str()) return false;
  }
  return member_colon();
}

// One loop with an explicit stack, so that the input's nesting never becomes call depth.
// When building, finished values wait on a stack and move once into their container when it
// closes, so containers are allocated at their final size.
template <Reader::Pass pass>
bool Reader::walk(Value* out) {
  constexpr bool building = pass == Pass::build;
  WalkStack stack;
  // Levels beyond max_depth are refused before indexing, so max_depth + 1 slots are enough.
  std::array<bool, max_depth + 1> is_object{};
  int level = 0;
  unsigned char c;
  for (;;) {
    if (!skip_ws_peek(c)) return peek_error("EOF while parsing a value");
    const bool opened = c == '[' || c == '{';
    if (opened) {
      // depth_ also counts compounds opened through begin_compound, so a skip inside a record is
      // limited by the total nesting.
      if (depth_ >= max_depth) return peek_error("recursion limit exceeded");
      ++depth_;
      ++p_;
      is_object[static_cast<std::size_t>(level++)] = c == '{';
      if constexpr (building) stack.frames.push_back(WalkStack::Frame{stack.values.size(), stack.keys.size(), nullptr});
    } else if (!walk_scalar<pass>(c, stack)) {
      return false;
    }

    // Find where the next value goes: the first member or element of a compound just
    // opened, the next one of the enclosing compound, or nowhere (done).
    bool first = opened;
    for (;;) {
      if (level == 0) {
        // At level 0 the one value read is the last on the stack. Trailing input is left for end()
        // to check.
        if constexpr (building) *out = std::move(stack.values.back());
        return true;
      }
      const bool obj = is_object[static_cast<std::size_t>(level - 1)];
      const unsigned char close = obj ? '}' : ']';
      if (!skip_ws_peek(c)) return peek_error(obj ? "EOF while parsing an object" : "EOF while parsing a list");
      // A closing bracket may close several compounds in a row, so the loop continues to look for
      // the enclosing compound's next separator.
      if (c == close) {
        ++p_;
        --depth_;
        --level;
        if constexpr (building) close_compound(stack, obj);
        // After a close, the enclosing compound already holds a value, so a comma is required
        // before its next one.
        first = false;
        continue;
      }
      if (!first) {
        if (c != ',') return peek_error(obj ? "expected `,` or `}`" : "expected `,` or `]`");
        ++p_;
        if (!skip_ws_peek(c)) return peek_error("EOF while parsing a value");
        // A comma directly before the closing bracket is refused as a trailing comma.
        if (c == close) return peek_error("trailing comma");
      }
      if (obj) {
        if (c != '"') return peek_error("key must be a string");
        if (!walk_key<pass>(stack)) return false;
      }
      // The key and colon are consumed here; the outer loop then reads the member's value or the
      // next element.
      break;
    }
  }
}

bool Reader::skip_value() { return walk<Pass::skip>(nullptr); }

bool Reader::parse_value(Value& out) { return walk<Pass::build>(&out); }

Result<Value> parse(std::string_view text) {
  Reader r(text);
  Value v;
  // end() runs only after a successful parse, so only white space may follow the single value.
  if (!r.parse_value(v) || !r.end()) return fail(ErrorKind::invalid_data, r.error_text());
  return v;
}

}  // namespace hm::json
