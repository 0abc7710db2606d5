/*
 * Saving Board tasks first passes up any error from workspace_root, otherwise answers
 * not_available_yet.
 */
#include "lib/app_handle.hpp"
#include "workspace/service.hpp"

namespace hm {

Status WorkspaceService::save_board_tasks(std::vector<Task>) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  return not_available_yet();
}

}  // namespace hm
