#pragma once
// A Workspace on disk: the user's folder plus the hidden folder where the application keeps
// its own records. Initialisation only creates what is missing and checks what is there; it
// never moves or rewrites a user's file or an existing record, except that temporary files
// an interrupted write left in the Daily tree are moved into the recovery folder.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "platform/error.hpp"

namespace hm {

inline constexpr std::string_view default_workspace_name = "Harrowmere Workspace";

// Creates the folder when missing (with the starter folders "Daily", "Notes", "Areas",
// "Templates" when it is new or empty), the hidden folder's "recovery" and "cache", and any
// missing record file; checks the record files that exist; sweeps stale temporary files.
// Gives the canonical root. Whatever it created stays when a later step fails.
Result<std::filesystem::path> initialize_workspace(const std::filesystem::path& path);

// Tidies what interrupted work left anywhere in the Workspace (the hidden folder's files and
// drawings included): temporary files of the writers go into the recovery folder as name +
// ".stale." + suffix; an entry stranded under the hidden name of a case-only rename is put
// back under its old name (or a "(restored)" name beside it, or into recovery). Gives how
// many temporary files were moved.
Result<std::size_t> sweep_stale_temp_files(const std::filesystem::path& root);

// A folder whose settings file reads and checks. Never fails.
bool is_initialized_workspace(const std::filesystem::path& path);

// Whether an existing folder holds any entry at all (hidden ones included). A path that is
// not an existing folder gives false; a folder that cannot be listed is an error.
Result<bool> folder_has_entries(const std::filesystem::path& path);

}  // namespace hm
