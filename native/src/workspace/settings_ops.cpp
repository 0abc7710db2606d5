/*
 * The picker goes straight to the app handle; the other two commands first require an active
 * Workspace, and saving also needs its root to still be a directory, then answer
 * not_available_yet.
 */
#include "lib/app_handle.hpp"
#include "workspace/service.hpp"

namespace hm {

std::optional<std::string> WorkspaceService::choose_workspace_folder(AppHandle& app) {
  return app.pick_folder("Choose Harrowmere Workspace");
}

Status WorkspaceService::open_workspace_folder(AppHandle&) {
  auto root = active_workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Status WorkspaceService::save_native_settings(const std::string&, const std::string&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

}  // namespace hm
