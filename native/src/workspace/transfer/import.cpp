#include "workspace/transfer/import.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "filestore/paths.hpp"
#include "filestore/rename.hpp"
#include "filestore/revision.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"
#include "workspace/files/daily_location.hpp"
#include "workspace/files/ink.hpp"
#include "workspace/files/notes.hpp"
#include "workspace/reading/listing.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;

// The names of a relative text joined by "/", as the path rules read it (either separator,
// empty and "." components dropped); nullopt when it holds anything but names.
std::optional<std::string> normalized_names(std::string_view text) {
  std::string out;
  for (const auto& component : windows_components(text)) {
    if (component.kind != PathPart::name) return std::nullopt;
    if (!out.empty()) out += '/';
    out.append(component.text);
  }
  return out;
}

// The Daily entry test with the location loaded once. Paths are compared as the note rules
// resolve them, so no spelling of a Daily note's path ("a//b", "a\b") slips past as an
// ordinary note.
bool is_daily_entry(const std::optional<DailyConfig>& config, std::string_view path) {
  if (!config) return false;
  const auto names = normalized_names(path);
  if (!names) return false;
  const auto slash = names->rfind('/');
  const std::string_view last = slash == std::string::npos ? std::string_view(*names)
                                                            : std::string_view(*names).substr(slash + 1);
  if (!last.ends_with(".md")) return false;
  const std::string_view date = last.substr(0, last.size() - 3);
  if (!validate_daily_date(date)) return false;
  const auto expected = normalized_names(daily_note_relative_path(date, *config));
  return expected && equals_ignoring_ascii_case(*names, *expected);
}

// A listed note that is a Daily entry by where it resolves: its folder is the Daily folder for
// its date (same device and inode), reached by another spelling such as a link to it.
bool resolves_to_daily_entry(const stdfs::path& root, const std::optional<DailyConfig>& config,
                             std::string_view relative, const stdfs::path& path) {
  if (!config) return false;
  const auto names = normalized_names(relative);
  if (!names) return false;
  const auto slash = names->rfind('/');
  const std::string last = slash == std::string::npos ? *names : names->substr(slash + 1);
  if (!last.ends_with(".md")) return false;
  const std::string date = last.substr(0, last.size() - 3);
  if (!validate_daily_date(date)) return false;
  auto expected = resolve_note_path(root, daily_note_relative_path(date, *config));
  if (!expected || !equals_ignoring_ascii_case(last, path_text(expected->filename()))) return false;
  return same_existing_entry(path.parent_path(), expected->parent_path());
}

std::optional<DailyConfig> daily_config_or_none(const stdfs::path& root) {
  auto config = load_daily_config(root);
  if (!config) return std::nullopt;
  return std::move(*config);
}

struct BundleEntry {
  const std::string* relative;
  const std::string* content;
  stdfs::path path;
  std::optional<NoteFile> existing;
  // The Daily note of its date under the Daily location in force now. A backup made while the
  // Daily location was elsewhere carries the notes of this place as ordinary notes; they come
  // back here, and never overwrite the Daily note that the backup's Daily section (or the
  // Workspace) already put at the path.
  bool daily;
};

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

Error placement_refused(std::string_view entry, std::string_view why) {
  return Error{ErrorKind::invalid_input, "The backup note " + in_quotes(entry) + " cannot be restored: " + std::string(why)};
}

// The notes of a bundle must fit together and into the Workspace as a tree: no note where
// another note needs a folder, no file where a folder must go, no folder where a note must go.
// Found now, the refusal comes before anything is written.
Status check_placement(const stdfs::path& root, const FileMap& files) {
  std::map<std::string, const std::string*> notes;
  for (const auto& [relative, content] : files) {
    if (auto names = normalized_names(relative)) notes.emplace(*names, &relative);
  }
  for (const auto& [names, relative] : notes) {
    std::string::size_type slash = 0;
    stdfs::path walked = root;
    std::string prefix;
    std::string_view rest = names;
    while ((slash = rest.find('/')) != std::string_view::npos) {
      const std::string_view component = rest.substr(0, slash);
      rest.remove_prefix(slash + 1);
      if (!prefix.empty()) prefix += '/';
      prefix.append(component);
      walked /= std::string(component);
      if (auto other = notes.find(prefix); other != notes.end())
        return std::unexpected(placement_refused(
            *relative, "the backup also holds a note named " + in_quotes(*other->second) + ", where a folder is needed."));
      auto info = HM_TRY(sys::stat_if_present(walked));
      if (info && !info->is_directory())
        return std::unexpected(placement_refused(
            *relative, "the Workspace holds a file at " + in_quotes(prefix) + ", where a folder is needed."));
    }
    auto info = HM_TRY(sys::stat_if_present(root / names));
    if (info && info->is_directory())
      return std::unexpected(
          placement_refused(*relative, "the Workspace holds a folder at " + in_quotes(names) + ", where the note must go."));
  }
  return {};
}

// Judges the whole bundle before anything changes: path rules, notes that do not fit the
// Workspace's folders, existing notes that cannot be read or decoded.
Result<std::vector<BundleEntry>> scan_bundle(const stdfs::path& root, const FileMap& files) {
  const auto config = daily_config_or_none(root);
  std::vector<BundleEntry> entries;
  entries.reserve(files.size());
  for (const auto& [relative, content] : files) {
    auto path = HM_TRY(resolve_note_path(root, relative));
    BundleEntry entry{&relative, &content, std::move(path), std::nullopt, is_daily_entry(config, relative)};
    entries.push_back(std::move(entry));
  }
  HM_TRY(check_placement(root, files));
  for (BundleEntry& entry : entries) {
    auto info = HM_TRY(sys::stat_if_present(entry.path));
    if (info) {
      auto note = HM_TRY(read_note_file(root, *entry.relative));
      entry.existing = std::move(note);
    }
  }
  return entries;
}

bool differs(const BundleEntry& entry) { return entry.existing && entry.existing->content != *entry.content; }

// Whether the conflict rule decides the entry; a differing Daily entry always goes to a copy.
bool is_conflict(const BundleEntry& entry) { return differs(entry) && !entry.daily; }

// What a bundle entry does to an existing note that differs under `choice`.
MigrationChoice effective_choice(const BundleEntry& entry, MigrationChoice choice) {
  return entry.daily ? MigrationChoice::both : choice;
}

// The notes of the bundle as locations: by resolved path, and by file identity once they
// exist, so a listed note that is one of them under another spelling stays where it is.
class BundleLocations {
 public:
  BundleLocations(const std::vector<BundleEntry>& entries, const std::vector<stdfs::path>& copies) {
    for (const BundleEntry& entry : entries) add(entry.path);
    for (const stdfs::path& copy : copies) add(copy);
  }
  bool holds(const stdfs::path& path, const sys::FileInfo& info) const {
    return paths_.contains(path) || files_.contains({info.dev, info.ino});
  }

 private:
  void add(const stdfs::path& path) {
    paths_.insert(path);
    if (auto info = sys::stat_if_present(path); info && *info) files_.emplace((*info)->dev, (*info)->ino);
  }

  std::set<stdfs::path> paths_;
  std::set<std::pair<dev_t, ino_t>> files_;
};

std::vector<std::string> sorted_conflicts(const std::vector<BundleEntry>& entries) {
  std::vector<std::string> conflicts;
  for (const BundleEntry& entry : entries)
    if (is_conflict(entry)) conflicts.push_back(*entry.relative);
  std::sort(conflicts.begin(), conflicts.end());
  return conflicts;
}

// What the import with `choice` would write but cannot: refused before anything is written.
Status check_writes(const std::vector<BundleEntry>& entries, MigrationChoice choice) {
  for (const BundleEntry& entry : entries) {
    const bool written = !entry.existing || (differs(entry) && effective_choice(entry, choice) != MigrationChoice::current);
    if (written) HM_TRY(check_note_text(*entry.content));
  }
  // A note this choice would overwrite but cannot refuses the bundle now, not halfway through.
  if (choice == MigrationChoice::imported) {
    for (const BundleEntry& entry : entries)
      if (is_conflict(entry) && entry.existing->encoding != note_encoding::utf8)
        return std::unexpected(encoding_conversion_required(entry.existing->encoding));
  }
  return {};
}

}  // namespace

bool is_daily_bundle_entry(const stdfs::path& root, std::string_view path) {
  return is_daily_entry(daily_config_or_none(root), path);
}

Result<std::vector<std::string>> find_bundle_conflicts(const stdfs::path& root, const FileMap& files) {
  return sorted_conflicts(HM_TRY(scan_bundle(root, files)));
}

Result<ImportPreview> preview_file_bundle_import(const stdfs::path& root, const FileMap& files,
                                                 std::optional<MigrationChoice> choice) {
  const std::vector<BundleEntry> entries = HM_TRY(scan_bundle(root, files));
  if (choice) HM_TRY(check_writes(entries, *choice));
  ImportPreview preview;
  preview.conflicts = sorted_conflicts(entries);
  preview.conflict_count = preview.conflicts.size();
  return preview;
}

Result<ImportResult> import_file_bundle(const stdfs::path& root, const FileMap& files, MigrationChoice choice,
                                        RestoreMode mode, const OwnWriteRecorder& record) {
  auto scanned = HM_TRY(scan_bundle(root, files));
  const std::vector<BundleEntry>& entries = scanned;
  HM_TRY(check_writes(entries, choice));

  // A restore keeps the Daily notes where they are only while it knows which they are: were
  // the Daily location unreadable, every Daily note would count as an ordinary note that the
  // bundle lacks and be moved away.
  std::optional<DailyConfig> daily_config;
  if (mode == RestoreMode::replace) {
    auto config = HM_TRY(load_daily_config(root));
    daily_config = std::move(config);
  }

  ImportResult result;
  // The copies this import made or found are part of what it brought in.
  std::vector<stdfs::path> copies;
  for (const BundleEntry& entry : entries) {
    const auto record_note = [&] { record(entry.path, WrittenState::content(*entry.content)); };
    auto info = HM_TRY(sys::stat_if_present(entry.path));
    if (!info) {
      HM_TRY(retire_orphan_ink(root, *entry.relative, backup_replace_label));
      HM_TRY(save_note_file(root, *entry.relative, *entry.content, std::nullopt, IfChanged::refuse, record_note));
      ++result.imported;
      continue;
    }
    auto note = HM_TRY(read_note_file(root, *entry.relative));
    if (note.content == *entry.content) continue;
    switch (effective_choice(entry, choice)) {
      case MigrationChoice::current:
        ++result.skipped;
        break;
      case MigrationChoice::imported: {
        auto bytes = HM_TRY(sys::read_file(entry.path));
        HM_TRY(keep_replaced_content(root, entry.path, bytes));
        // Saved against the revision that was kept: an edit made since then is refused,
        // never overwritten without a copy.
        HM_TRY(save_note_file(root, *entry.relative, *entry.content, content_revision(bytes), IfChanged::refuse,
                              record_note));
        ++result.imported;
        break;
      }
      case MigrationChoice::both: {
        auto target = HM_TRY(imported_copy_target(entry.path, *entry.content));
        auto present = HM_TRY(sys::stat_if_present(target));
        if (!present) {
          HM_TRY(write_file_verified(root, target, *entry.content));
        }
        copies.push_back(target);
        ++result.copied;
        break;
      }
    }
  }

  if (mode == RestoreMode::merge) return result;
  const BundleLocations bundle(entries, copies);
  auto listed = HM_TRY(list_note_paths(root));
  for (const std::string& relative : listed) {
    if (is_daily_entry(daily_config, relative)) continue;
    auto path = HM_TRY(resolve_note_path(root, relative));
    if (resolves_to_daily_entry(root, daily_config, relative, path)) continue;
    auto info = HM_TRY(sys::stat_if_present(path));
    if (!info || bundle.holds(path, *info)) continue;
    // Not recorded as our own write: the page hears of the removal as of any other.
    HM_TRY(move_note_to_recovery(root, relative, path, backup_replace_label));
  }
  return result;
}

}  // namespace hm
