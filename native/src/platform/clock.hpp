#pragma once
#include <cstdint>

namespace hm::sys {

// Whole seconds since 1970-01-01 00:00 UTC by the wall clock; 0 when the clock lies earlier.
std::uint64_t unix_seconds_now();

}  // namespace hm::sys
