#pragma once
// The restore that makes a backup's Daily notes, Board and settings the Workspace's own.
// Nothing a user wrote is ever destroyed: content that is overwritten is first kept in the
// recovery folder, and Daily notes a replacing restore drops are moved there.
#include <filesystem>

#include "platform/error.hpp"
#include "records/records.hpp"
#include "workspace/transfer/incoming.hpp"

namespace hm {

// On a canonical root; reads and writes files. With RestoreMode::replace, Daily notes the data
// does not hold go to the recovery folder.
Status restore_workspace_data(const std::filesystem::path& root, const WorkspaceData& data, RestoreMode mode,
                              const OwnWriteRecorder& record);

}  // namespace hm
