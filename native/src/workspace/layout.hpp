#pragma once
// A Workspace on disk: the user's folder plus the hidden folder where the application keeps
// its own records. Initialisation only creates what is missing and checks what is there; it
// never moves or rewrites a user's file or an existing record, except what the sweep below
// tidies after interrupted work: temporary files of the writers anywhere it looks go into the
// recovery folder, and entries stranded by a case-only rename go back under their names.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace hm {

inline constexpr std::string_view default_workspace_name = "Harrowmere Workspace";

// The file activation writes to prove a folder writable: this prefix and a unique suffix,
// holding `write_probe_content`, deleted again at once.
inline constexpr std::string_view write_probe_prefix = ".harrowmere-write-test-";
inline constexpr std::string_view write_probe_content = "write-test";
// Whether `name` is one such probe's: the prefix followed by the "pid-seconds-counter" suffix.
bool is_write_probe_name(std::string_view name);
// Deletes the probes that a program ended mid-activation left at the root: only regular files
// of exactly that name, holding no more than the probe's own bytes. Failures are left be: such
// a file holds nothing of the user's.
void remove_stale_write_probes(const std::filesystem::path& root);

// Creates the folder when missing (with the starter folders "Daily", "Notes", "Areas",
// "Templates" when it is new or empty), the hidden folder's "recovery" and "cache", and any
// missing record file; checks the record files that exist; sweeps stale temporary files and
// write probes. Gives the canonical root. Whatever it created stays when a later step fails. What the
// user should hear of but that does not stop the Workspace from opening (temporary files the
// sweep had to leave) is added to `warnings` when given.
Result<std::filesystem::path> initialize_workspace(const std::filesystem::path& path,
                                                   std::vector<std::string>* warnings = nullptr);

struct SweepResult {
  std::size_t moved = 0;
  // Temporary files that could not be moved (a read-only folder, say): left where they are.
  std::vector<std::filesystem::path> left;
};

// Tidies what interrupted work left in the visible tree (every folder but hidden ones, which
// are seen as entries and not entered), the hidden folder's own files and its drawings folder:
// regular temporary files of the writers go into the recovery folder as name +
// ".stale." + suffix; an entry stranded under the hidden name of a case-only rename is put
// back under its old name (or a "(restored)" name beside it, or into recovery). A file that
// cannot be moved stays and is listed; only a recovery folder that cannot be made fails it.
Result<SweepResult> sweep_stale_temp_files(const std::filesystem::path& root);

// The start-up warning that names the temporary files a sweep left, Workspace-relative;
// nullopt when it left none.
std::optional<std::string> stale_files_warning(const std::filesystem::path& root,
                                               const std::vector<std::filesystem::path>& left);

// The warnings of initialisation as the one message of a "ready" status; nullopt for none.
std::optional<std::string> startup_warning(const std::vector<std::string>& warnings);

// A folder whose settings file reads and checks. Never fails.
bool is_initialized_workspace(const std::filesystem::path& path);

// Whether an existing folder holds any entry at all (hidden ones included). A path that is
// not an existing folder gives false; a folder that cannot be listed is an error.
Result<bool> folder_has_entries(const std::filesystem::path& path);

}  // namespace hm
