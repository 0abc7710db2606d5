/*
 * Pins down the JSON reader's exact error texts and positions, the kinds and member order of
 * parsed values, the rejection of repeated keys, the nesting limit, and the wording found_text
 * uses for each kind of value. error_of turns a successful parse into "parsed: " plus its compact
 * rewriting, so a case that wrongly succeeds shows what was read instead of a blank error. Lines
 * count from 1. The column is the number of bytes read on the current line, so an error before any
 * byte reports column 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "json/writer.hpp"

using hm::json::Kind;
using hm::json::parse;
using hm::json::Value;

namespace {

std::string error_of(std::string_view text) {
  auto r = parse(text);
  if (r) return "parsed: " + hm::json::to_compact(*r);
  return r.error().text;
}

// For example, nested(3) gives "[[[]]]": depth opening brackets, the optional inner text, then as
// many closers.
std::string nested(int depth, std::string_view inner = "") {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
         std::string(static_cast<std::size_t>(depth), ']');
}

}  // namespace

TEST(JsonParse, SyntaxFailuresNameTheProblemAndWhereTheReaderStood) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"[1, 2", "EOF while parsing a list at line 1 column 5"},
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"ab\\", "EOF while parsing a string at line 1 column 4"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"[trxe]", "expected ident at line 1 column 4"},
      {"[?]", "expected value at line 1 column 2"},
      {"[,1]", "expected value at line 1 column 2"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 7"},
      {"01", "invalid number at line 1 column 2"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e+", "invalid number at line 1 column 3"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\n\n\n  x", "trailing characters at line 4 column 3"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      // Columns count bytes, so non-ASCII text moves them by its UTF-8 length.
      {"[\"\xc3\xa9\" 1]", "expected `,` or `]` at line 1 column 7"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << "input: " << c.text;
}

// Later faults are never reported. The first case stops at the leading zero before reaching the
// bad escape or the "?". The second reports the repeated key before the unfinished list.
TEST(JsonParse, TheFirstFailureInReadingOrderWins) {
  EXPECT_EQ(error_of("[01, \"\\q\", ?"), "invalid number at line 1 column 3");
  EXPECT_EQ(error_of("{\"a\":1,\"a\":[?"), "duplicate field `a` at line 1 column 10");
}

// Extreme 64-bit integers keep their exact values, while -0, any number written with a fraction
// and any number above the unsigned range become f64. Members keep their written order, "\/"
// decodes to "/", and a surrogate pair joins into one four-byte character.
TEST(JsonParse, ValuesKeepTheirKindOrderAndText) {
  auto v = parse(R"({"u":18446744073709551615,"i":-9223372036854775808,"z":-0,"f":1.0,"big":18446744073709551616,)"
                 R"("s":"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00","t":true,"n":null,"l":[],"o":{}})");
  ASSERT_TRUE(v) << v.error().text;
  const auto& o = v->as_object();
  std::vector<std::string> keys;
  for (const auto& m : o) keys.push_back(m.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"u", "i", "z", "f", "big", "s", "t", "n", "l", "o"}));
  EXPECT_EQ(v->find("u")->as_u64(), 18446744073709551615ULL);
  EXPECT_EQ(v->find("i")->as_i64(), INT64_MIN);
  EXPECT_EQ(v->find("z")->kind(), Kind::f64);  // negative zero is not an integer
  EXPECT_TRUE(std::signbit(v->find("z")->as_f64_exact()));
  EXPECT_EQ(v->find("f")->kind(), Kind::f64);
  EXPECT_EQ(v->find("big")->kind(), Kind::f64);
  EXPECT_EQ(v->find("big")->as_f64_exact(), 18446744073709551616.0);
  EXPECT_EQ(v->find("s")->as_string(), "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(*v->find("l"), Value(hm::json::Array{}));
}

// The reported position is just after the repeated key's closing quote, for example column 4 on
// the third line of the first case.
TEST(JsonParse, AnObjectNeverHoldsAKeyTwice) {
  EXPECT_EQ(error_of("{\"a\": 1,\n \"b\": 2,\n \"a\": 3}"), "duplicate field `a` at line 3 column 4");
  EXPECT_EQ(error_of("[{\"a\":null,\"a\":null}]"), "duplicate field `a` at line 1 column 14");
  // Large objects take another path to find repeats.
  std::string big = "{";
  // Each key ends with the comma the loop adds, and each test supplies the final member that
  // closes the object.
  for (int i = 0; i < 40; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  EXPECT_TRUE(parse(big + "\"last\":0}"));
  EXPECT_EQ(error_of(big + "\"k7\":0}"), "duplicate field `k7` at line 1 column " + std::to_string(big.size() + 4));
  // Keys compare after unescaping.
  EXPECT_EQ(error_of(R"({"ab":1,"a\u0062":2})"), "duplicate field `ab` at line 1 column 17");
}

// 128 levels are accepted, and the 129th opening bracket is refused as soon as it is read, at
// column 129. A run of "{" fails on its second byte instead, because an object must begin with a
// key.
TEST(JsonParse, NestingIsLimitedTo128WithoutRecursing) {
  EXPECT_TRUE(parse(nested(128)));
  EXPECT_EQ(error_of(nested(129)), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(error_of(std::string(200, '{')), "key must be a string at line 1 column 2");
  // Here the object is the 129th level, so it trips the same limit.
  EXPECT_EQ(error_of(std::string(128, '[') + "{\"a\":1}"), "recursion limit exceeded at line 1 column 129");
  // Far deeper than any stack would survive if nesting became call depth.
  EXPECT_EQ(error_of(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 129");
}

TEST(JsonFoundText, NamesWhatWasFound) {
  struct Case {
    std::string text;
    std::string found;
  };
  const std::vector<Case> cases = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-5", "integer `-5`"},
      {"1", "integer `1`"},
      {"1.0", "floating point `1.0`"},
      {"1.5", "floating point `1.5`"},
      {"-0", "floating point `-0.0`"},
      {"1e20", "floating point `1e20`"},
      {R"("x")", "string \"x\""},
      {R"("a\"b\\c\nd\u0001")", R"(string "a\"b\\c\nd\u{1}")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(hm::json::found_text(*v), c.found) << c.text;
  }
}
