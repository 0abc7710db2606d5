#include "workspace/reading/prepared_listing.hpp"

#include <string>

#include "platform/fs.hpp"
#include "records/records.hpp"
#include "workspace/reading/listing.hpp"

namespace hm {

std::unique_ptr<PreparedListing> PreparedListing::make(const std::filesystem::path& canonical_root) {
  std::unique_ptr<PreparedListing> prepared(new PreparedListing);
  prepared->sentinel_ = sys::ChangeSentinel::create();
  if (!prepared->sentinel_) return nullptr;
  auto root = sys::stat_path(canonical_root);
  if (!root || !root->is_directory()) return nullptr;
  prepared->root_ = canonical_root;
  prepared->dev_ = root->dev;
  prepared->ino_ = root->ino;
  // Watched before it is read: a change after the watch is seen, one before it is read.
  const std::function<bool(const std::string&)> watch = [&](const std::string& folder) {
    return prepared->sentinel_->watch(folder);
  };
  auto entries = list_file_entries(canonical_root, watch);
  if (!entries) return nullptr;
  prepared->json_ = to_json(*entries);
  return prepared;
}

std::optional<std::string> PreparedListing::take(const std::filesystem::path& canonical_root) {
  auto json = std::exchange(json_, std::nullopt);
  if (!json || canonical_root != root_ || sentinel_->changed()) return std::nullopt;
  // The same folder, not another one made at its path since.
  auto root = sys::stat_path(canonical_root);
  if (!root || root->dev != dev_ || root->ino != ino_) return std::nullopt;
  return json;
}

}  // namespace hm
