#pragma once
// The one Workspace service: which Workspace is active (its canonical root and the watcher on
// it) and the record of our own writes, each behind its own lock. Neither lock is ever
// held across file input or output, and no code holds both at once.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/beneath.hpp"
#include "platform/error.hpp"
#include "records/records.hpp"
#include "workspace/activation.hpp"
#include "workspace/files/notes.hpp"
#include "workspace/incoming.hpp"
#include "workspace/poison_lock.hpp"
#include "workspace/own_writes.hpp"
#include "workspace/search.hpp"
#include "workspace/watcher.hpp"

namespace hm {

class AppHandle;

struct ActiveWorkspace {
  // Canonical absolute root; empty until the first activation, then only ever replaced.
  std::optional<std::filesystem::path> root;
  std::unique_ptr<DirectoryWatcher> watcher;
  // Keeps every file call under the root beneath a descriptor of it while it is active.
  sys::ConfinedRoot confined;
};

// Note files sent by the page, keyed by Workspace-relative path, in the order the page sent them.
using FileMap = std::vector<std::pair<std::string, std::string>>;

using WatcherFactory = std::function<std::unique_ptr<DirectoryWatcher>(
    const std::filesystem::path& canonical_root, std::shared_ptr<SharedOwnWrites> own_writes, AppHandle& app)>;

inline constexpr const char* kNoWorkspaceActive = "No Workspace is active.";
inline constexpr const char* kWorkspaceStateUnavailable = "Workspace state is unavailable.";

class WorkspaceService {
 public:
  // No Workspace active, an empty own-write record; activations start `start_workspace_watcher`.
  WorkspaceService();
  // For tests that need a watcher of their own (or none).
  explicit WorkspaceService(WatcherFactory watcher_factory);
  ~WorkspaceService();

  WorkspaceService(const WorkspaceService&) = delete;
  WorkspaceService& operator=(const WorkspaceService&) = delete;

  // A copy of the active root: "Workspace state is unavailable." once the lock is poisoned,
  // else "No Workspace is active." before the first activation.
  Result<std::filesystem::path> active_workspace_root() const;
  // Resolves links; a root that is no longer a directory is refused as invalid input.
  static Result<std::filesystem::path> canonical_workspace_root(std::filesystem::path path);
  // Both steps above: how every command that works inside the Workspace begins.
  Result<std::filesystem::path> workspace_root() const;

  // Makes `path` the active Workspace with a new watcher. On failure the previous Workspace
  // and its watcher stay as they were. Callers have initialised the folder already.
  Status set_active_workspace(const std::filesystem::path& path, AppHandle& app);

  // Writing commands call this right before each step that writes, moves, renames or deletes
  // the absolute path (built from the canonical root), with what that step leaves there, and
  // withdraw it when the step failed.
  void record_own_write(const std::filesystem::path& absolute_path, WrittenState state);
  void withdraw_own_write(const std::filesystem::path& absolute_path, const WrittenState& state);
  const std::shared_ptr<SharedOwnWrites>& own_writes() const { return own_writes_; }

  // The operations behind the command table, one file per family under workspace/ops/.
  // ops/lifecycle.cpp
  Result<WorkspaceStatus> bootstrap_workspace(AppHandle& app);
  Result<WorkspaceStatus> activate_workspace(AppHandle& app, const std::string& path, NonEmptyFolder non_empty);
  Result<WorkspaceStatus> return_to_default_workspace(AppHandle& app, NonEmptyFolder non_empty);
  static Result<WorkspaceCandidate> inspect_workspace_candidate(const std::string& path);
  // ops/settings.cpp
  static std::optional<std::string> choose_workspace_folder(AppHandle& app);
  Status open_workspace_folder(AppHandle& app);
  Status save_native_settings(const std::string& workspace_name, const std::string& theme);
  // ops/listing.cpp
  Result<WorkspaceSnapshot> load_workspace_snapshot(AppHandle& app);
  // ops/notes.cpp
  Result<NoteFile> read_workspace_file(const std::string& relative_path);
  Result<SaveResult> save_workspace_file(const std::string& relative_path, const std::string& content,
                                         const std::optional<std::string>& expected_revision, IfChanged if_changed);
  Result<std::string> save_workspace_file_copy(const std::string& relative_path, const std::string& content);
  // A text that could not be saved (a draft never named, a conflict, a removed note) kept in the
  // recovery folder under its note's file name ("Untitled.md" for a draft); gives where.
  Result<std::string> save_recovery_copy(const std::optional<std::string>& relative_path, const std::string& content);
  Result<std::string> rename_workspace_file(const std::string& from, const std::string& to);
  Result<std::string> delete_workspace_file(const std::string& relative_path);
  // ops/folders.cpp
  Result<std::string> create_workspace_folder(const std::string& relative_path);
  Result<std::string> move_workspace_folder(const std::string& from, const std::string& to);
  Result<std::vector<FileEntry>> list_workspace_files();
  Result<std::vector<std::string>> list_workspace_directories();
  // ops/daily.cpp
  Result<DailyNote> read_daily_note(const std::string& date);
  Result<SaveResult> save_daily_note(const std::string& date, const std::string& content,
                                     const std::optional<std::string>& expected_revision, IfChanged if_changed);
  Result<SaveResult> save_daily_copy(const std::string& date, const std::string& content);
  Result<DailyConfig> save_daily_settings(const std::string& folder, const std::string& layout);
  // ops/ink.cpp
  Result<std::optional<std::string>> read_note_ink(const std::string& relative_path);
  Status save_note_ink(const std::string& relative_path, const std::optional<std::string>& content);
  // ops/board.cpp
  Status save_board_tasks(std::vector<Task> tasks);
  // ops/migration.cpp
  Result<MigrationPreview> preview_browser_migration(const WorkspaceData& data);
  Result<MigrationResult> migrate_browser_workspace(const WorkspaceData& data, MigrationChoice choice);
  Status replace_workspace_snapshot(const WorkspaceData& data, RestoreMode mode);
  // ops/import.cpp
  // With a choice, also refuses what an import with that choice would refuse before writing.
  Result<ImportPreview> preview_workspace_file_import(const FileMap& files,
                                                      std::optional<MigrationChoice> choice = std::nullopt);
  Result<ImportResult> import_workspace_file_bundle(const FileMap& files, MigrationChoice choice, RestoreMode mode);
  Result<std::vector<std::string>> list_supported_files();
  // ops/search.cpp. A ticket is taken where calls arrive, in their order; the search runs
  // anywhere and answers nullopt once a later ticket has been taken.
  std::uint64_t take_search_ticket() { return search_tickets_.take(); }
  Result<std::optional<std::vector<std::string>>> search_workspace_notes(const std::string& query, std::uint64_t ticket);

 private:
  friend struct WorkspaceServiceTestAccess;

  WatcherFactory watcher_factory_;
  std::shared_ptr<SharedOwnWrites> own_writes_;
  mutable PoisonLock<ActiveWorkspace> active_;
  SearchTickets search_tickets_;
};

// One command's own write of one path. Called (as a callable) right before each step that
// changes the path, it records the state; `settle` withdraws it again when the command failed
// after recording, so a write that never landed is not taken for ours.
class OwnWrite {
 public:
  OwnWrite(WorkspaceService& service, std::filesystem::path path, WrittenState state)
      : service_(service), path_(std::move(path)), state_(std::move(state)) {}
  void operator()() {
    service_.record_own_write(path_, state_);
    recorded_ = true;
  }
  template <class R>
  R settle(R result) {
    if (!result && recorded_) service_.withdraw_own_write(path_, state_);
    return result;
  }

 private:
  WorkspaceService& service_;
  std::filesystem::path path_;
  WrittenState state_;
  bool recorded_ = false;
};

// A rename or move as our own write: afterwards the old name holds nothing and the new one the
// very entry that was at the old name (`moved`, read right before).
class OwnRename {
 public:
  OwnRename(WorkspaceService& service, const std::filesystem::path& from, const std::filesystem::path& to,
            const sys::FileInfo& moved)
      : from_(service, from, WrittenState::absent()), to_(service, to, WrittenState::entry(moved)) {}
  void operator()() {
    from_();
    to_();
  }
  template <class R>
  R settle(R result) {
    return from_.settle(to_.settle(std::move(result)));
  }

 private:
  OwnWrite from_;
  OwnWrite to_;
};

}  // namespace hm
