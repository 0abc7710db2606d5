#pragma once
// UTF-8 validation with the standard decoder's account of where it stopped, the lossy
// conversion that shows undecodable bytes as U+FFFD, and the encoder of one code point. The
// JSON reader is the lowest user; notes, paths and listings above it use the same rules.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hm {

// Where UTF-8 validation stopped, as the standard decoder describes it: `valid_up_to`
// bytes are valid; `error_length` is the length of the bad sequence, or nullopt when the
// bytes end inside a sequence.
struct Utf8Fault {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_length;
};
std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes);
inline bool is_valid_utf8(std::string_view bytes) { return !first_utf8_fault(bytes).has_value(); }
// "invalid utf-8 sequence of N bytes from index I" / "incomplete utf-8 byte sequence from index I"
std::string utf8_fault_text(const Utf8Fault& fault);
// Each bad sequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Appends `cp` (a scalar value: not a surrogate, at most U+10FFFF) as one to four bytes.
void append_utf8(std::string& out, char32_t cp);

}  // namespace hm
