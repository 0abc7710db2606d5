#include "json/utf8_check.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace hm {
namespace {

#if defined(__x86_64__)

// Every fault of UTF-8 shows in a pair of neighbouring bytes, except the count of continuation
// bytes after a three- or four-byte lead. Each pair fault below is a bit; three 16-entry tables,
// indexed by the high and low half of the first byte and the high half of the second, give the
// faults each half allows, and a pair is faulty where all three agree on a bit.
constexpr std::uint8_t kTooShort = 1 << 0;     // lead, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;      // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;    // E0, then 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;     // F4..FF, then 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;    // ED, then A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;    // C0 or C1, then a continuation
constexpr std::uint8_t kLarge1000 = 1 << 6;    // F5..FF, then 80..8F; and F0, then 80..8F (overlong)
constexpr std::uint8_t kTwoConts = 1 << 7;     // a continuation after a continuation: only right
                                               // as the third or fourth byte of a sequence
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;  // faults whatever the low half

alignas(32) constexpr std::uint8_t kFirstHigh[32] = {
#define HM_FIRST_HIGH                                                                                  \
  kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,  /* 0_______ */      \
      kTwoConts, kTwoConts, kTwoConts, kTwoConts,                                  /* 10______ */      \
      kTooShort | kOverlong2,                                                      /* 1100____ */      \
      kTooShort,                                                                   /* 1101____ */      \
      kTooShort | kOverlong3 | kSurrogate,                                         /* 1110____ */      \
      kTooShort | kTooLarge | kLarge1000                                           /* 1111____ */
    HM_FIRST_HIGH, HM_FIRST_HIGH
#undef HM_FIRST_HIGH
};

alignas(32) constexpr std::uint8_t kFirstLow[32] = {
#define HM_FIRST_LOW                                                                                   \
  kCarry | kOverlong2 | kOverlong3 | kLarge1000,             /* ____0000: C0, E0, F0 */               \
      kCarry | kOverlong2,                                   /* ____0001: C1 */                       \
      kCarry, kCarry,                                        /* ____001_ */                           \
      kCarry | kTooLarge,                                    /* ____0100: F4 */                       \
      kCarry | kTooLarge | kLarge1000,                       /* ____0101 */                           \
      kCarry | kTooLarge | kLarge1000, kCarry | kTooLarge | kLarge1000,                               \
      kCarry | kTooLarge | kLarge1000, kCarry | kTooLarge | kLarge1000,                               \
      kCarry | kTooLarge | kLarge1000, kCarry | kTooLarge | kLarge1000,                               \
      kCarry | kTooLarge | kLarge1000,                                                                \
      kCarry | kTooLarge | kLarge1000 | kSurrogate,          /* ____1101: ED */                       \
      kCarry | kTooLarge | kLarge1000, kCarry | kTooLarge | kLarge1000
    HM_FIRST_LOW, HM_FIRST_LOW
#undef HM_FIRST_LOW
};

alignas(32) constexpr std::uint8_t kSecondHigh[32] = {
#define HM_SECOND_HIGH                                                                                 \
  kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, /* 0___ */  \
      kTooLong | kTwoConts | kOverlong2 | kOverlong3 | kLarge1000,                        /* 1000 */  \
      kTooLong | kTwoConts | kOverlong2 | kOverlong3 | kTooLarge,                         /* 1001 */  \
      kTooLong | kTwoConts | kOverlong2 | kSurrogate | kTooLarge,                         /* 1010 */  \
      kTooLong | kTwoConts | kOverlong2 | kSurrogate | kTooLarge,                         /* 1011 */  \
      kTooShort, kTooShort, kTooShort, kTooShort                                          /* 11__ */
    HM_SECOND_HIGH, HM_SECOND_HIGH
#undef HM_SECOND_HIGH
};

// A sequence cut off by the end of the block: a lead in one of its last three places that
// needs more bytes than remain.
alignas(32) constexpr std::uint8_t kEndMax[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};

struct Avx2State {
  __m256i previous;
  __m256i error;
};

__attribute__((target("avx2"))) inline __m256i load(const std::uint8_t* table) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(table));
}

__attribute__((target("avx2"))) inline void check_block(Avx2State& s, __m256i input) {
  const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
  if (_mm256_movemask_epi8(input) == 0) {
    // All ASCII: only a sequence left open by the block before can be at fault.
    s.error = _mm256_or_si256(s.error, _mm256_subs_epu8(s.previous, load(kEndMax)));
    s.previous = input;
    return;
  }
  // The bytes one, two and three places earlier, across the block boundary.
  const __m256i joined = _mm256_permute2x128_si256(s.previous, input, 0x21);
  const __m256i prev1 = _mm256_alignr_epi8(input, joined, 15);
  const __m256i prev2 = _mm256_alignr_epi8(input, joined, 14);
  const __m256i prev3 = _mm256_alignr_epi8(input, joined, 13);

  const __m256i first_high =
      _mm256_shuffle_epi8(load(kFirstHigh), _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low_nibbles));
  const __m256i first_low = _mm256_shuffle_epi8(load(kFirstLow), _mm256_and_si256(prev1, low_nibbles));
  const __m256i second_high =
      _mm256_shuffle_epi8(load(kSecondHigh), _mm256_and_si256(_mm256_srli_epi16(input, 4), low_nibbles));
  const __m256i pair_faults = _mm256_and_si256(_mm256_and_si256(first_high, first_low), second_high);

  // Where the byte two places back leads three or four bytes, or the one three back leads four,
  // this byte must be a continuation after a continuation: exactly where kTwoConts is set.
  const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i must_follow =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));

  s.error = _mm256_or_si256(s.error, _mm256_xor_si256(must_follow, pair_faults));
  s.previous = input;
}

__attribute__((target("avx2"))) bool avx2_valid(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  Avx2State s{_mm256_setzero_si256(), _mm256_setzero_si256()};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) check_block(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
  // The rest, padded with ASCII: a sequence cut off by the end meets a byte that cannot
  // continue it, and a buffer that ends cleanly stays valid.
  alignas(32) unsigned char tail[32] = {};
  std::memcpy(tail, p + i, n - i);
  check_block(s, _mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
  return _mm256_testz_si256(s.error, s.error) != 0;
}

#endif

}  // namespace

bool fast_utf8_check_available() {
#if defined(__x86_64__)
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

bool fast_utf8_valid(std::string_view bytes) {
#if defined(__x86_64__)
  return avx2_valid(bytes);
#else
  (void)bytes;
  return false;
#endif
}

}  // namespace hm
