/*
 * Writes JSON text into a caller's string. append_string escapes by a 256-entry table, append_f64
 * lays out the shortest round-trip digits, and Writer streams containers and values. Writer places
 * separators from three pieces of state: depth_, first_ for the innermost container, and
 * after_key_ set by key(). Calls must therefore nest begin/end in pairs and give each key exactly
 * one value; value() walks a Value tree through these same calls.
 */
#include "json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace hm::json {

namespace {

// Escape table: 0 = copy as is, otherwise the letter after the backslash ('u' for \u00XX).
constexpr auto make_escapes() {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\f'] = 'f';
  t['\n'] = 'n';
  t['\r'] = 'r';
  t['\t'] = 't';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}
constexpr std::array<char, 256> escapes = make_escapes();

}  // namespace

void append_string(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  const char* p = s.data();
  const char* end = p + s.size();
  // `run` marks the first byte not yet copied, so each stretch without escapes is copied in one
  // append.
  const char* run = p;
  for (; p != end; ++p) {
    char e = escapes[static_cast<unsigned char>(*p)];
    if (e == 0) continue;
    out.append(run, p);
    out += '\\';
    out += e;
    if (e == 'u') {
      static constexpr char hex[] = "0123456789abcdef";
      unsigned c = static_cast<unsigned char>(*p);
      out += "00";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
    run = p + 1;
  }
  out.append(run, end);
  out += '"';
}

void append_f64(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  if (d == 0.0) {
    // Zero is written directly with its sign and ".0" so it still reads as a float.
    out += std::signbit(d) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits and their exponent, then laid out: plain decimal while the
  // decimal exponent stays within (-5, 16], scientific outside.
  char buf[64];
  // Scientific form gives the shortest round-trip digits as d.ddde±XX, e.g. "1.5e+16" for 1.5e16.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const char* p = buf;
  const char* end = res.ptr;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[24];
  int n = 0;
  const char* e = static_cast<const char*>(std::memchr(p, 'e', end - p));
  // The digits without the point: "1.5e+16" gives "15", n = 2, and then exp10 = 16, kk = 17, k =
  // 15.
  for (const char* q = p; q != e; ++q)
    if (*q != '.') digits[n++] = *q;
  int exp10 = 0;
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exp10);
  const int kk = exp10 + 1;  // 10^(kk-1) <= |d| < 10^kk
  const int k = kk - n;      // |d| = digits * 10^k
  // e.g. 3.0: digits "3", kk = 1, k = 0, giving "3.0"; 1e15: kk = 16, k = 15, giving fifteen zeros
  // then ".0".
  if (k >= 0 && kk <= 16) {
    out.append(digits, n);
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, kk);
    out += '.';
    out.append(digits + kk, n - kk);
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits, n);
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits + 1, n - 1);
    }
    out += 'e';
    char eb[8];
    auto er = std::to_chars(eb, eb + sizeof eb, kk - 1);
    out.append(eb, er.ptr);
  }
}

std::string format_f64(double d) {
  std::string s;
  append_f64(s, d);
  return s;
}

void Writer::newline_indent(int depth) {
  out_ += '\n';
  out_.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// A value right after key() takes no separator, and a top-level value has none; inside a container
// every value but the first is preceded by a comma.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  if (!first_) out_ += ',';
  first_ = false;
  if (pretty_) newline_indent(depth_);
}

void Writer::key(std::string_view k) {
  if (!first_) out_ += ',';
  first_ = false;
  if (pretty_) newline_indent(depth_);
  append_string(out_, k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::open(char c) {
  before_value();
  out_ += c;
  ++depth_;
  first_ = true;
}

void Writer::close(char c) {
  --depth_;
  // An empty container closes on its own line as [] or {}; first_ = false then counts the closed
  // container as a written value of its parent.
  if (pretty_ && !first_) newline_indent(depth_);
  out_ += c;
  first_ = false;
}

void Writer::u64(std::uint64_t n) {
  before_value();
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, n);
  out_.append(b, r.ptr);
}

void Writer::i64(std::int64_t n) {
  before_value();
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, n);
  out_.append(b, r.ptr);
}

void Writer::u128(unsigned __int128 n) {
  // Times in milliseconds come this way, one for each listed note; dividing the wide type by ten
  // costs a library call a digit.
  if (n <= std::numeric_limits<std::uint64_t>::max()) return u64(static_cast<std::uint64_t>(n));
  before_value();
  char b[40];
  char* p = b + sizeof b;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(n % 10));
    n /= 10;
  } while (n != 0);
  out_.append(p, b + sizeof b);
}

void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Kind::null: null(); break;
    case Kind::boolean: boolean(v.as_bool()); break;
    case Kind::u64: u64(v.as_u64()); break;
    case Kind::i64: i64(v.as_i64()); break;
    case Kind::f64: f64(v.as_f64_exact()); break;
    case Kind::string: string(std::string_view(v.as_string())); break;
    case Kind::array:
      begin_array();
      for (const auto& e : v.as_array()) value(e);
      end_array();
      break;
    case Kind::object:
      begin_object();
      for (const auto& [k, e] : v.as_object()) {
        key(k);
        value(e);
      }
      end_object();
      break;
  }
}

std::string to_compact(const Value& v) {
  std::string s;
  // The default style is compact.
  Writer(s).value(v);
  return s;
}

std::string to_pretty(const Value& v) {
  std::string s;
  Writer(s, Writer::Style::pretty).value(v);
  return s;
}

}  // namespace hm::json
