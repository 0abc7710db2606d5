/*
 * Four WorkspaceService folder operations share one shape: each asks workspace_root() first and
 * passes its error on unchanged, so without an active Workspace the caller sees that error; with a
 * root, each returns what not_available_yet() gives, and none reads its arguments, which are left
 * unnamed.
 */
#include "lib/app_handle.hpp"
#include "workspace/service.hpp"

namespace hm {

Result<std::string> WorkspaceService::create_workspace_folder(const std::string&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<std::string> WorkspaceService::move_workspace_folder(const std::string&, const std::string&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<std::vector<FileEntry>> WorkspaceService::list_workspace_files() {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Result<std::vector<std::string>> WorkspaceService::list_workspace_directories() {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

}  // namespace hm
