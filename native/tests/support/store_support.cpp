/*
 * Whole-file helpers for store tests that report trouble as a non-fatal gtest failure instead of
 * throwing, so a test goes on and shows every mismatch. Reads and writes use binary mode so bytes
 * compare exactly, and names_in gives a sorted listing that compares directly.
 */
#include "support/store_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hm::test {

void write_bytes(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state after write covers both a failed open and a short write.
  if (!out) ADD_FAILURE() << "cannot write " << p;
}

std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << p;
    return {};
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool path_exists(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // Errors end the walk without throwing: a missing folder gives an empty list, and a failure
  // midway keeps the names gathered so far.
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace hm::test
