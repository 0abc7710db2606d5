/*
 * Reading, saving, copying, renaming and deleting a Workspace note share one shape. Each first
 * asks workspace_root() and, when that fails, returns its error moved into std::unexpected, so a
 * missing root is what the caller sees. With a root, each returns what not_available_yet() gives.
 */
#include "lib/app_handle.hpp"
#include "workspace/service.hpp"

namespace hm {

Result<NoteFile> WorkspaceService::read_workspace_file(const std::string&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<SaveResult> WorkspaceService::save_workspace_file(const std::string&, const std::string&, const std::optional<std::string>&, bool) {
  auto root = workspace_root();
  // As in every method here, the root check comes first and its failure is the result.
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<std::string> WorkspaceService::save_workspace_file_copy(const std::string&, const std::string&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<std::string> WorkspaceService::rename_workspace_file(const std::string&, const std::string&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<std::string> WorkspaceService::delete_workspace_file(const std::string&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

}  // namespace hm
