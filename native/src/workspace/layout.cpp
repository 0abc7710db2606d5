/*
 * Sets up a Workspace folder on disk and checks an existing one. initialize_workspace creates the
 * folder when absent, adds starter folders when it was absent or empty, makes the hidden recovery
 * and cache folders, and resolves the canonical root. It then writes each missing record
 * (settings, Board, migration journal) or reads an existing one to check it, and finally sweeps
 * stale temporaries out of the Daily folder. Each step returns on its first error, keeping what
 * was already created.
 */
#include "workspace/layout.hpp"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "filestore/paths.hpp"
#include "filestore/utf8.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"
#include "records/records.hpp"
#include "workspace/files/board.hpp"
#include "workspace/files/daily_location.hpp"
#include "workspace/files/journal.hpp"
#include "workspace/files/settings.hpp"
#include "workspace/listing.hpp"
#include "workspace/service.hpp"

namespace hm {

namespace {

// Made only when the folder starts absent or empty, so a folder already holding the user's files
// never gets them.
constexpr std::string_view starter_folders[] = {"Daily", "Notes", "Areas", "Templates"};

// Used only when no settings file exists: dark theme, schema 1, and the creation time as
// Unix-seconds text taken at this call.
WorkspaceSettingsFile default_settings() {
  WorkspaceSettingsFile s;
  s.format = std::string(settings_format);
  s.schema_version = 1;
  s.workspace_name = std::string(default_workspace_name);
  s.theme = std::string(theme::dark);
  s.created_at = unix_seconds_text();
  return s;
}

// The journal written for a Workspace where no migration has begun, stamped with the time of this
// call.
MigrationFile default_migration() {
  MigrationFile m;
  m.format = std::string(migration_format);
  m.schema_version = 1;
  m.status = std::string(migration_status::not_started);
  m.source = "none";
  m.fingerprint = "";
  m.started_at = unix_seconds_text();
  return m;
}

// A record file that is absent gets written, one that is there is only read and checked.
// "Absent" is strictly that: a file we cannot even look at is never written over.
template <class Read, class Write>
Status ensure_record(const std::filesystem::path& file, Read&& read, Write&& write) {
  // An error here means the file could not be examined, and it is returned; only a confirmed
  // absence leads to write().
  auto present = sys::stat_if_present(file);
  if (!present) return std::unexpected(present.error());
  if (!*present) return write();
  // The value read is thrown away; only its error counts, so an existing but invalid record stops
  // initialisation.
  auto checked = read();
  if (!checked) return std::unexpected(checked.error());
  return {};
}

}  // namespace

Result<std::filesystem::path> initialize_workspace(const std::filesystem::path& path) {
  // Checked before anything touches the disk, so a rejected path creates nothing.
  if (auto ok = check_path_text(path.native()); !ok) return std::unexpected(ok.error());
  bool starts_empty = false;
  auto present = sys::stat_if_present(path);
  if (!present) return std::unexpected(present.error());
  if (!*present) {
    if (auto ok = sys::create_directories(path); !ok) return std::unexpected(ok.error());
    starts_empty = true;
  } else {
    // Emptiness is measured before anything is created here, so the hidden folders made below
    // never count; a folder holding only a hidden entry is not empty and gets no starter folders.
    auto has_entries = folder_has_entries(path);
    if (!has_entries) return std::unexpected(has_entries.error());
    if (auto ok = sys::create_directories(path); !ok) return std::unexpected(ok.error());
    starts_empty = !*has_entries;
  }
  if (starts_empty) {
    for (auto name : starter_folders) {
      if (auto ok = sys::create_directories(path / name); !ok) return std::unexpected(ok.error());
    }
  }
  // Made in every case, for a new folder as much as for a folder full of the user's notes.
  const auto hidden = hidden_app_folder(path);
  if (auto ok = sys::create_directories(hidden / "recovery"); !ok) return std::unexpected(ok.error());
  if (auto ok = sys::create_directories(hidden / "cache"); !ok) return std::unexpected(ok.error());

  // Resolved only after the folder exists; every record below is addressed through this root, not
  // through the path as given.
  auto root = WorkspaceService::canonical_workspace_root(path);
  if (!root) return root;

  // Settings, then Board, then migration journal: a failure stops the rest, and records already
  // written stay.
  if (auto ok = ensure_record(
          settings_file_path(*root), [&] { return read_workspace_settings(*root); },
          [&] { return write_workspace_settings(*root, settings_file_path(*root), default_settings()); });
      !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = ensure_record(
          board_file_path(*root), [&] { return read_board_tasks(*root); },
          [&] { return write_board_tasks(*root, {}); });
      !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = ensure_record(
          migration_file_path(*root), [&] { return read_migration_journal(*root); },
          [&] { return write_migration_journal(*root, migration_file_path(*root), default_migration()); });
      !ok) {
    return std::unexpected(ok.error());
  }
  // Runs last; its error fails the whole call even though every record is already in place.
  if (auto swept = sweep_stale_temp_files(*root); !swept) return std::unexpected(swept.error());
  return root;
}

// Looks only inside the configured Daily folder: no readable Daily config, or a Daily path that is
// not a folder, gives 0 moved rather than an error.
Result<std::size_t> sweep_stale_temp_files(const std::filesystem::path& root) {
  auto config = load_daily_config(root);
  if (!config) return 0;
  const auto daily = join_relative_text(root, config->folder);
  auto info = sys::stat_path(daily);
  if (!info || !info->is_directory()) return 0;
  const auto recovery = recovery_folder(root);
  // Made before listing, so it exists even when nothing turns out to be stale.
  if (auto ok = sys::create_directories(recovery); !ok) return std::unexpected(ok.error());

  // Collected first and moved afterwards, so no folder changes while it is being listed.
  std::vector<std::pair<std::filesystem::path, std::string>> stale;
  (void)collect_files_for_sweep(root, daily, [&](const std::filesystem::path& file, std::string_view name) {
    // Names that are not valid UTF-8 are skipped; the listing's own result is ignored, so a
    // partial listing still sweeps what it saw.
    if (is_valid_utf8(name) && is_temp_file_name(name)) stale.emplace_back(file, std::string(name));
  });
  std::size_t moved = 0;
  for (const auto& [file, name] : stale) {
    const std::string tail = ".stale." + unique_suffix();
    auto target = recovery / bounded_file_name("", name, tail);
    // rename_noreplace never overwrites a file in recovery; the first failure returns its error,
    // and files already moved stay moved.
    if (auto ok = sys::rename_noreplace(file, target); !ok) return std::unexpected(ok.error());
    ++moved;
  }
  return moved;
}

// Any failure, in resolving the root or in reading and checking settings, gives false.
bool is_initialized_workspace(const std::filesystem::path& path) {
  auto root = WorkspaceService::canonical_workspace_root(path);
  if (!root) return false;
  return read_workspace_settings(*root).has_value();
}

Result<bool> folder_has_entries(const std::filesystem::path& path) {
  auto info = sys::stat_path(path);
  if (!info || !info->is_directory()) return false;
  auto opened = sys::open_file(path, O_RDONLY | O_DIRECTORY);
  if (!opened) return std::unexpected(opened.error());
  DIR* dir = ::fdopendir(opened->fd());
  // On failure the opened handle still owns the descriptor; only after fdopendir succeeds is it
  // released, since closedir then closes it.
  if (!dir) return fail_os(errno);
  opened->release();
  for (;;) {
    // Reset so that a null from readdir can be told apart: errno still 0 means the end of the
    // folder, anything else a read error.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      const int err = errno;
      ::closedir(dir);
      if (err != 0) return fail_os(err);
      return false;
    }
    const std::string_view name(entry->d_name);
    // Only "." and ".." are skipped, so the first other entry, hidden or not, gives true.
    if (name == "." || name == "..") continue;
    ::closedir(dir);
    return true;
  }
}

}  // namespace hm
