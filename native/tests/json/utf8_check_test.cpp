// The vector UTF-8 check must give the byte-by-byte verdict for every sequence, wherever it
// falls relative to its 16- and 32-byte steps and to the end of the buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "json/utf8.hpp"
#include "json/utf8_check.hpp"

namespace hm {
namespace {

// Decodes code point by code point; written from the definition, independent of both checks.
bool reference_valid(std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > n) return false;
    std::uint32_t cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    const std::uint32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

class FastUtf8 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fast_utf8_check_available()) GTEST_SKIP() << "no vector check on this processor";
  }

  // `sequence` inside ASCII text: at each offset that straddles a 16- or 32-byte step, then
  // cut off by the end of an aligned and of an unaligned buffer.
  static void expect_same_verdict(const std::string& sequence) {
    static constexpr std::size_t offsets[] = {0, 13, 15, 16, 29, 30, 31, 32, 61};
    for (std::size_t offset : offsets) {
      std::string text(96, 'a');
      text.replace(offset, sequence.size(), sequence);
      ASSERT_EQ(fast_utf8_valid(text), reference_valid(text)) << hex(sequence) << " at " << offset;
    }
    for (std::size_t length : {64, 70}) {
      std::string text(length - sequence.size(), 'a');
      text += sequence;
      ASSERT_EQ(fast_utf8_valid(text), reference_valid(text)) << hex(sequence) << " at the end of " << length;
    }
  }

  static std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) out.append({digits[c >> 4], digits[c & 15], ' '});
    return out;
  }
};

TEST_F(FastUtf8, EveryPairOfBytes) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) expect_same_verdict({static_cast<char>(a), static_cast<char>(b)});
}

TEST_F(FastUtf8, EveryTripleAfterALead) {
  for (int a = 0xC0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c = 0; c < 256; ++c) {
        const std::string triple{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        std::string text(70, 'a');
        text.replace(30, 3, triple);  // across the 32-byte step
        ASSERT_EQ(fast_utf8_valid(text), reference_valid(text)) << hex(triple);
        text.replace(67, 3, triple);  // cut off by the end
        ASSERT_EQ(fast_utf8_valid(text), reference_valid(text)) << hex(triple) << " at the end";
      }
}

TEST_F(FastUtf8, FourByteLeadsWithBoundaryBytes) {
  static constexpr unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                            0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int lead = 0xF0; lead < 256; ++lead)
    for (unsigned char b : edges)
      for (unsigned char c : edges)
        for (unsigned char d : edges)
          expect_same_verdict({static_cast<char>(lead), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)});
}

TEST_F(FastUtf8, DamagedTextOfManyLengths) {
  std::mt19937_64 random(12345);
  const std::string pieces[] = {"a", "é", "€", "😀", "\xF4\x8F\xBF\xBF", "\n", "\xED\x9F\xBF", "\xEF\xBF\xBD"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = random() % 300;
    while (text.size() < length) text += pieces[random() % std::size(pieces)];
    const bool damage = !text.empty() && random() % 2;
    if (damage) text[random() % text.size()] = static_cast<char>(random() % 256);
    if (random() % 4 == 0 && !text.empty()) text.pop_back();  // perhaps cut a sequence off
    ASSERT_EQ(fast_utf8_valid(text), reference_valid(text)) << hex(text);
  }
}

// Long text decides by the vector check; the fault reported is still the first one, exactly.
TEST(Utf8Fault, LongTextReportsTheFirstFaultExactly) {
  std::string text(4000, 'a');
  while (text.size() < 5000) text += "Übersicht → plan 😀 ";
  EXPECT_FALSE(first_utf8_fault(text).has_value());

  std::string damaged = text;
  damaged[4000] = '\xC0';  // the first byte of "Ü"
  damaged[4600] = '\xFF';
  auto fault = first_utf8_fault(damaged);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(utf8_fault_text(*fault), "invalid utf-8 sequence of 1 bytes from index 4000");

  fault = first_utf8_fault(text.substr(0, 4000) + "\xF0\x9F\x98");
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(utf8_fault_text(*fault), "incomplete utf-8 byte sequence from index 4000");
}

}  // namespace
}  // namespace hm
