/*
 * Validates UTF-8 and finds its first fault, rebuilds text with U+FFFD in place of bad sequences,
 * and encodes one code point. first_utf8_fault and utf8_lossy both rest on step_utf8, which checks
 * one sequence and gives either its length or a Utf8Fault. first_utf8_fault first asks the vector
 * check for a verdict on buffers of 64 bytes or more, then skips ASCII in eight-byte words and
 * steps only from the first byte with its high bit set.
 */
#include "json/utf8.hpp"

#include <cstdint>
#include <cstring>

#include "json/utf8_check.hpp"

namespace hm {
namespace {

// Bytes 0x80..0xC1 and 0xF5..0xFF get 0, so a stray continuation, an overlong C0/C1 lead or a lead
// past U+10FFFF faults with length 1.
std::size_t utf8_width(unsigned char first) {
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Checks one sequence starting at `i`; gives its length, or the fault.
struct Step {
  std::size_t length = 0;
  std::optional<Utf8Fault> fault;
};
Step step_utf8(std::string_view bytes, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char first = at(i);
  if (first < 0x80) return {1, std::nullopt};
  const auto bad = [&](std::optional<std::size_t> len) { return Step{0, Utf8Fault{i, len}}; };
  const std::size_t width = utf8_width(first);
  if (width == 0) return bad(1);
  // A lead as the last byte is incomplete: no error length, which is what tells utf8_lossy to
  // stop.
  if (i + 1 >= bytes.size()) return bad(std::nullopt);
  const unsigned char second = at(i + 1);
  bool second_ok = is_continuation(second);
  // The second byte after E0, ED, F0 and F4 is narrowed so that overlong forms, surrogates and
  // values above U+10FFFF fault at length 1; e.g. ED A0 matches no clause and gives bad(1).
  if (width == 3) {
    second_ok = (first == 0xE0 && second >= 0xA0 && second <= 0xBF) ||
                (first >= 0xE1 && first <= 0xEC && is_continuation(second)) ||
                (first == 0xED && second >= 0x80 && second <= 0x9F) ||
                (first >= 0xEE && is_continuation(second));
  } else if (width == 4) {
    second_ok = (first == 0xF0 && second >= 0x90 && second <= 0xBF) ||
                (first >= 0xF1 && first <= 0xF3 && is_continuation(second)) ||
                (first == 0xF4 && second >= 0x80 && second <= 0x8F);
  }
  if (!second_ok) return bad(1);
  for (std::size_t k = 2; k < width; ++k) {
    // Cut off by the end after a good start, e.g. E2 82 as the last two bytes: incomplete.
    if (i + k >= bytes.size()) return bad(std::nullopt);
    // The length is the k bytes before the bad one; e.g. E2 82 41 gives length 2, and 41 is read
    // afresh by the next step.
    if (!is_continuation(at(i + k))) return bad(k);
  }
  return {width, std::nullopt};
}

}  // namespace

std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes) {
  // Valid text, the common case, is confirmed in vector steps; only text that fails is walked
  // byte by byte to find its first fault.
  if (bytes.size() >= 64 && fast_utf8_check_available() && fast_utf8_valid(bytes)) return std::nullopt;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Notes are mostly ASCII, and a note can be megabytes: step over ASCII eight bytes at a time.
    while (bytes.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      // Any byte with its high bit set ends the skip, and that word is then walked by step_utf8.
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    // Needed because step_utf8 reads bytes[i] without checking that i is in range.
    if (i == bytes.size()) break;
    const Step step = step_utf8(bytes, i);
    if (step.fault) return step.fault;
    i += step.length;
  }
  return std::nullopt;
}

std::string utf8_fault_text(const Utf8Fault& fault) {
  if (fault.error_length)
    return "invalid utf-8 sequence of " + std::to_string(*fault.error_length) + " bytes from index " +
           std::to_string(fault.valid_up_to);
  return "incomplete utf-8 byte sequence from index " + std::to_string(fault.valid_up_to);
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // e.g. U+00E9: 0xC0 | 3 gives C3, 0x80 | 0x29 gives A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Valid input comes out the same size, and each U+FFFD replaces at least one byte, so one
  // reservation usually suffices.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Step step = step_utf8(bytes, i);
    if (!step.fault) {
      out.append(bytes.substr(i, step.length));
      i += step.length;
      continue;
    }
    // One U+FFFD per fault, then its error_length bytes are skipped; e.g. 41 FF 42 becomes 41 EF
    // BF BD 42.
    out += "\xEF\xBF\xBD";
    // An incomplete sequence can only be the tail, so it ends the output with a single U+FFFD.
    if (!step.fault->error_length) break;
    i += *step.fault->error_length;
  }
  return out;
}

}  // namespace hm
