#pragma once
// The Board's task list in the hidden folder's board.json.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "records/records.hpp"

namespace hm {

std::filesystem::path board_file_path(const std::filesystem::path& root);
// The Board file as the user finds it in the Workspace: ".harrowmere/board.json", or the
// older hidden folder's when that is the one in use.
std::string board_file_text(const std::filesystem::path& root);
// Whether `error` is a failure to read the Board file; its text then names the file and why,
// "The Board file .harrowmere/board.json cannot be read: " followed by the reader's message.
bool is_unreadable_board(const Error& error);
// Every id non-empty and unique, status and column in their value sets, finite numbers;
// else "Board tasks are invalid." (invalid data).
Status validate_board_tasks(const std::vector<Task>& tasks);
// Same length and pairwise equal by `task_equals`.
bool same_tasks(const std::vector<Task>& a, const std::vector<Task>& b);
// The refusal of a Board save over a board.json that is not the one the page read.
inline constexpr std::string_view board_changed_error = "EXTERNAL_CHANGE|The Board changed outside Harrowmere.";

// The Board as stored: its tasks, and the revision of the bytes they were read from (none when
// there is no board.json), so that a save can say which file it means to replace.
struct StoredBoard {
  std::vector<Task> tasks;
  std::optional<std::string> revision;
};

// A missing file is an empty Board. Reads the file; every failure names it (`is_unreadable_board`).
Result<StoredBoard> read_stored_board(const std::filesystem::path& root);
Result<std::vector<Task>> read_board_tasks(const std::filesystem::path& root);
// Validates, stamps updatedAt and writes with the verified writer; `before_swap` gets the
// bytes about to be swapped in (a command records them as its own write).
Status write_board_tasks(const std::filesystem::path& root, const std::vector<Task>& tasks,
                         const std::function<void(std::string_view bytes)>& before_swap = {});
// The same, only over the board.json whose revision is `expected` (no file at all when none):
// any other file there is refused with `board_changed_error` and left as it is. Gives the
// revision of what was written. A file that cannot be read, or a write that fails, is named
// in the error with its reason.
Result<std::string> save_board_over(const std::filesystem::path& root, const std::vector<Task>& tasks,
                                    const std::optional<std::string>& expected,
                                    const std::function<void(std::string_view bytes)>& before_swap = {});

}  // namespace hm
