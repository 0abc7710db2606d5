/*
 * Tests the JSON writer end to end. format_f64 gives the shortest text that reads back to the same
 * double, with a decimal point or an exponent, and null for infinities and NaN. append_string
 * escapes quotes, backslashes and control bytes. to_compact and to_pretty lay out a parsed tree.
 * Writer streams keys and values straight into a caller's string and puts the commas between
 * siblings itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <limits>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "json/writer.hpp"

using hm::json::format_f64;
using hm::json::Writer;

TEST(JsonF64, ShortestRoundTripWithADecimalPoint) {
  struct Case {
    double value;
    const char* text;
  };
  // The literal 9007199254740993.0 cannot be held exactly and rounds to 2^53, hence "...992.0".
  // The cases show plain notation from 0.00001 up to 1e15, and exponent form at 1e-6 and from 1e16
  // upward.
  const std::vector<Case> cases = {
      {3.0, "3.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-7.0, "-7.0"},
      {1700000000000.0, "1700000000000.0"},
      {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {2.5, "2.5"},
      {0.25, "0.25"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {1e-6, "1e-6"},
      {-1.5e-7, "-1.5e-7"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1.2345678901234568e20, "1.2345678901234568e20"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  // The streamed text is printed on failure so the failing case can be seen.
  for (const auto& c : cases) EXPECT_EQ(format_f64(c.value), c.text) << c.text;
}

TEST(JsonF64, EveryWrittenNumberReadsBackExactly) {
  // Xorshift64 with shifts 13, 7 and 17 from a fixed seed gives the same 20000 bit patterns on
  // every run.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double d;
    // Taking the raw 64 bits as a double covers signs, subnormals and the whole exponent range,
    // which decimal literals would not.
    std::memcpy(&d, &state, sizeof d);
    // Non-finite values are written as null, which cannot read back as a number, so they are
    // skipped.
    if (!std::isfinite(d)) continue;
    std::string text = format_f64(d);
    auto back = hm::json::parse(text);
    ASSERT_TRUE(back) << text;
    // The comparison is exact equality, so a single digit too few in the shortest form would fail
    // here.
    ASSERT_EQ(back->as_f64_exact(), d) << text;
  }
}

TEST(JsonString, EscapesOnlyWhatJsonRequires) {
  std::string out;
  // The explicit length 20 keeps every byte of the literal. The NUL is appended separately because
  // a C string would end at it.
  hm::json::append_string(out, std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f\xc3\xa9\xf0\x9f\x98\x80", 20) + '\0');
  EXPECT_EQ(out, "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xc3\xa9\xf0\x9f\x98\x80\\u0000\"");
}

TEST(JsonWriter, CompactAndPrettyShapes) {
  auto v = hm::json::parse(R"({"a":[],"b":{},"c":[1,{"d":null,"e":[true,"x"]}],"f":-2})");
  ASSERT_TRUE(v);
  EXPECT_EQ(hm::json::to_compact(*v), R"({"a":[],"b":{},"c":[1,{"d":null,"e":[true,"x"]}],"f":-2})");
  EXPECT_EQ(hm::json::to_pretty(*v),
            "{\n"
            "  \"a\": [],\n"
            "  \"b\": {},\n"
            "  \"c\": [\n"
            "    1,\n"
            "    {\n"
            "      \"d\": null,\n"
            "      \"e\": [\n"
            "        true,\n"
            "        \"x\"\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"f\": -2\n"
            "}");
  // An empty container at the top level stays "[]", and a pretty scalar gets no newline or indent.
  EXPECT_EQ(hm::json::to_compact(hm::json::Value(hm::json::Array{})), "[]");
  EXPECT_EQ(hm::json::to_pretty(hm::json::Value("x")), "\"x\"");
}

TEST(JsonWriter, StreamsMembersAndOptionals) {
  std::string out;
  Writer w(out);
  w.begin_object();
  w.member("s", std::string("t"));
  // An empty optional is written as null, and a filled one as its plain value.
  w.member("none", std::optional<std::string>{});
  w.member("some", std::optional<std::string>{"v"});
  // The largest uint64 is written digit for digit, with no trip through a double.
  w.member("n", std::uint64_t{18446744073709551615ULL});
  w.member("i", -1);
  w.key("big");
  // 18446744073709551615 * 1000 + 7 = 18446744073709551615007, which needs more than 64 bits and
  // is still written as exact digits.
  w.u128(static_cast<unsigned __int128>(18446744073709551615ULL) * 1000 + 7);
  w.key("list");
  w.begin_array();
  // f64 keeps the ".0" on a whole number, whereas i64 writes -3 bare.
  w.f64(1.0);
  w.i64(-3);
  w.begin_array();
  w.end_array();
  w.end_array();
  w.end_object();
  EXPECT_EQ(out, R"({"s":"t","none":null,"some":"v","n":18446744073709551615,"i":-1,"big":18446744073709551615007,"list":[1.0,-3,[]]})");
}
