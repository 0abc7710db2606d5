#pragma once
// Strict JSON reading.
//
// `Reader` is a pull reader over bytes for code that reads a known shape field by field
// (the stored-file records): it reports the first failure in reading order with a fixed
// message, and the position where it stood as " at line L column C" (lines from 1, the
// column being the bytes consumed on that line). Nesting deeper than `max_depth` fails with
// "recursion limit exceeded", also inside values that are only skipped; nothing recurses
// on the input's nesting.
//
// Failures come in two flavours. Syntax and type failures know their position at once.
// Failures decided by the caller after the fact (a missing or duplicate field, a wrong
// number of elements) are recorded with `fail` and take the position the reader has once
// the enclosing object or array has been closed by `end_compound`.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "platform/error.hpp"

namespace hm::json {

inline constexpr int max_depth = 128;

// The whole text as one value; any failure is invalid data, the reader's message with its position.
// An object never holds a key twice: a repeated key fails with "duplicate field `k`",
// positioned just after the repeated key.
Result<Value> parse(std::string_view text);

// What a type failure names for a number, as found in the text.
struct Number {
  Kind kind = Kind::u64;  // u64, i64 or f64
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0.0;
};
std::string found_text(const Number& n);
// A text as a type failure quotes it: in double quotes, with quotes, backslashes and
// control characters escaped.
std::string quoted_text(std::string_view s);

class Reader {
 public:
  explicit Reader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // ---- failure state
  bool failed() const { return failed_; }
  const std::string& message() const { return message_; }
  // The message followed by " at line L column C".
  std::string error_text() const;

  // Records a failure without a position yet (see the header comment). Returns false.
  bool fail(std::string message);

  // ---- compounds: what a record or list reader pulls
  static constexpr unsigned accept_object = 1, accept_array = 2;
  static constexpr int object_form = 0, array_form = 1;
  // Opens an object or array (when accepted). Returns object_form, array_form, or -1 after
  // failing; anything else fails with "invalid type: ..., expected <expecting>".
  int begin_compound(std::string_view expecting, unsigned accept);
  // Closes what begin_compound opened. With `ok` false (the contents failed) it only steps
  // over the closing bracket when it is next, and gives a pending failure its position.
  // An array with values left over fails with "trailing characters".
  bool end_compound(bool ok, int form);
  // Object members: 1 with the key (valid until the next read), 0 at the end, -1 failed.
  int next_key(std::string_view& key);
  bool member_colon();
  bool skip_member_value() { return member_colon() && skip_value(); }
  // Array elements: 1 when one follows, 0 at the end, -1 failed.
  int next_element();

  // ---- scalars
  bool read_string(std::string& out);
  bool read_optional_string(std::optional<std::string>& out);  // null -> not set
  bool read_u32(std::uint32_t& out);
  bool read_f64(double& out);

  // Steps over one well-formed value of any shape.
  bool skip_value();
  // The whole value into `out`.
  bool parse_value(Value& out);
  // Only white space may follow the value read.
  bool end();

 private:
  // Whether a pass over the input builds what it reads, or only checks its shape and steps
  // over it: a skipped number may then be too large for a double, and a skipped escape need
  // not be valid Unicode.
  enum class Pass { build, skip };

  template <Pass pass>
  bool walk(Value* out);
  struct WalkStack;
  template <Pass pass>
  bool walk_scalar(unsigned char c, WalkStack& stack);
  template <Pass pass>
  bool walk_key(WalkStack& stack);
  static void close_compound(WalkStack& stack, bool object);

  bool skip_ws_peek(unsigned char& c) {
    while (p_ != end_) {
      unsigned char ch = static_cast<unsigned char>(*p_);
      if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') {
        ++p_;
        continue;
      }
      c = ch;
      return true;
    }
    return false;
  }

  bool error_at(const char* at, std::string_view message);
  bool error_here(std::string_view message) { return error_at(p_, message); }
  bool peek_error(std::string_view message) { return error_at(p_ == end_ ? p_ : p_ + 1, message); }
  bool invalid_type_here(std::string_view expecting);
  bool ident(std::string_view rest);
  bool parse_number(bool positive, Number& n, Pass pass = Pass::build);
  bool parse_str(std::string_view& out);
  bool ignore_str();
  bool parse_escape(Pass pass);
  bool close_after_failure(char close);

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  bool first_ = false;  // no member or element read yet in the innermost open compound
  bool failed_ = false;
  bool positioned_ = false;
  std::size_t error_index_ = 0;
  std::string message_;
  std::string scratch_;
};

}  // namespace hm::json
