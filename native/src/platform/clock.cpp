/*
 * Reads the system wall clock, cuts it to whole seconds since the epoch, and turns a time before
 * the epoch into 0.
 */
#include "platform/clock.hpp"

#include <chrono>

namespace hm::sys {

std::uint64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace hm::sys
