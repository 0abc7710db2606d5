#include "workspace/lifecycle/layout.hpp"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "filestore/paths.hpp"
#include "filestore/rename.hpp"
#include "filestore/writers.hpp"
#include "json/utf8.hpp"
#include "platform/beneath.hpp"
#include "platform/fs.hpp"
#include "records/records.hpp"
#include "workspace/files/board.hpp"
#include "workspace/files/daily_location.hpp"
#include "workspace/files/journal.hpp"
#include "workspace/files/settings.hpp"
#include "workspace/lifecycle/state.hpp"
#include "workspace/reading/listing.hpp"

namespace hm {

namespace {

constexpr std::string_view starter_folders[] = {"Daily", "Notes", "Areas", "Templates"};

WorkspaceSettingsFile default_settings() {
  WorkspaceSettingsFile s;
  s.format = std::string(settings_format);
  s.schema_version = 1;
  s.workspace_name = std::string(default_workspace_name);
  s.theme = std::string(theme::dark);
  s.created_at = unix_seconds_text();
  return s;
}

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
  auto present = HM_TRY(sys::stat_if_present(file));
  if (!present) return write();
  HM_TRY(read());
  return {};
}

}  // namespace

Result<std::filesystem::path> initialize_workspace(const std::filesystem::path& path,
                                                   std::vector<std::string>* warnings) {
  HM_TRY(check_path_text(path.native()));
  bool starts_empty = false;
  auto present = HM_TRY(sys::stat_if_present(path));
  if (!present) {
    HM_TRY(sys::create_directories(path));
    starts_empty = true;
  } else {
    auto has_entries = HM_TRY(folder_has_entries(path));
    HM_TRY(sys::create_directories(path));
    starts_empty = !has_entries;
  }
  if (starts_empty) {
    for (auto name : starter_folders) {
      HM_TRY(sys::create_directories(path / name));
    }
  }
  const auto hidden = hidden_app_folder(path);
  HM_TRY(sys::create_directories(hidden / "recovery"));
  HM_TRY(sys::create_directories(hidden / "cache"));

  auto root = HM_TRY(WorkspaceState::canonical_workspace_root(path));
  // Its records, sweeps and restored entries are written before it becomes the active root.
  const sys::ConfinedRoot confined(root);

  HM_TRY(ensure_record(
      settings_file_path(root), [&] { return read_workspace_settings(root); },
      [&] { return write_workspace_settings(root, settings_file_path(root), default_settings()); }));
  HM_TRY(ensure_record(
      board_file_path(root), [&] { return read_board_tasks(root); },
      [&] { return write_board_tasks(root, {}); }));
  HM_TRY(ensure_record(
      migration_file_path(root), [&] { return read_migration_journal(root); },
      [&] { return write_migration_journal(root, migration_file_path(root), default_migration()); }));
  auto swept = HM_TRY(sweep_stale_temp_files(root));
  if (auto warning = stale_files_warning(root, swept.left); warning && warnings) warnings->push_back(*warning);
  remove_stale_write_probes(root);
  return root;
}

bool is_write_probe_name(std::string_view name) {
  if (!name.starts_with(write_probe_prefix)) return false;
  name.remove_prefix(write_probe_prefix.size());
  // Three runs of digits with a "-" between each.
  for (int part = 0; part < 3; ++part) {
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0) return false;
    name.remove_prefix(digits);
    if (part < 2) {
      if (!name.starts_with('-')) return false;
      name.remove_prefix(1);
    }
  }
  return name.empty();
}

void remove_stale_write_probes(const std::filesystem::path& root) {
  auto entries = sys::read_directory(root);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (!is_write_probe_name(entry.name)) continue;
    const auto probe = root / entry.name;
    auto info = sys::lstat_path(probe);
    if (!info || !info->is_regular() || info->size > write_probe_content.size()) continue;
    // A kill can cut the probe's write short, but whatever it holds is the start of its bytes.
    auto bytes = sys::read_file(probe);
    if (bytes && write_probe_content.starts_with(*bytes)) (void)sys::remove_file(probe);
  }
}

namespace {

// A free name beside `taken` for an entry that cannot go back under it: "plan (restored).md",
// then "plan (restored 2).md"; a folder gets no extension. Nothing is created.
std::optional<std::filesystem::path> restored_name(const std::filesystem::path& taken, bool folder) {
  if (!folder) {
    auto free = collision_safe_path(taken, "restored");
    if (free) return *free;
    return std::nullopt;
  }
  const std::string name = taken.filename().native();
  for (int n = 1; n <= 9999; ++n) {
    const auto candidate =
        taken.parent_path() / (name + (n == 1 ? " (restored)" : " (restored " + std::to_string(n) + ")"));
    auto info = sys::lstat_if_present(candidate);
    if (!info) return std::nullopt;
    if (!*info) return candidate;
  }
  return std::nullopt;
}

// Puts an entry that a crash left under the hidden name of a case-only rename back where it
// is listed again: under its old name when that is free, else under a "(restored)" name
// beside it, and into the recovery folder when its old name is unknown. Whatever fails here
// leaves it where it is; it never stops the Workspace from opening.
void restore_interrupted_rename(const std::filesystem::path& root, const std::filesystem::path& entry,
                                const std::string& original) {
  auto own = sys::lstat_if_present(entry);
  if (!own || !*own) return;
  const std::filesystem::path back = entry.parent_path() / original;
  if (auto info = sys::lstat_if_present(back); info && !*info && sys::rename_noreplace(entry, back)) return;
  if (auto other = restored_name(back, (*own)->is_directory()); other && sys::rename_noreplace(entry, *other)) return;
  (void)move_to_recovery(root, entry, "interrupted-rename");
}

// What the sweep takes: the temporaries every writer leaves, or those and the prior files the
// simple writer could not remove.
enum class Leftovers { temporaries, with_backups };

}  // namespace

Result<SweepResult> sweep_stale_temp_files(const std::filesystem::path& root) {
  const auto recovery = recovery_folder(root);
  const auto recovery_canonical = sys::canonicalize(recovery);
  std::vector<std::pair<std::filesystem::path, std::string>> stale;
  std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> stranded;
  const auto look_for = [&](std::string_view folder, std::string_view name, Leftovers kinds) {
    if (!is_valid_utf8(name)) return;
    if (name.starts_with(rename_temp_marker)) {
      stranded.emplace_back(sys::join_absolute_name(folder, name), interrupted_rename_original(name));
      return;
    }
    if (!is_temp_file_name(name) && !(kinds == Leftovers::with_backups && is_backup_file_name(name))) return;
    const std::filesystem::path file(sys::join_absolute_name(folder, name));
    // What the sweep already moved keeps the marker in its name; a link into the hidden
    // folder must not make it move again and again.
    if (recovery_canonical && file.parent_path() == *recovery_canonical) return;
    auto info = sys::lstat_if_present(file);
    if (info && *info && (*info)->is_regular()) stale.emplace_back(file, std::string(name));
  };
  // The simple writer, which writes the drawings, also leaves the prior file it could not
  // remove; it never writes in the visible tree, where such a name may be the user's own.
  const auto look = [&](std::string_view folder, std::string_view name) { look_for(folder, name, Leftovers::temporaries); };
  const auto look_in_app_folder = [&](std::string_view folder, std::string_view name) {
    look_for(folder, name, Leftovers::with_backups);
  };
  // Collected first and moved afterwards, so no folder changes while it is being listed.
  // The visible tree, then the hidden folder's own files and its drawings: every writer
  // leaves the same kind of file behind, wherever it writes.
  (void)collect_files_for_sweep(root, root, look);
  const auto hidden = hidden_app_folder(root);
  if (auto entries = sys::read_directory(hidden)) {
    for (const auto& entry : *entries)
      if (is_temp_file_name(entry.name) || is_backup_file_name(entry.name))
        look_in_app_folder(hidden.native(), entry.name);
  }
  (void)collect_files_for_sweep(root, hidden / "ink", look_in_app_folder);

  for (const auto& [entry, original] : stranded) {
    if (original)
      restore_interrupted_rename(root, entry, *original);
    else
      (void)move_to_recovery(root, entry, "interrupted-rename");
  }
  SweepResult result;
  if (stale.empty()) return result;
  HM_TRY(sys::create_directories(recovery));
  for (const auto& [file, name] : stale) {
    const std::string tail = ".stale." + unique_suffix();
    auto target = recovery / bounded_file_name("", name, tail);
    // One that cannot be moved (its folder is read-only, say) holds nothing the Workspace
    // needs to open: it stays, and the user is told where.
    if (sys::rename_noreplace(file, target))
      ++result.moved;
    else
      result.left.push_back(file);
  }
  return result;
}

std::optional<std::string> stale_files_warning(const std::filesystem::path& root,
                                               const std::vector<std::filesystem::path>& left) {
  if (left.empty()) return std::nullopt;
  std::string names;
  for (const auto& file : left) {
    if (!names.empty()) names += ", ";
    names += workspace_relative_text(root, file);
  }
  return "These temporary files from an interrupted save could not be moved into the recovery folder and were "
         "left where they are: " +
         names + ".";
}

std::optional<std::string> startup_warning(const std::vector<std::string>& warnings) {
  if (warnings.empty()) return std::nullopt;
  std::string text;
  for (const auto& warning : warnings) text += (text.empty() ? "" : " ") + warning;
  return text;
}

bool is_initialized_workspace(const std::filesystem::path& path) {
  auto root = WorkspaceState::canonical_workspace_root(path);
  if (!root) return false;
  return read_workspace_settings(*root).has_value();
}

Result<bool> folder_has_entries(const std::filesystem::path& path) {
  auto info = sys::stat_path(path);
  if (!info || !info->is_directory()) return false;
  auto folder = HM_TRY(sys::open_file(path, O_RDONLY | O_DIRECTORY));
  auto reader = HM_TRY(sys::DirectoryReader::open(std::move(folder)));
  const auto first = HM_TRY(reader.next());
  return first.has_value();
}

}  // namespace hm
