#include "workspace/app_handle.hpp"
#include "workspace/files/board.hpp"
#include "workspace/service.hpp"

namespace hm {

Status WorkspaceService::save_board_tasks(std::vector<Task> tasks) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  const std::filesystem::path path = board_file_path(*root);
  record_own_write(path);
  return write_board_tasks(*root, tasks, [&] { record_own_write(path); });
}

}  // namespace hm
