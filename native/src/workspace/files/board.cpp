#include "workspace/files/board.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "filestore/paths.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"

namespace hm {

std::filesystem::path board_file_path(const std::filesystem::path& root) {
  return hidden_app_folder(root) / "board.json";
}

Status validate_board_tasks(const std::vector<Task>& tasks) {
  std::unordered_set<std::string_view> seen;
  for (const Task& task : tasks) {
    const bool valid = !task.id.empty() && seen.insert(task.id).second && is_task_status(task.status) &&
                       is_task_column(task.column) && std::isfinite(task.sort_order) &&
                       std::isfinite(task.created_at) && std::isfinite(task.updated_at);
    if (!valid) return fail(ErrorKind::invalid_data, "Board tasks are invalid.");
  }
  return {};
}

bool same_tasks(const std::vector<Task>& a, const std::vector<Task>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), task_equals);
}

Result<std::vector<Task>> read_board_tasks(const std::filesystem::path& root) {
  const auto path = board_file_path(root);
  auto info = HM_TRY(sys::stat_if_present(path));
  if (!info) return std::vector<Task>{};
  auto bytes = HM_TRY(sys::read_file(path));
  auto board = HM_TRY(read_board_file(bytes));
  if (board.format != board_format || board.schema_version != 1)
    return fail(ErrorKind::invalid_data, "Board data is invalid.");
  HM_TRY(validate_board_tasks(board.tasks));
  return std::move(board.tasks);
}

Status write_board_tasks(const std::filesystem::path& root, const std::vector<Task>& tasks,
                         const std::function<void(std::string_view bytes)>& before_swap) {
  HM_TRY(validate_board_tasks(tasks));
  BoardFile board;
  board.format = std::string(board_format);
  board.schema_version = 1;
  board.updated_at = unix_seconds_text();
  board.tasks.reserve(tasks.size());
  for (const Task& task : tasks) board.tasks.push_back(clone_task(task));
  const std::string bytes = write_board_file(board);
  VerifiedWriteOptions options;
  if (before_swap) options.before_swap = [&] { before_swap(bytes); };
  return write_file_verified(root, board_file_path(root), bytes, options);
}

}  // namespace hm
