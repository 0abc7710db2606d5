#pragma once
// A file's revision is the hash of its bytes as stored, so a save can tell whether the file
// still holds what the page last read, whatever its encoding.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.hpp"

namespace hm {

// Lowercase SHA-256 hex of the raw bytes.
std::string content_revision(std::string_view bytes);
bool revision_differs(std::string_view bytes, std::string_view expected);
// Milliseconds since 1970, truncated; nullopt before 1970.
std::optional<TimeMs> time_to_unix_ms(const struct timespec& time);

}  // namespace hm
