#include "platform/beneath.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/transfer/migration.hpp"
#include "workspace/transfer/restore.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {

// The transfers run on a thread of their own, beside other commands: a switch to another
// Workspace meanwhile must not let the rest of their reads and writes leave this one through links.

Result<MigrationPreview> WorkspaceService::preview_browser_migration(const WorkspaceData& data) {
  auto root = HM_TRY(workspace_root());
  const sys::ConfinedRoot confined(root);
  return preview_workspace_data_migration(root, data);
}

Result<MigrationResult> WorkspaceService::migrate_browser_workspace(const WorkspaceData& data, MigrationChoice choice) {
  auto root = HM_TRY(workspace_root());
  const sys::ConfinedRoot confined(root);
  return migrate_workspace_data(root, data, choice, [this](const std::filesystem::path& p, const WrittenState& state) { record_own_write(p, state); });
}

Status WorkspaceService::replace_workspace_snapshot(const WorkspaceData& data, RestoreMode mode) {
  auto root = HM_TRY(workspace_root());
  const sys::ConfinedRoot confined(root);
  return restore_workspace_data(root, data, mode, [this](const std::filesystem::path& p, const WrittenState& state) { record_own_write(p, state); });
}

}  // namespace hm
