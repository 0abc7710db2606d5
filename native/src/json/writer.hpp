#pragma once
// JSON writers. One streaming Writer serves both forms: compact (no white space at all)
// and pretty (two spaces per level, every member and element on its own line, empty
// containers as "[]" / "{}"). Strings are written as UTF-8 with only the escapes JSON
// requires, so callers must hand in UTF-8 text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace hm::json {

// Shortest text that reads back to the same double, always recognisable as a float:
// 3.0, -0.0, 2.5, 0.00001, 1e-6, 1e16, 1.5e16. Non-finite values are written null.
std::string format_f64(double d);
void append_f64(std::string& out, double d);

// Appends `s` as a JSON string literal, quotes included.
void append_string(std::string& out, std::string_view s);

class Writer {
 public:
  enum class Style { compact, pretty };
  explicit Writer(std::string& out, Style style = Style::compact) : out_(out), pretty_(style == Style::pretty) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view k);

  void null() { before_value(); out_ += "null"; }
  void boolean(bool b) { before_value(); out_ += b ? "true" : "false"; }
  void u64(std::uint64_t n);
  void i64(std::int64_t n);
  void u128(unsigned __int128 n);
  void f64(double d) { before_value(); append_f64(out_, d); }
  void string(std::string_view s) { before_value(); append_string(out_, s); }
  void value(const Value& v);

  // Absent optionals are written null.
  void optional_string(const std::optional<std::string>& s) {
    if (s) string(std::string_view(*s));
    else null();
  }

  // Member shorthands: key then value.
  template <class T>
  void member(std::string_view k, const T& v) {
    key(k);
    put(v);
  }

 private:
  void put(std::string_view s) { string(s); }
  void put(const std::string& s) { string(std::string_view(s)); }
  void put(const char* s) { string(std::string_view(s)); }
  void put(const std::optional<std::string>& s) { optional_string(s); }
  void put(bool b) { boolean(b); }
  void put(std::uint32_t n) { u64(n); }
  void put(std::uint64_t n) { u64(n); }
  void put(int n) { i64(n); }
  void put(std::int64_t n) { i64(n); }
  void put(unsigned __int128 n) { u128(n); }
  void put(double d) { f64(d); }
  void put(const Value& v) { value(v); }

  void open(char c);
  void close(char c);
  void before_value();
  void newline_indent(int depth);

  std::string& out_;
  bool pretty_;
  bool first_ = true;       // nothing written yet in the innermost open container
  bool after_key_ = false;  // a key was written and its value is due
  int depth_ = 0;
};

// Whole-value writers.
std::string to_compact(const Value& v);
std::string to_pretty(const Value& v);

}  // namespace hm::json
