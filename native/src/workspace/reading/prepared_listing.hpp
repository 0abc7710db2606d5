#pragma once
// The Workspace's notes listed, and written as the listing's reply, before the page asks for
// them: the program starts its window for a second or more, and on a Workspace of many thousand
// notes the listing and its JSON are most of what the page then waits for. The listing holds
// only while nothing in the Workspace changes: each folder is watched before it is read, and a
// listing whose folders saw a change before it is taken is thrown away (the caller lists anew).
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/change_sentinel.hpp"

namespace hm {

class PreparedListing {
 public:
  // Lists the Workspace at `canonical_root`; null when it cannot be watched or listed whole.
  static std::unique_ptr<PreparedListing> make(const std::filesystem::path& canonical_root);

  // The listing's JSON (`to_json` of its entries), when `canonical_root` is still the folder it
  // listed and nothing in its folders has changed since they were read; once.
  std::optional<std::string> take(const std::filesystem::path& canonical_root);

 private:
  PreparedListing() = default;

  std::filesystem::path root_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::unique_ptr<sys::ChangeSentinel> sentinel_;
  std::optional<std::string> json_;
};

}  // namespace hm
