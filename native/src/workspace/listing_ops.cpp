/*
 * Loading a workspace snapshot needs a Workspace root, passing on its error; with one, it returns
 * not_available_yet().
 */
#include "lib/app_handle.hpp"
#include "workspace/service.hpp"

namespace hm {

Result<WorkspaceSnapshot> WorkspaceService::load_workspace_snapshot(AppHandle&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

}  // namespace hm
