/*
 * Saves the Board's tasks through save_board_over. The bytes it hands to the callback are recorded
 * as this app's own write at its path, and that record is withdrawn when the save fails.
 */
#include "workspace/app_handle.hpp"
#include "workspace/files/board.hpp"
#include "workspace/ops/service.hpp"

namespace hm {

Result<std::string> WorkspaceService::save_board_tasks(std::vector<Task> tasks,
                                                       const std::optional<std::string>& expected_revision) {
  auto root = HM_TRY(workspace_root());
  const std::filesystem::path path = board_file_path(root);
  std::optional<WrittenState> written;
  auto saved = save_board_over(root, tasks, expected_revision, [&](std::string_view bytes) {
    written = WrittenState::content(bytes);
    record_own_write(path, *written);
  });
  // Only a callback that ran leaves written set, so a failure before it has nothing to withdraw.
  if (!saved && written) withdraw_own_write(path, *written);
  return saved;
}

}  // namespace hm
