#include "workspace/app_handle.hpp"
#include "workspace/files/board.hpp"
#include "workspace/ops/service.hpp"

namespace hm {

Status WorkspaceService::save_board_tasks(std::vector<Task> tasks) {
  auto root = HM_TRY(workspace_root());
  const std::filesystem::path path = board_file_path(root);
  std::optional<WrittenState> written;
  auto saved = write_board_tasks(root, tasks, [&](std::string_view bytes) {
    written = WrittenState::content(bytes);
    record_own_write(path, *written);
  });
  if (!saved && written) withdraw_own_write(path, *written);
  return saved;
}

}  // namespace hm
