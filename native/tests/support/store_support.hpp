#pragma once
// Small helpers for file-store tests: a fresh folder per test, whole-file reads and writes,
// and a guard that clears injected faults however a test ends.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.hpp"

namespace hm::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Canonical, so that it can serve as a Workspace root as the service hands it out.
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

void write_bytes(const std::filesystem::path& p, std::string_view bytes);  // creates parents
std::string read_bytes(const std::filesystem::path& p);                    // "" and a test failure when unreadable
bool path_exists(const std::filesystem::path& p);                               // lstat: a dangling link exists
// Names in a folder, sorted; empty when it does not exist.
std::vector<std::string> names_in(const std::filesystem::path& folder);

struct FaultGuard {
  FaultGuard() { sys::clear_faults(); }
  ~FaultGuard() { sys::clear_faults(); }
};

}  // namespace hm::test
