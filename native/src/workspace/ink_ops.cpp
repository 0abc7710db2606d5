/*
 * Reading and saving a note's ink both require a Workspace root, returning its error when there is
 * none, and otherwise return not_available_yet()'s result.
 */
#include "lib/app_handle.hpp"
#include "workspace/service.hpp"

namespace hm {

Result<std::optional<std::string>> WorkspaceService::read_note_ink(const std::string&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

Status WorkspaceService::save_note_ink(const std::string&, const std::optional<std::string>&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

}  // namespace hm
