/*
 * Creates a uniquely named test folder with mkdtemp under TMPDIR, /tmp or /dev/shm, and removes it
 * recursively on destruction; the path is made canonical once it exists.
 */
#include "support/temp_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace hm::test {

namespace {

std::string disk_base() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset and falls back to /tmp.
  return base && *base ? base : "/tmp";
}

std::string base_for(TempPlace place) {
  // Memory is chosen only when /dev/shm exists and is writable; otherwise the disk base is used
  // and the test still runs.
  if (place == TempPlace::memory && std::filesystem::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  return disk_base();
}

}  // namespace

TempDir::TempDir(TempPlace place) {
  // mkdtemp replaces the trailing XXXXXX in place, so pattern holds the created path afterwards.
  std::string pattern = base_for(place) + "/hm-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make everything removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinks are skipped so chmod does not follow a link to a folder outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  // Errors are swallowed so the destructor does not throw.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace hm::test
