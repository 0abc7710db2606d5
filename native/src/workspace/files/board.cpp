#include "workspace/files/board.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"

namespace hm {

std::filesystem::path board_file_path(const std::filesystem::path& root) {
  return hidden_app_folder(root) / "board.json";
}

std::string board_file_text(const std::filesystem::path& root) {
  return workspace_relative_text(root, board_file_path(root));
}

namespace {

constexpr std::string_view board_file_head = "The Board file ";
constexpr std::string_view unreadable_reason = " cannot be read: ";

// A bare reader's message ("EOF while parsing an object at line 15 column 21") says neither
// which file nor that the notes are not concerned; every place that reads the Board says so.
Error naming_the_board(const std::filesystem::path& root, std::string_view what, const Error& error) {
  return Error{error.kind, std::string(board_file_head) + board_file_text(root) + std::string(what) + error.text,
               error.os_code};
}

}  // namespace

bool is_unreadable_board(const Error& error) {
  return error.text.starts_with(board_file_head) && error.text.find(unreadable_reason) != std::string::npos;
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

namespace {

// The revision of board.json as it stands, none when it is absent; any other failure to read
// it stops the save.
Result<std::optional<std::string>> board_revision_now(const std::filesystem::path& path) {
  auto bytes = sys::read_file(path);
  if (bytes) return std::optional<std::string>(content_revision(*bytes));
  if (sys::is_absent(bytes.error())) return std::optional<std::string>();
  return std::unexpected(bytes.error());  // pass-up: after absence
}

Result<std::string> write_board(const std::filesystem::path& root, const std::vector<Task>& tasks,
                                std::optional<std::string> checked_revision,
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
  options.checked_revision = std::move(checked_revision);
  HM_TRY(write_file_verified(root, board_file_path(root), bytes, options));
  return content_revision(bytes);
}

}  // namespace

namespace {

Result<StoredBoard> read_board_as_stored(const std::filesystem::path& root) {
  const auto path = board_file_path(root);
  auto info = HM_TRY(sys::stat_if_present(path));
  if (!info) return StoredBoard{};
  auto bytes = HM_TRY(sys::read_file(path));
  auto board = HM_TRY(read_board_file(bytes));
  if (board.format != board_format || board.schema_version != 1)
    return fail(ErrorKind::invalid_data, "Board data is invalid.");
  HM_TRY(validate_board_tasks(board.tasks));
  return StoredBoard{std::move(board.tasks), content_revision(bytes)};
}

}  // namespace

Result<StoredBoard> read_stored_board(const std::filesystem::path& root) {
  auto board = read_board_as_stored(root);
  if (!board) return std::unexpected(naming_the_board(root, unreadable_reason, board.error()));
  return board;
}

Result<std::vector<Task>> read_board_tasks(const std::filesystem::path& root) {
  auto board = HM_TRY(read_stored_board(root));
  return std::move(board.tasks);
}

Status write_board_tasks(const std::filesystem::path& root, const std::vector<Task>& tasks,
                         const std::function<void(std::string_view bytes)>& before_swap) {
  HM_TRY(write_board(root, tasks, std::nullopt, before_swap));
  return {};
}

Result<std::string> save_board_over(const std::filesystem::path& root, const std::vector<Task>& tasks,
                                    const std::optional<std::string>& expected,
                                    const std::function<void(std::string_view bytes)>& before_swap) {
  HM_TRY(validate_board_tasks(tasks));
  auto current = board_revision_now(board_file_path(root));
  if (!current) return std::unexpected(naming_the_board(root, unreadable_reason, current.error()));
  if (*current != expected) return fail(ErrorKind::other, std::string(board_changed_error));
  // A file that appears or changes between this look and the swap is not the one the page
  // meant to replace: the writer keeps whatever it displaces that differs from this one.
  auto written = write_board(root, tasks, current->value_or(std::string()), before_swap);
  if (written) return written;
  // Another program's write just after ours is the page's to merge, and it knows that answer by
  // the code the text begins with.
  if (written.error().text.starts_with(external_change_error)) return written;
  return std::unexpected(naming_the_board(root, " could not be saved: ", written.error()));
}

}  // namespace hm
