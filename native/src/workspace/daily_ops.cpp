/*
 * Four Daily-note operations on WorkspaceService share one shape: each asks workspace_root first
 * and hands back its error, so a caller without a usable root hears that failure, and otherwise
 * each answers with not_available_yet.
 */
#include "lib/app_handle.hpp"
#include "workspace/service.hpp"

namespace hm {

Result<DailyNote> WorkspaceService::read_daily_note(const std::string&) {
  // The root's error is moved into a fresh unexpected value, so its kind and text reach the caller
  // unchanged.
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<SaveResult> WorkspaceService::save_daily_note(const std::string&, const std::string&, const std::optional<std::string>&, bool) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<SaveResult> WorkspaceService::save_daily_copy(const std::string&, const std::string&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<DailyConfig> WorkspaceService::save_daily_settings(const std::string&, const std::string&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

}  // namespace hm
