#pragma once
// Merging a WorkspaceData from outside into a Workspace: the journaled merge of browser data
// or a backup's data section, resumable, every result read back before the run counts as
// complete. Nothing a user wrote is ever destroyed: content that is overwritten is first kept
// in the recovery folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "records/records.hpp"
#include "workspace/transfer/incoming.hpp"

namespace hm {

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

// The two operations on a canonical root. They read and write files.
Result<MigrationPreview> preview_workspace_data_migration(const std::filesystem::path& root,
                                                          const WorkspaceData& data);
Result<MigrationResult> migrate_workspace_data(const std::filesystem::path& root, const WorkspaceData& data,
                                               MigrationChoice choice, const OwnWriteRecorder& record);

}  // namespace hm
