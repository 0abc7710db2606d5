#pragma once
// Small helpers for file-store tests: a fresh folder per test (support/temp_dir.hpp), whole-file
// reads and writes, and a guard that clears injected faults however a test ends.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace hm::test {

void write_bytes(const std::filesystem::path& p, std::string_view bytes);  // creates parents
std::string read_bytes(const std::filesystem::path& p);                    // "" and a test failure when unreadable
bool path_exists(const std::filesystem::path& p);                               // lstat: a dangling link exists
// Names in a folder, sorted; empty when it does not exist.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// The failure's text, "" on success: what a table of cases compares.
inline std::string error_text(const Status& s) { return s ? "" : s.error().text; }

struct FaultGuard {
  FaultGuard() { sys::clear_faults(); }
  ~FaultGuard() { sys::clear_faults(); }
};

}  // namespace hm::test
