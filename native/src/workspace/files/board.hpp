#pragma once
// The Board's task list in the hidden folder's board.json.
#include <filesystem>
#include <string_view>
#include <functional>
#include <vector>

#include "platform/error.hpp"
#include "records/records.hpp"

namespace hm {

std::filesystem::path board_file_path(const std::filesystem::path& root);
// Every id non-empty and unique, status and column in their value sets, finite numbers;
// else "Board tasks are invalid." (invalid data).
Status validate_board_tasks(const std::vector<Task>& tasks);
// Same length and pairwise equal by `task_equals`.
bool same_tasks(const std::vector<Task>& a, const std::vector<Task>& b);
// A missing file is an empty Board. Reads the file.
Result<std::vector<Task>> read_board_tasks(const std::filesystem::path& root);
// Validates, stamps updatedAt and writes with the verified writer; `before_swap` gets the
// bytes about to be swapped in (a command records them as its own write).
Status write_board_tasks(const std::filesystem::path& root, const std::vector<Task>& tasks,
                         const std::function<void(std::string_view bytes)>& before_swap = {});

}  // namespace hm
