#pragma once
// The Workspace's data as the page loads it: settings, Board and Daily notes read from disk.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "records/records.hpp"

namespace hm {

// Settings, Board tasks and every Daily note found at exactly the place the Daily commands
// would put its date. Daily files that cannot be decoded are left out. With `daily_revisions`,
// each Daily note's revision is taken from the very bytes that gave its text: a second read
// could pair the text with the revision of a later outside edit, which a save would then
// overwrite unnoticed; and a second read of every Daily note would double the snapshot's reads.
// `board_revision` gets the revision of the board.json the tasks came from, for the same reason.
Result<WorkspaceData> build_workspace_data(const std::filesystem::path& root,
                                           std::map<std::string, std::string>* daily_revisions = nullptr,
                                           std::optional<std::string>* board_revision = nullptr);

}  // namespace hm
