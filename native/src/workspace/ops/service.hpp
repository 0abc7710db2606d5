#pragma once
// The one Workspace service: the operations behind the command table, one file per family in
// this folder, on the active Workspace and own-write record they share.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "platform/threads.hpp"
#include "records/records.hpp"
#include "workspace/files/notes.hpp"
#include "workspace/lifecycle/activation.hpp"
#include "workspace/lifecycle/state.hpp"
#include "workspace/reading/prepared_listing.hpp"
#include "workspace/reading/search.hpp"
#include "workspace/transfer/import.hpp"
#include "workspace/transfer/incoming.hpp"
#include "workspace/transfer/unsaved.hpp"

namespace hm {

class AppHandle;

class WorkspaceService : public WorkspaceState {
 public:
  using WorkspaceState::WorkspaceState;
  ~WorkspaceService() override;

  // lifecycle.cpp
  Result<WorkspaceStatus> bootstrap_workspace(AppHandle& app);
  Result<WorkspaceStatus> activate_workspace(AppHandle& app, const std::string& path, NonEmptyFolder non_empty);
  Result<WorkspaceStatus> return_to_default_workspace(AppHandle& app, NonEmptyFolder non_empty);
  static Result<WorkspaceCandidate> inspect_workspace_candidate(const std::string& path);
  // settings.cpp
  static std::optional<std::string> choose_workspace_folder(AppHandle& app);
  Status open_workspace_folder(AppHandle& app);
  Status save_native_settings(const std::string& workspace_name, const std::string& theme);
  // listing.cpp
  Result<WorkspaceSnapshot> load_workspace_snapshot(AppHandle& app);
  // notes.cpp
  Result<NoteFile> read_workspace_file(const std::string& relative_path);
  Result<SaveResult> save_workspace_file(const std::string& relative_path, const std::string& content,
                                         const std::optional<std::string>& expected_revision, IfChanged if_changed);
  Result<std::string> save_workspace_file_copy(const std::string& relative_path, const std::string& content);
  // unsaved.cpp: the one recovery copy of an editor's text that cannot be saved (workspace/unsaved.hpp).
  Result<KeptText> keep_unsaved_text(const std::string& key, const std::optional<std::string>& relative_path,
                                     const std::string& content);
  Status drop_unsaved_text(const std::string& key);
  // A version of a text that the user chose to write over (another program's), kept for good
  // in the Workspace's recovery folder before it is replaced.
  Result<KeptText> keep_replaced_text(const std::optional<std::string>& relative_path, const std::string& content);
  // The program ends: every copy kept is looked at once more, and written again where it is no
  // longer there as kept, so that no text the page relied on is left in no file.
  void keep_unsaved_at_end();
  Result<std::string> rename_workspace_file(const std::string& from, const std::string& to);
  Result<std::string> delete_workspace_file(const std::string& relative_path);
  // folders.cpp
  Result<std::string> create_workspace_folder(const std::string& relative_path);
  Result<std::string> move_workspace_folder(const std::string& from, const std::string& to);
  Result<std::vector<FileEntry>> list_workspace_files();
  // The same listing as its JSON (`to_json` of the entries): the one prepared at start when it
  // still holds (`prepare_file_listing`), else a new one.
  Result<std::string> list_workspace_files_json();
  Result<std::vector<std::string>> list_workspace_directories();
  // listing.cpp: lists the notes of the Workspace that start-up will open (the remembered one,
  // when it is initialized) before the page asks; the first listing of that Workspace takes
  // it if nothing changed in between. Called once, at the program's start, beside the window.
  void prepare_file_listing();
  // The Workspace start-up opens as it is: the remembered one, when it is initialized (any
  // other start asks the user or makes a Workspace first). Reads only.
  std::optional<std::filesystem::path> start_opens_workspace_as_it_is() const;
  // daily.cpp
  Result<DailyNote> read_daily_note(const std::string& date);
  Result<SaveResult> save_daily_note(const std::string& date, const std::string& content,
                                     const std::optional<std::string>& expected_revision, IfChanged if_changed);
  Result<SaveResult> save_daily_copy(const std::string& date, const std::string& content);
  Result<DailyConfig> save_daily_settings(const std::string& folder, const std::string& layout);
  // ink.cpp
  Result<std::optional<std::string>> read_note_ink(const std::string& relative_path);
  // Writes (or, with no content, removes) the drawing in place of the version of
  // `expected_revision` (none: no drawing was seen); any other version there is kept in the
  // recovery folder first, and the reply's `recovery_path` names it.
  Result<SaveResult> save_note_ink(const std::string& relative_path, const std::optional<std::string>& content,
                                   const std::optional<std::string>& expected_revision);
  // board.cpp
  // Writes the Board over the board.json of `expected_revision` (none: no file) and gives the
  // revision written; another file there is refused as an outside change.
  Result<std::string> save_board_tasks(std::vector<Task> tasks, const std::optional<std::string>& expected_revision);
  // migration.cpp
  Result<MigrationPreview> preview_browser_migration(const WorkspaceData& data);
  Result<MigrationResult> migrate_browser_workspace(const WorkspaceData& data, MigrationChoice choice);
  Status replace_workspace_snapshot(const WorkspaceData& data, RestoreMode mode);
  // import.cpp
  // With a choice, also refuses what an import with that choice would refuse before writing.
  Result<ImportPreview> preview_workspace_file_import(const FileMap& files,
                                                      std::optional<MigrationChoice> choice = std::nullopt);
  Result<ImportResult> import_workspace_file_bundle(const FileMap& files, MigrationChoice choice, RestoreMode mode);
  Result<std::vector<std::string>> list_supported_files();
  // search.cpp. A ticket is taken where calls arrive, in their order; the search runs
  // anywhere and answers nullopt once a later ticket has been taken.
  std::uint64_t take_search_ticket() { return search_tickets_.take(); }
  Result<std::optional<std::vector<std::string>>> search_workspace_notes(const std::string& query, std::uint64_t ticket);

 private:
  // notes.cpp: the save of a note or Daily note at its resolved path, recorded as our own write.
  Result<SaveResult> save_note_as_own_write(const std::filesystem::path& root, const std::filesystem::path& path,
                                            NoteKind kind, const std::string& content,
                                            const std::optional<std::string>& expected_revision,
                                            IfChanged if_changed);

  // lifecycle.cpp
  Result<WorkspaceStatus> forget_unsaved_if_switched(Result<WorkspaceStatus> status);

  // unsaved.cpp: the watcher saw the recovery folder (or a folder above it) change; the copies
  // are looked at on `keeping_again_`, since the watcher's thread must not wait for writes.
  void recovery_changed(AppHandle& app) override;
  void keep_unsaved_again(AppHandle& app);

  // listing.cpp: the prepared listing, given to the first listing or dropped with a switch.
  std::unique_ptr<PreparedListing> take_prepared_listing();

  SearchTickets search_tickets_;
  UnsavedKeeper unsaved_;
  std::mutex prepared_mutex_;
  std::unique_ptr<PreparedListing> prepared_;
  bool prepared_over_ = false;
  // A look already waiting covers every change seen before it starts.
  std::atomic<bool> look_again_waiting_{false};
  // Last, so that it ends (its job finished) before the keeper and the rest it uses go.
  sys::Worker keeping_again_;
};

}  // namespace hm
