#pragma once
// Every record the native side stores, receives from the page or sends back to it, with
// their readers and writers.
//
// Three kinds of I/O, each with its own error style:
// - Stored files (settings.json, board.json, migration.json, workspace.json) are read from
//   bytes; a failure is an invalid_data error whose text is the reader's message followed
//   by " at line L column C". They are written in the two-space pretty form with a final
//   "\n".
// - Command arguments are read from an already parsed json::Value; a failure is the bare
//   reason (no position), which the command table wraps in its invalid-args text.
// - Replies and the change-event payload are written compactly, every member always
//   present (null when a value is absent), in the record's member order.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "platform/error.hpp"

namespace hm {

namespace json {
class Writer;
}

// Milliseconds since 1970. 128 bits so that any time a file system can report (64-bit
// seconds times 1000) converts without overflow checks; written as a plain decimal integer.
using TimeMs = unsigned __int128;

// ---- value sets: plain texts, compared exactly -------------------------------------------

namespace task_status {
inline constexpr std::string_view todo = "todo", in_progress = "in_progress", done = "done",
                                  important = "important", stopped = "stopped";
}
namespace task_column {
inline constexpr std::string_view todo = "col_todo", doing = "col_doing", done = "col_done",
                                  parking = "col_parking";
}
namespace theme {
inline constexpr std::string_view dark = "dark", light = "light";
}
namespace daily_layout {
inline constexpr std::string_view year_month = "year-month", flat = "flat";
}
namespace storage_mode {
inline constexpr std::string_view browser = "browser", native = "native";
}
namespace note_encoding {
inline constexpr std::string_view utf8 = "utf-8", utf8_bom = "utf-8-bom", utf16_le = "utf-16-le",
                                  utf16_be = "utf-16-be";
}
namespace file_change_kind {
inline constexpr std::string_view created = "created", modified = "modified", removed = "removed",
                                  changed = "changed";
}
namespace workspace_state {
inline constexpr std::string_view ready = "ready", needs_confirmation = "needs-confirmation",
                                  missing = "missing", config_error = "config-error";
}
namespace candidate_classification {
inline constexpr std::string_view development_repository = "development-repository",
                                  valid_workspace = "valid-workspace",
                                  missing_folder = "missing-folder", empty_folder = "empty-folder",
                                  non_empty_unrelated = "non-empty-unrelated";
}
namespace migration_status {
inline constexpr std::string_view not_started = "not-started", pending = "pending",
                                  complete = "complete";
}

bool is_task_status(std::string_view s);
bool is_task_column(std::string_view s);
bool is_theme(std::string_view s);
bool is_daily_layout(std::string_view s);
bool is_migration_status(std::string_view s);

// Format tags of the stored files.
inline constexpr std::string_view settings_format = "vexo-daily-workspace";
inline constexpr std::string_view board_format = "vexo-daily-board";
inline constexpr std::string_view migration_format = "vexo-daily-migration";
inline constexpr std::string_view legacy_app_config_format = "vexo-daily-app-config";

// ---- stored files -------------------------------------------------------------------------

struct Task {
  std::string id;
  std::string title;
  std::string note;
  std::string owner_name;
  std::string owner_email;
  std::string status;
  std::string column;
  double sort_order = 0.0;
  double created_at = 0.0;
  double updated_at = 0.0;
};

struct WorkspaceSettingsFile {
  std::string format;
  std::uint32_t schema_version = 0;
  std::string workspace_name;
  std::string theme;
  std::string created_at;
  std::optional<std::string> daily_folder;  // left out of the file when not set
  std::optional<std::string> daily_layout;  // left out of the file when not set
};

struct BoardFile {
  std::string format;
  std::uint32_t schema_version = 0;
  std::string updated_at;
  std::vector<Task> tasks;
};

struct MigrationOutcome {
  std::string source_key;
  std::string target;
  std::string action;
  std::string sha256;
};

struct MigrationFile {
  std::string format;
  std::uint32_t schema_version = 0;
  std::string status;
  std::string source;
  std::string fingerprint;
  std::string started_at;
  std::optional<std::string> completed_at;  // written as null when not set
  std::vector<MigrationOutcome> outcomes;
};

struct AppConfigFile {
  std::uint32_t version = 0;
  std::string last_workspace_path;
  std::optional<std::string> workspace_bookmark;  // read, never written
};

struct LegacyAppConfigFile {
  std::string format;
  std::uint32_t schema_version = 0;
  std::string workspace_path;
};

// ---- WorkspaceData ------------------------------------------------------------------------

struct UiSettings {
  std::string theme;
};

struct WorkspaceUi {
  std::string name;
  std::string storage_mode;
};

struct BrowserMigrationMetadata {
  std::string status;
  std::string copied_at;
  std::vector<std::string> source_keys;
};

struct WorkspaceData {
  std::uint32_t schema_version = 0;
  // Ordered so that a written record (and any digest of it) is the same for the same notes.
  std::map<std::string, std::string> daily_notes;
  std::vector<Task> tasks;
  UiSettings settings;
  WorkspaceUi workspace;
  BrowserMigrationMetadata migration;
  std::string updated_at;
};

// ---- replies and the change event ---------------------------------------------------------

struct DailyConfig {
  std::string folder = "Daily";  // "" is the Workspace root
  std::string layout = std::string(daily_layout::year_month);
};

struct WorkspaceSnapshot {
  WorkspaceData data;
  std::string workspace_path;
  std::string default_path;
  bool is_default = false;
  std::vector<std::string> files;
  std::map<std::string, std::string> daily_revisions;
  DailyConfig daily_config;
  // Of the board.json the tasks in `data` were read from; none when there is none.
  std::optional<std::string> board_revision;
};

struct WorkspaceStatus {
  std::string state;
  std::optional<std::string> path;
  std::string default_path;
  bool is_default = false;
  std::optional<std::string> message;
  bool sandboxed = false;
  bool mobile = false;
};

struct WorkspaceCandidate {
  std::string path;
  std::string classification;
  bool exists = false;
  bool non_empty = false;
  bool valid_workspace = false;
  bool requires_confirmation = false;
  std::optional<std::string> message;
};

struct NoteFile {
  std::string relative_path;
  std::string content;
  std::string revision;
  std::string encoding;
  bool writable_as_utf8 = false;
  std::optional<TimeMs> modified_at_ms;
};

struct DailyNote {
  std::string date;
  std::string relative_path;
  std::string content;
  bool exists = false;
  std::optional<std::string> revision;
  std::string encoding;
  bool writable_as_utf8 = false;
  std::optional<TimeMs> modified_at_ms;
};

struct SaveResult {
  std::string relative_path;
  std::optional<std::string> revision;
  std::optional<std::string> recovery_path;
  bool deleted = false;
};

// Where an editor's text that could not be saved is kept: relative to the Workspace for a copy
// in its recovery folder, else the display form of a path in the program's own data folder.
struct KeptText {
  std::string path;
  bool in_workspace = false;
};

// The payload of "unsaved-text-kept": an editor's copy that another program removed or changed
// was written again elsewhere (`kept`), or could be written nowhere (`error`).
struct UnsavedTextKept {
  std::string key;
  std::optional<KeptText> kept;
  std::optional<std::string> error;
};

struct FileEntry {
  std::string relative_path;
  std::string name;
  std::string extension;
  std::uint64_t size = 0;
  std::optional<TimeMs> modified_at_ms;
};

struct MigrationPreview {
  std::uint64_t conflict_count = 0;
  std::vector<std::string> note_conflicts;
  bool board_conflict = false;
  bool already_completed = false;
};

struct MigrationResult {
  std::uint64_t imported_notes = 0;
  std::uint64_t skipped_notes = 0;
  std::uint64_t copied_notes = 0;
  std::string board_action;
  bool already_completed = false;
};

struct ImportPreview {
  std::uint64_t conflict_count = 0;
  std::vector<std::string> conflicts;
};

struct ImportResult {
  std::uint64_t imported = 0;
  std::uint64_t skipped = 0;
  std::uint64_t copied = 0;
};

struct FileChangeEvent {
  std::string kind;
  std::string relative_path;
};

namespace watch_state {
inline constexpr std::string_view watching = "watching", limited = "limited", gone = "gone", stopped = "stopped";
}

// What the watcher on the active Workspace sees now; `message` tells the user what it means
// (null while everything is watched).
struct WatchState {
  std::string state;
  std::optional<std::string> message;
};

// The payload of "workspace-file-change": the changes of one short window (a path stands for
// itself and everything below it), and the watcher's state when it changed.
struct FileChangeBatch {
  std::vector<FileChangeEvent> changes;
  std::optional<WatchState> watch;
};

enum class MigrationChoice { current, imported, both };
std::string_view to_string(MigrationChoice c);

// ---- stored files: read from bytes, write the whole pretty text ---------------------------

Result<WorkspaceSettingsFile> read_workspace_settings_file(std::string_view bytes);
Result<BoardFile> read_board_file(std::string_view bytes);
Result<MigrationFile> read_migration_file(std::string_view bytes);
Result<AppConfigFile> read_app_config_file(std::string_view bytes);
Result<LegacyAppConfigFile> read_legacy_app_config_file(std::string_view bytes);

std::string write_workspace_settings_file(const WorkspaceSettingsFile& r);
std::string write_board_file(const BoardFile& r);
std::string write_migration_file(const MigrationFile& r);
std::string write_app_config_file(const AppConfigFile& r);

// ---- command arguments: read from a parsed value, reason text without position ------------
// A value of the wrong shape is invalid input: these read what the page sent.

Result<WorkspaceData> workspace_data_from_value(const json::Value& v);
Result<Task> task_from_value(const json::Value& v);
Result<std::vector<Task>> task_list_from_value(const json::Value& v);
Result<MigrationChoice> migration_choice_from_value(const json::Value& v);

// ---- compact writers ----------------------------------------------------------------------

std::string to_json(const WorkspaceSnapshot& r);
std::string to_json(const WorkspaceStatus& r);
std::string to_json(const WorkspaceCandidate& r);
std::string to_json(const NoteFile& r);
std::string to_json(const DailyNote& r);
std::string to_json(const SaveResult& r);
std::string to_json(const KeptText& r);
std::string to_json(const UnsavedTextKept& r);
std::string to_json(const FileEntry& r);
std::string to_json(const std::vector<FileEntry>& r);
std::string to_json(const DailyConfig& r);
std::string to_json(const MigrationPreview& r);
std::string to_json(const MigrationResult& r);
std::string to_json(const ImportPreview& r);
std::string to_json(const ImportResult& r);
std::string to_json(const WorkspaceData& r);
std::string to_json(const Task& r);
std::string to_json(const std::vector<Task>& r);
std::string to_json(const FileChangeEvent& r);
std::string to_json(const FileChangeBatch& r);

// The same records written into a caller's writer (compact or pretty), for composing
// larger texts such as digests.
void write_record(json::Writer& w, const Task& r);
void write_record(json::Writer& w, const WorkspaceData& r);
void write_record(json::Writer& w, const DailyConfig& r);
void write_record(json::Writer& w, const FileEntry& r);

// ---- Task copy and equality ---------------------------------------------------------------

Task clone_task(const Task& t);
// Numbers compare numerically (NaN equals nothing, 0 equals -0); texts byte for byte.
bool task_equals(const Task& a, const Task& b);

}  // namespace hm
