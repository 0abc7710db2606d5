/*
 * The browser-migration preview and run and the snapshot replacement each resolve the Workspace
 * root first and hand back its error unchanged when that fails. Once a root exists, each returns
 * what not_available_yet() gives.
 */
#include "lib/app_handle.hpp"
#include "workspace/service.hpp"

namespace hm {

Result<MigrationPreview> WorkspaceService::preview_browser_migration(const WorkspaceData&) {
  auto root = workspace_root();
  // The error is moved out of the failed result into std::unexpected.
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<MigrationResult> WorkspaceService::migrate_browser_workspace(const WorkspaceData&, MigrationChoice) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Status WorkspaceService::replace_workspace_snapshot(const WorkspaceData&, bool) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

}  // namespace hm
