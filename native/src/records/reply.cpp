// Command replies and the change-event payload, written compactly with every member
// present; and the value-set checks.
#include <algorithm>
#include <array>

#include "json/writer.hpp"
#include "records/records.hpp"

namespace hm {

namespace {

// Linear search with exact byte comparison; case or spacing differences do not match.
template <std::size_t N>
bool one_of(std::string_view s, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

// The key is always written: the integer value when set, otherwise null.
void optional_time(json::Writer& w, std::string_view key, const std::optional<TimeMs>& t) {
  w.key(key);
  if (t) w.u128(*t);
  else w.null();
}

void string_list(json::Writer& w, std::string_view key, const std::vector<std::string>& list) {
  w.key(key);
  w.begin_array();
  for (const auto& s : list) w.string(s);
  w.end_array();
}

// Runs body with a Writer over a fresh string and returns that string. Every to_json here uses it
// except the FileEntry list, which reserves its buffer first.
template <class F>
std::string compact(F&& body) {
  std::string out;
  json::Writer w(out);
  body(w);
  return out;
}

}  // namespace

bool is_task_status(std::string_view s) {
  using namespace task_status;
  return one_of(s, std::array{todo, in_progress, done, important, stopped});
}
bool is_task_column(std::string_view s) {
  using namespace task_column;
  return one_of(s, std::array{todo, doing, done, parking});
}
bool is_theme(std::string_view s) { return s == theme::dark || s == theme::light; }
bool is_daily_layout(std::string_view s) { return s == daily_layout::year_month || s == daily_layout::flat; }
bool is_migration_status(std::string_view s) {
  using namespace migration_status;
  return one_of(s, std::array{not_started, pending, complete});
}

// Shared by to_json(DailyConfig) and the snapshot's dailyConfig member, so both write the same two
// members in the same order.
void write_record(json::Writer& w, const DailyConfig& r) {
  w.begin_object();
  w.member("folder", r.folder);
  w.member("layout", r.layout);
  w.end_object();
}

// Shared by the single-entry and list replies; modifiedAtMs is null when no time is known.
void write_record(json::Writer& w, const FileEntry& r) {
  w.begin_object();
  w.member("relativePath", r.relative_path);
  w.member("name", r.name);
  w.member("extension", r.extension);
  w.member("size", r.size);
  optional_time(w, "modifiedAtMs", r.modified_at_ms);
  w.end_object();
}

// The nested data object is written through the same write_record as to_json(WorkspaceData).
// dailyRevisions follows std::map key order, and boardRevision is null when there is none.
std::string to_json(const WorkspaceSnapshot& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.key("data");
    write_record(w, r.data);
    w.member("workspacePath", r.workspace_path);
    w.member("defaultPath", r.default_path);
    w.member("isDefault", r.is_default);
    string_list(w, "files", r.files);
    w.key("dailyRevisions");
    w.begin_object();
    for (const auto& [date, revision] : r.daily_revisions) w.member(date, revision);
    w.end_object();
    w.key("dailyConfig");
    write_record(w, r.daily_config);
    w.member("boardRevision", r.board_revision);
    w.end_object();
  });
}

// path and message are written as null when absent, so the page always sees all seven members.
std::string to_json(const WorkspaceStatus& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.member("state", r.state);
    w.member("path", r.path);
    w.member("defaultPath", r.default_path);
    w.member("isDefault", r.is_default);
    w.member("message", r.message);
    w.member("sandboxed", r.sandboxed);
    w.member("mobile", r.mobile);
    w.end_object();
  });
}

std::string to_json(const WorkspaceCandidate& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.member("path", r.path);
    w.member("classification", r.classification);
    w.member("exists", r.exists);
    w.member("nonEmpty", r.non_empty);
    w.member("validWorkspace", r.valid_workspace);
    w.member("requiresConfirmation", r.requires_confirmation);
    w.member("message", r.message);
    w.end_object();
  });
}

std::string to_json(const NoteFile& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.member("relativePath", r.relative_path);
    w.member("content", r.content);
    w.member("revision", r.revision);
    w.member("encoding", r.encoding);
    w.member("writableAsUtf8", r.writable_as_utf8);
    optional_time(w, "modifiedAtMs", r.modified_at_ms);
    w.end_object();
  });
}

std::string to_json(const DailyNote& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.member("date", r.date);
    w.member("relativePath", r.relative_path);
    w.member("content", r.content);
    w.member("exists", r.exists);
    w.member("revision", r.revision);
    w.member("encoding", r.encoding);
    w.member("writableAsUtf8", r.writable_as_utf8);
    optional_time(w, "modifiedAtMs", r.modified_at_ms);
    w.end_object();
  });
}

std::string to_json(const SaveResult& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.member("relativePath", r.relative_path);
    w.member("revision", r.revision);
    w.member("recoveryPath", r.recovery_path);
    w.member("deleted", r.deleted);
    w.end_object();
  });
}

std::string to_json(const KeptText& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.member("path", r.path);
    w.member("inWorkspace", r.in_workspace);
    w.end_object();
  });
}

// kept is written inline with the same two members as to_json(KeptText), or as null. error is also
// null when absent, so either can be null.
std::string to_json(const UnsavedTextKept& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.member("key", r.key);
    w.key("kept");
    if (r.kept) {
      w.begin_object();
      w.member("path", r.kept->path);
      w.member("inWorkspace", r.kept->in_workspace);
      w.end_object();
    } else {
      w.null();
    }
    w.member("error", r.error);
    w.end_object();
  });
}

std::string to_json(const FileEntry& r) {
  return compact([&](json::Writer& w) { write_record(w, r); });
}

std::string to_json(const std::vector<FileEntry>& r) {
  // A listing of 100,000 notes is 12 MB: grown step by step it was copied and its new pages
  // touched again at every step.
  std::size_t estimate = 2;
  // Two bytes cover the brackets; each entry adds 96 for its fixed keys, punctuation and numbers
  // plus its three texts. For "a/b.md", "b.md", "md" that is 2 + 96 + 12 = 110. If escaping makes
  // the text longer, the string simply grows beyond the reserve.
  for (const FileEntry& e : r) estimate += 96 + e.relative_path.size() + e.name.size() + e.extension.size();
  std::string out;
  out.reserve(estimate);
  json::Writer w(out);
  w.begin_array();
  for (const FileEntry& e : r) write_record(w, e);
  w.end_array();
  return out;
}

std::string to_json(const DailyConfig& r) {
  return compact([&](json::Writer& w) { write_record(w, r); });
}

std::string to_json(const MigrationPreview& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.member("conflictCount", r.conflict_count);
    string_list(w, "noteConflicts", r.note_conflicts);
    w.member("boardConflict", r.board_conflict);
    w.member("alreadyCompleted", r.already_completed);
    w.end_object();
  });
}

std::string to_json(const MigrationResult& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.member("importedNotes", r.imported_notes);
    w.member("skippedNotes", r.skipped_notes);
    w.member("copiedNotes", r.copied_notes);
    w.member("boardAction", r.board_action);
    w.member("alreadyCompleted", r.already_completed);
    w.end_object();
  });
}

std::string to_json(const ImportPreview& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.member("conflictCount", r.conflict_count);
    string_list(w, "conflicts", r.conflicts);
    w.end_object();
  });
}

std::string to_json(const ImportResult& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.member("imported", r.imported);
    w.member("skipped", r.skipped);
    w.member("copied", r.copied);
    w.end_object();
  });
}

namespace {

// Used for both the single event and each element of a batch, so both carry the same members.
void write_change(json::Writer& w, const FileChangeEvent& r) {
  w.begin_object();
  w.member("kind", r.kind);
  w.member("relativePath", r.relative_path);
  w.end_object();
}

}  // namespace

std::string to_json(const FileChangeEvent& r) {
  return compact([&](json::Writer& w) { write_change(w, r); });
}

// changes keep the order of the vector. watch is written as null when it holds no state.
std::string to_json(const FileChangeBatch& r) {
  return compact([&](json::Writer& w) {
    w.begin_object();
    w.key("changes");
    w.begin_array();
    for (const auto& change : r.changes) write_change(w, change);
    w.end_array();
    w.key("watch");
    if (r.watch) {
      w.begin_object();
      w.member("state", r.watch->state);
      w.member("message", r.watch->message);
      w.end_object();
    } else {
      w.null();
    }
    w.end_object();
  });
}

}  // namespace hm
