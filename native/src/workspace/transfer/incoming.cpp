/*
 * Implements the helpers shared by merges, restores and imports: replaced content goes to
 * recovery, an "(imported)" copy reuses an identical existing copy before taking a fresh
 * collision-safe name, Daily paths resolve for a whole run, and Board writes are reported to the
 * watcher.
 */
#include "workspace/transfer/incoming.hpp"

#include <optional>

#include "filestore/writers.hpp"
#include "platform/fs.hpp"
#include "workspace/files/daily_location.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;

Result<std::optional<stdfs::path>> find_identical_imported_copy(const stdfs::path& file, std::string_view bytes) {
  const auto names = HM_TRY(CollisionNames::beside(file, "imported"));
  for (int n = 1; n <= CollisionNames::last; ++n) {
    const stdfs::path candidate = names.at(n);
    auto info = HM_TRY(sys::stat_if_present(candidate));
    // The first absent name ends the search, so names after it are never checked.
    if (!info) return std::optional<stdfs::path>{};
    // A folder under a copy's name holds no copy; the names after it still may.
    if (!info->is_regular()) continue;
    auto existing = HM_TRY(sys::read_file(candidate));
    if (existing == bytes) return std::optional<stdfs::path>{candidate};
  }
  return std::optional<stdfs::path>{};
}

}  // namespace

Result<stdfs::path> keep_replaced_content(const stdfs::path& root, const stdfs::path& file, std::string_view bytes) {
  return write_to_recovery(root, file, backup_replace_label, bytes);
}

Result<stdfs::path> imported_copy_target(const stdfs::path& file, std::string_view bytes) {
  auto identical = HM_TRY(find_identical_imported_copy(file, bytes));
  // The free name is looked up even when an identical copy exists, so a failure there fails the
  // whole call.
  auto free_name = HM_TRY(collision_safe_path(file, "imported"));
  return identical ? *identical : free_name;
}

Result<std::map<std::string, stdfs::path>> resolve_daily_paths(const stdfs::path& root, const WorkspaceData& data) {
  std::map<std::string, stdfs::path> daily_paths;
  for (const auto& [date, text] : data.daily_notes) {
    auto path = HM_TRY(resolve_daily_note_path(root, date));
    // Dates are the keys of the source map, so each appears once.
    daily_paths.emplace(date, std::move(path));
  }
  return daily_paths;
}

std::function<void(std::string_view)> board_write_recorder(const stdfs::path& board_path,
                                                           const OwnWriteRecorder& record) {
  // `record` is captured by reference and must outlive the returned function; `board_path` is
  // copied.
  return [&record, board_path](std::string_view bytes) { record(board_path, WrittenState::content(bytes)); };
}

}  // namespace hm
