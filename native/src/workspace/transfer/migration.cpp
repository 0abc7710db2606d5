#include "workspace/transfer/migration.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"
#include "workspace/files/board.hpp"
#include "workspace/files/daily_location.hpp"
#include "workspace/files/ink.hpp"
#include "workspace/files/journal.hpp"
#include "workspace/files/notes.hpp"
#include "workspace/files/settings.hpp"
#include "workspace/reading/snapshot.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view board_key = "board";
constexpr std::string_view migration_source = "browser-foundation";

namespace action {
constexpr std::string_view imported = "imported";
constexpr std::string_view verified_existing = "verified-existing";
constexpr std::string_view kept_workspace = "kept-workspace";
constexpr std::string_view used_imported = "used-imported";
constexpr std::string_view kept_both = "kept-both";
}  // namespace action

constexpr const char* kReadBackFailed = "Migration read-back verification failed.";
constexpr const char* kCompletionUnverified = "Migration completion could not be verified.";

std::string daily_key(std::string_view date) { return "daily:" + std::string(date); }

std::string tasks_digest(const std::vector<Task>& tasks) { return content_revision(to_json(tasks)); }

// The existing Workspace file named by a journal target, or nullopt when the text does not
// name a place inside the Workspace: the journal is a file anyone can edit, and a target
// must never lead a read outside.
std::optional<stdfs::path> journal_target_path(const stdfs::path& root, std::string_view target) {
  if (!validate_relative_path(target) || target.empty()) return std::nullopt;
  stdfs::path path = root;
  for (const auto& component : windows_components(target)) path /= std::string(component.text);
  if (!ensure_inside_workspace(root, path)) return std::nullopt;
  return path;
}

// Whether an existing copy holds exactly the given task content, apart from its id.
bool is_equal_copy(const Task& existing, const Task& copy) {
  Task probe = clone_task(copy);
  probe.id = existing.id;
  return task_equals(existing, probe);
}

// "-imported" or "-imported-N" (N from 2) after the given id.
bool is_imported_copy_id(std::string_view candidate, std::string_view id) {
  const std::string base = std::string(id) + "-imported";
  if (candidate == base) return true;
  if (!candidate.starts_with(base + "-")) return false;
  const std::string_view number = candidate.substr(base.size() + 1);
  if (number.empty() || number.front() == '0') return false;
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) && number != "1";
}

// Every refusal of a merge that can be known before anything is written: unreadable or
// undecodable notes, notes the choice would overwrite that are not plain UTF-8, an
// unreadable Board. Items whose earlier outcome still holds are left alone as the run
// will leave them.
Status check_before_merge(const stdfs::path& root, const WorkspaceData& data, MigrationChoice choice,
                          const std::vector<MigrationOutcome>& outcomes) {
  for (const auto& [date, text] : data.daily_notes) {
    auto verified = HM_TRY(outcome_is_verified(root, outcomes, daily_key(date)));
    if (verified) continue;
    auto note = HM_TRY(read_daily_note_file(root, date));
    if (choice == MigrationChoice::imported && note.exists && note.content != text &&
        note.encoding != note_encoding::utf8)
      return std::unexpected(encoding_conversion_required(note.encoding));
    const bool written = !note.exists || (note.content != text && choice != MigrationChoice::current);
    if (written) {
      HM_TRY(check_note_text(text));
    }
  }
  auto board_verified = HM_TRY(outcome_is_verified(root, outcomes, board_key));
  if (!board_verified) {
    HM_TRY(read_board_tasks(root));
  }
  return {};
}

}  // namespace

std::string workspace_data_fingerprint(const WorkspaceData& data) {
  // The Daily notes are an ordered map, so the compact form already lists them by date.
  return content_revision(to_json(data));
}

Result<bool> outcome_is_verified(const stdfs::path& root, const std::vector<MigrationOutcome>& outcomes,
                                 std::string_view key) {
  const auto it = std::find_if(outcomes.begin(), outcomes.end(),
                               [&](const MigrationOutcome& o) { return o.source_key == key; });
  if (it == outcomes.end()) return false;
  if (key == board_key) {
    auto tasks = HM_TRY(read_board_tasks(root));
    return tasks_digest(tasks) == it->sha256;
  }
  const auto path = journal_target_path(root, it->target);
  if (!path) return false;
  auto info = HM_TRY(sys::stat_if_present(*path));
  if (!info) return false;
  auto bytes = HM_TRY(sys::read_file(*path));
  return content_revision(bytes) == it->sha256;
}

void remove_outcomes_for_key(std::vector<MigrationOutcome>& outcomes, std::string_view key) {
  std::erase_if(outcomes, [&](const MigrationOutcome& o) { return o.source_key == key; });
}

std::vector<Task> merge_imported_tasks(const std::vector<Task>& current, const std::vector<Task>& imported) {
  std::vector<Task> result;
  result.reserve(current.size() + imported.size());
  std::unordered_set<std::string> ids;
  for (const Task& task : current) {
    result.push_back(clone_task(task));
    ids.insert(task.id);
  }
  for (const Task& task : imported) {
    if (ids.insert(task.id).second) {
      result.push_back(clone_task(task));
      continue;
    }
    const bool same_there = std::any_of(result.begin(), result.end(), [&](const Task& r) {
      return r.id == task.id && task_equals(r, task);
    });
    if (same_there) continue;
    Task copy = clone_task(task);
    copy.title += " (imported)";
    // A copy made by an earlier merge of the same task: merging again must add nothing.
    const bool copied_before = std::any_of(result.begin(), result.end(), [&](const Task& r) {
      return is_imported_copy_id(r.id, task.id) && is_equal_copy(r, copy);
    });
    if (copied_before) continue;
    std::string id = task.id + "-imported";
    for (std::uint64_t n = 2; ids.contains(id); ++n) id = task.id + "-imported-" + std::to_string(n);
    copy.id = id;
    ids.insert(id);
    result.push_back(std::move(copy));
  }
  return result;
}

Result<MigrationPreview> preview_workspace_data_migration(const stdfs::path& root, const WorkspaceData& data) {
  const std::string fingerprint = workspace_data_fingerprint(data);
  MigrationPreview preview;
  if (auto journal = read_migration_journal(root))
    preview.already_completed =
        journal->status == migration_status::complete && journal->fingerprint == fingerprint;
  // The map iterates in byte order of the dates, so the conflicts come out sorted.
  for (const auto& [date, text] : data.daily_notes) {
    auto note = HM_TRY(read_daily_note_file(root, date));
    if (note.exists && note.content != text) preview.note_conflicts.push_back(date);
  }
  auto tasks = HM_TRY(read_board_tasks(root));
  preview.board_conflict = !tasks.empty() && !same_tasks(tasks, data.tasks);
  preview.conflict_count = preview.note_conflicts.size() + (preview.board_conflict ? 1 : 0);
  return preview;
}

namespace {

// The journal of one merge run. Each item's outcome is journaled before the item is
// written: a run interrupted in between finds the outcome unverified and handles the item
// again, the same way, so a resumed run ends with the journal an uninterrupted one would
// have written.
class MergeJournal {
 public:
  MergeJournal(const stdfs::path& root, MigrationFile& journal)
      : root_(root), journal_(journal), path_(migration_file_path(root)) {}

  const std::vector<MigrationOutcome>& outcomes() const { return journal_.outcomes; }

  Status write() const {
    // Not recorded as our own write: the change handler never reports the hidden journal.
    return write_migration_journal(root_, path_, journal_);
  }

  Status record_outcome(std::string_view key, const stdfs::path& target, std::string_view act, std::string digest) {
    remove_outcomes_for_key(journal_.outcomes, key);
    journal_.outcomes.push_back(
        MigrationOutcome{std::string(key), workspace_relative_text(root_, target), std::string(act), std::move(digest)});
    return write();
  }

  // An outcome an earlier run left for an item that now brings nothing would fail
  // verification forever, so it goes.
  Status forget(std::string_view key) {
    const auto before = journal_.outcomes.size();
    remove_outcomes_for_key(journal_.outcomes, key);
    if (journal_.outcomes.size() == before) return {};
    return write();
  }

 private:
  const stdfs::path& root_;
  MigrationFile& journal_;
  stdfs::path path_;
};

// The Daily-note step of a merge: each note is imported, verified as already there, or
// settled by the choice, and counted in `result`.
Status merge_daily_notes(const stdfs::path& root, const WorkspaceData& data, MigrationChoice choice,
                         const std::map<std::string, stdfs::path>& daily_paths, const OwnWriteRecorder& record,
                         MergeJournal& journal, MigrationResult& result) {
  for (const auto& [date, text] : data.daily_notes) {
    const stdfs::path& path = daily_paths.at(date);
    const std::string key = daily_key(date);
    const auto record_note = [&] { record(path, WrittenState::content(text)); };
    if (HM_TRY(outcome_is_verified(root, journal.outcomes(), key))) continue;

    const DailyNote note = HM_TRY(read_daily_note_file(root, date));
    if (!note.exists) {
      // An empty note for a day without a file brings nothing in, and a file that is never
      // written could never verify.
      if (text.empty()) {
        HM_TRY(journal.forget(key));
        continue;
      }
      HM_TRY(journal.record_outcome(key, path, action::imported, content_revision(text)));
      HM_TRY(retire_orphan_ink(root, workspace_relative_text(root, path), backup_replace_label));
      HM_TRY(save_daily_note_file(root, date, text, std::nullopt, IfChanged::overwrite, record_note));
      ++result.imported_notes;
      continue;
    }
    if (note.content == text) {
      HM_TRY(journal.record_outcome(key, path, action::verified_existing, note.revision.value_or("")));
      continue;
    }
    switch (choice) {
      case MigrationChoice::current: {
        const std::string bytes = HM_TRY(sys::read_file(path));
        HM_TRY(journal.record_outcome(key, path, action::kept_workspace, content_revision(bytes)));
        ++result.skipped_notes;
        break;
      }
      case MigrationChoice::imported: {
        const std::string bytes = HM_TRY(sys::read_file(path));
        HM_TRY(journal.record_outcome(key, path, action::used_imported, content_revision(text)));
        HM_TRY(keep_replaced_content(root, path, bytes));
        // Saved against the revision that was kept: an edit made since then is refused,
        // never overwritten without a copy.
        HM_TRY(save_daily_note_file(root, date, text, content_revision(bytes), IfChanged::refuse, record_note));
        ++result.imported_notes;
        break;
      }
      case MigrationChoice::both: {
        const stdfs::path target = HM_TRY(imported_copy_target(path, text));
        HM_TRY(journal.record_outcome(key, target, action::kept_both, content_revision(text)));
        if (!HM_TRY(sys::stat_if_present(target))) HM_TRY(write_file_verified(root, target, text));
        ++result.copied_notes;
        break;
      }
    }
  }
  return {};
}

// The Board step of a merge; gives the action taken (or taken by an earlier run).
Result<std::string> merge_board(const stdfs::path& root, const WorkspaceData& data, MigrationChoice choice,
                                const OwnWriteRecorder& record, MergeJournal& journal) {
  const stdfs::path board_path = board_file_path(root);
  if (HM_TRY(outcome_is_verified(root, journal.outcomes(), board_key))) {
    const auto it = std::find_if(journal.outcomes().begin(), journal.outcomes().end(),
                                 [](const MigrationOutcome& o) { return o.source_key == board_key; });
    return it->action;
  }
  const std::vector<Task> current = HM_TRY(read_board_tasks(root));
  std::optional<std::vector<Task>> next;  // what gets written, if anything
  std::string_view act;
  if (current.empty()) {
    act = action::imported;
    next = data.tasks;
  } else if (same_tasks(current, data.tasks)) {
    act = action::verified_existing;
  } else if (choice == MigrationChoice::current) {
    act = action::kept_workspace;
  } else if (choice == MigrationChoice::imported) {
    act = action::used_imported;
    next = data.tasks;
  } else {
    act = action::kept_both;
    auto merged = merge_imported_tasks(current, data.tasks);
    if (!same_tasks(merged, current)) next = std::move(merged);
  }
  HM_TRY(journal.record_outcome(board_key, board_path, act, tasks_digest(next ? *next : current)));
  if (act == action::used_imported) {
    const std::string bytes = HM_TRY(sys::read_file(board_path));
    HM_TRY(keep_replaced_content(root, board_path, bytes));
  }
  if (next) HM_TRY(write_board_tasks(root, *next, board_write_recorder(board_path, record)));
  return std::string(act);
}

}  // namespace

Result<MigrationResult> migrate_workspace_data(const stdfs::path& root, const WorkspaceData& data,
                                               MigrationChoice choice, const OwnWriteRecorder& record) {
  const auto daily_paths = HM_TRY(resolve_daily_paths(root, data));

  HM_TRY(validate_board_tasks(data.tasks));

  const std::string fingerprint = workspace_data_fingerprint(data);
  MigrationFile stored_journal;
  bool resumed = false;
  if (auto stored = read_migration_journal(root); stored && stored->fingerprint == fingerprint) {
    if (stored->status == migration_status::complete) {
      MigrationResult done;
      done.board_action = "already-complete";
      done.already_completed = true;
      return done;
    }
    if (stored->status == migration_status::pending) {
      stored_journal = std::move(*stored);
      resumed = true;
    }
  }
  if (!resumed) {
    stored_journal.format = std::string(migration_format);
    stored_journal.schema_version = 1;
    stored_journal.status = std::string(migration_status::pending);
    stored_journal.source = std::string(migration_source);
    stored_journal.fingerprint = fingerprint;
    stored_journal.started_at = unix_seconds_text();
    stored_journal.completed_at.reset();
    stored_journal.outcomes.clear();
  }

  // The settings step comes last; its refusal must not come after the notes and Board changed.
  if (choice == MigrationChoice::imported) HM_TRY(check_theme(data.settings.theme));
  HM_TRY(check_before_merge(root, data, choice, stored_journal.outcomes));

  MergeJournal journal(root, stored_journal);
  HM_TRY(journal.write());

  MigrationResult result;
  HM_TRY(merge_daily_notes(root, data, choice, daily_paths, record, journal, result));
  result.board_action = HM_TRY(merge_board(root, data, choice, record, journal));

  if (choice == MigrationChoice::imported)
    HM_TRY(update_workspace_settings(root, data.workspace.name, data.settings.theme));

  for (const MigrationOutcome& outcome : journal.outcomes()) {
    if (!HM_TRY(outcome_is_verified(root, journal.outcomes(), outcome.source_key)))
      return fail(ErrorKind::other, kReadBackFailed);
  }

  stored_journal.status = std::string(migration_status::complete);
  stored_journal.completed_at = unix_seconds_text();
  HM_TRY(journal.write());
  const MigrationFile back = HM_TRY(read_migration_journal(root));
  if (back.status != migration_status::complete || back.fingerprint != fingerprint)
    return fail(ErrorKind::other, kCompletionUnverified);
  return result;
}

}  // namespace hm
