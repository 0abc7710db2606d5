/*
 * The three import operations of WorkspaceService check for a Workspace root first and return its
 * error when there is none; with one, they give not_available_yet()'s result, leaving the file
 * map, migration choice and flag unread.
 */
#include "lib/app_handle.hpp"
#include "workspace/service.hpp"

namespace hm {

Result<ImportPreview> WorkspaceService::preview_workspace_file_import(const FileMap&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<ImportResult> WorkspaceService::import_workspace_file_bundle(const FileMap&, MigrationChoice, bool) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<std::vector<std::string>> WorkspaceService::list_supported_files() {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

}  // namespace hm
