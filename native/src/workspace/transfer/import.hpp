#pragma once
// Bringing a backup's ordinary note files into a Workspace, with one conflict rule for every
// note that differs, optionally as a restore that moves every note the bundle does not hold
// into the recovery folder. Daily notes never come in this way: they travel in the backup's
// data section, where the Daily rules apply.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "records/records.hpp"
#include "workspace/transfer/incoming.hpp"

namespace hm {

// Note files sent by the page, keyed by Workspace-relative path, in the order the page sent them.
using FileMap = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view daily_entry_refused = "Daily files must use the validated Daily backup data section.";

// Whether a bundle path names the Daily note of a date under the Workspace's Daily location
// (folder names in any ASCII letter case, "/" or "\" between components, ".md" in lower
// case). A Daily location that cannot be read makes nothing a Daily entry. Reads settings.
bool is_daily_bundle_entry(const std::filesystem::path& root, std::string_view path);

// The bundle paths, exactly as the bundle names them, whose existing note's text differs from
// the bundle's, sorted by byte order. Refuses the whole bundle for a Daily entry, a path the
// note rules refuse, or an existing note that cannot be read or decoded. Reads files.
Result<std::vector<std::string>> find_bundle_conflicts(const std::filesystem::path& root, const FileMap& files);

// The two operations on a canonical root. A preview given the choice of the import to come
// also refuses what that import would refuse before writing anything (texts it cannot write,
// notes it would overwrite that are not plain UTF-8): a restore runs its other steps first.
Result<ImportPreview> preview_file_bundle_import(const std::filesystem::path& root, const FileMap& files,
                                                 std::optional<MigrationChoice> choice = std::nullopt);
Result<ImportResult> import_file_bundle(const std::filesystem::path& root, const FileMap& files, MigrationChoice choice,
                                        RestoreMode mode, const OwnWriteRecorder& record);

}  // namespace hm
