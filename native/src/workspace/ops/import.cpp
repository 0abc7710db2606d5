#include "platform/beneath.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/reading/listing.hpp"
#include "workspace/transfer/import.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {

// The imports run on a thread of their own, beside other commands: a switch to another
// Workspace meanwhile must not let the rest of their reads and writes leave this one through links.

Result<ImportPreview> WorkspaceService::preview_workspace_file_import(const FileMap& files,
                                                                     std::optional<MigrationChoice> choice) {
  auto root = HM_TRY(workspace_root());
  const sys::ConfinedRoot confined(root);
  return preview_file_bundle_import(root, files, choice);
}

Result<ImportResult> WorkspaceService::import_workspace_file_bundle(const FileMap& files, MigrationChoice choice,
                                                                    RestoreMode mode) {
  auto root = HM_TRY(workspace_root());
  const sys::ConfinedRoot confined(root);
  return import_file_bundle(root, files, choice, mode,
                            [this](const std::filesystem::path& p, const WrittenState& state) { record_own_write(p, state); });
}

Result<std::vector<std::string>> WorkspaceService::list_supported_files() {
  auto root = HM_TRY(workspace_root());
  return list_note_paths(root);
}

}  // namespace hm
