#pragma once
// What the merge, the restore and the bundle import share when data from outside is written
// over the Workspace's own: the record of those writes, the recovery copy of what they
// replace, the "(imported)" copy that keeps both versions, and the Daily paths and Board
// writes resolved once for a whole run.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "records/records.hpp"
#include "workspace/watching/own_writes.hpp"

namespace hm {

// Called right before each swap or move with the absolute path and what the step leaves
// there, so the watcher knows that state for our own.
using OwnWriteRecorder = std::function<void(const std::filesystem::path&, const WrittenState&)>;

// Whether bringing data in leaves the Workspace's other notes where they are, or makes the
// incoming set the whole of them by moving every note it does not hold into the recovery folder.
enum class RestoreMode { merge, replace };

// The recovery label of content that a restore, merge or import replaced or dropped.
inline constexpr std::string_view backup_replace_label = "backup-replace";

// Writes `bytes` (the content about to be overwritten at `file`) into the recovery folder as
// name + ".backup-replace." + suffix + ".bak", read back like every write, and gives its path.
Result<std::filesystem::path> keep_replaced_content(const std::filesystem::path& root,
                                                    const std::filesystem::path& file, std::string_view bytes);

// Where the imported text goes when both versions are kept: the first "(imported)" copy beside
// `file` that already holds exactly `bytes` (walking the names `collision_safe_path` tries
// with the label "imported" until the first free one), else that free name, so importing the
// same text again adds no copy. Reads only; the caller writes.
Result<std::filesystem::path> imported_copy_target(const std::filesystem::path& file, std::string_view bytes);

// Every Daily note's path in the data, resolved up front, so a Daily location that cannot be
// read stops the run before anything is written.
Result<std::map<std::string, std::filesystem::path>> resolve_daily_paths(const std::filesystem::path& root,
                                                                         const WorkspaceData& data);

// The `before_swap` of a Board write: records the bytes it is about to swap in.
std::function<void(std::string_view)> board_write_recorder(const std::filesystem::path& board_path,
                                                           const OwnWriteRecorder& record);

}  // namespace hm
