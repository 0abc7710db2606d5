#pragma once
// A fresh folder for one test, removed with everything in it at the end.
#include <filesystem>
#include <string_view>

namespace hm::test {

// Where the folder is made: under TMPDIR (or /tmp), or on a memory file system when one can be
// written, for tests that make thousands of flushed writes, each costing milliseconds on a disk.
enum class TempPlace { disk, memory };

class TempDir {
 public:
  explicit TempDir(TempPlace place = TempPlace::disk);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Canonical, so that it can serve as a Workspace root as the service hands it out.
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

}  // namespace hm::test
