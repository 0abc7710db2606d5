#pragma once
// Bringing a WorkspaceData from outside into a Workspace: the journaled merge of browser data
// or a backup's data section (resumable, every result read back before the run counts as
// complete), and the restore that makes a backup's Daily notes, Board and settings the
// Workspace's own. Nothing a user wrote is ever destroyed: content that is overwritten is
// first kept in the recovery folder, and notes a restore drops are moved there.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "records/records.hpp"
#include "workspace/own_writes.hpp"

namespace hm {

// Called right before each swap or move with the absolute path and what the step leaves
// there, so the watcher knows that state for our own.
using OwnWriteRecorder = std::function<void(const std::filesystem::path&, const WrittenState&)>;

// Whether bringing data in leaves the Workspace's other notes where they are, or makes the
// incoming set the whole of them by moving every note it does not hold into the recovery folder.
enum class RestoreMode { merge, replace };

// The recovery label of content that a restore, merge or import replaced or dropped.
inline constexpr std::string_view backup_replace_label = "backup-replace";

// Lowercase SHA-256 hex of the data's compact form; the Daily notes are written in byte order
// of their dates, so equal data always gives the same text.
std::string workspace_data_fingerprint(const WorkspaceData& data);

// Whether the first outcome under `key` still holds: for "board" the digest of the Board's
// tasks as read now, otherwise the digest of the target file's bytes. A missing outcome, a
// missing target, or a target that does not name a place inside the Workspace is false.
Result<bool> outcome_is_verified(const std::filesystem::path& root, const std::vector<MigrationOutcome>& outcomes,
                                 std::string_view key);
void remove_outcomes_for_key(std::vector<MigrationOutcome>& outcomes, std::string_view key);

// The current tasks followed by the imported ones that are new. An imported task whose id is
// taken by a different task comes in as a copy with a fresh "-imported" id and " (imported)"
// after its title, unless such a copy with the same content is already there, so merging the
// same tasks again adds nothing.
std::vector<Task> merge_imported_tasks(const std::vector<Task>& current, const std::vector<Task>& imported);

// Same length and pairwise equal by `task_equals`.
bool same_tasks(const std::vector<Task>& a, const std::vector<Task>& b);

// The "(imported)" copy beside `file` that already holds exactly `bytes`, walking the names
// that `collision_safe_path` tries with the label "imported" until the first free one.
Result<std::optional<std::filesystem::path>> find_identical_imported_copy(const std::filesystem::path& file,
                                                                          std::string_view bytes);

// Where the imported text goes when both versions are kept: an earlier identical copy, else
// a new collision-safe "(imported)" name. Reads only; the caller writes.
Result<std::filesystem::path> imported_copy_target(const std::filesystem::path& file, std::string_view bytes);

// Writes `bytes` (the content about to be overwritten at `file`) into the recovery folder as
// name + ".backup-replace." + suffix + ".bak", read back like every write, and gives its path.
Result<std::filesystem::path> keep_replaced_content(const std::filesystem::path& root,
                                                    const std::filesystem::path& file, std::string_view bytes);

// The three operations on a canonical root. They read and write files.
Result<MigrationPreview> preview_workspace_data_migration(const std::filesystem::path& root,
                                                          const WorkspaceData& data);
Result<MigrationResult> migrate_workspace_data(const std::filesystem::path& root, const WorkspaceData& data,
                                               MigrationChoice choice, const OwnWriteRecorder& record);
Status restore_workspace_data(const std::filesystem::path& root, const WorkspaceData& data, RestoreMode mode,
                              const OwnWriteRecorder& record);

}  // namespace hm
