#pragma once
// The directory watcher on the active Workspace, as the service sees it: something it can
// start for a root and stop when another Workspace takes its place.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "records/records.hpp"
#include "workspace/watching/app_handle.hpp"
#include "workspace/watching/change_batch.hpp"
#include "workspace/watching/own_writes.hpp"

namespace hm {

namespace sys {
struct ChangeReport;
struct WatchNotice;
}  // namespace sys

class DirectoryWatcher {
 public:
  virtual ~DirectoryWatcher() = default;
  // Asks the watcher's thread to end and returns without waiting for it; no event may be
  // emitted after it returns, nor may one emitted before reach the page afterwards.
  virtual void stop() = 0;
  // What the user should know of the watch as it started (folders left unwatched), or none.
  virtual std::optional<std::string> start_warning() { return std::nullopt; }
};

// Told, on the watcher's thread, that the recovery folder or a folder above it changed (a copy
// there removed or changed by another program, the folder itself gone); it must hand the work on.
using RecoveryChanged = std::function<void()>;

// Starts a recursive watcher on `canonical_root` whose change handler captures the root,
// the shared own-write record and `app`; `recovery_changed` hears of the recovery folder. Fails
// with the reason when it cannot be created or started: the Workspace is then active without
// change reports, and the caller tells the user.
//
// `app.emit_while_current` is called on the watcher's thread while the watcher holds the lock
// that `stop()` takes, so that nothing is emitted once `stop()` has returned: it must hand
// the event over without waiting for the thread that may be calling `stop()`. Each event
// carries a check that turns false when `stop()` begins, for a handle that delivers later.
Result<std::unique_ptr<DirectoryWatcher>> start_workspace_watcher(const std::filesystem::path& canonical_root,
                                                                  std::shared_ptr<SharedOwnWrites> own_writes,
                                                                  AppHandle& app, RecoveryChanged recovery_changed = {});

inline constexpr std::string_view file_change_event_name = "workspace-file-change";

// What the user is told when no watcher could start on the Workspace.
std::string watcher_not_started_warning(const Error& error);

// The change handler of one watcher. Each report is filtered (temporary files, the recovery
// and cache folders, names that cannot be addressed, hidden paths other than the hidden
// folder's board.json) and gathered into the batch; at the batch's end the entries still named
// one by one are checked against our own last writes (a look at each file, on the watcher's
// thread, outside every lock) and what is left goes out as one "workspace-file-change" event,
// with the watcher's state when that changed. A batch that touched the recovery folder (whose
// changes the page never hears) ends with a call of `recovery_changed`.
class WorkspaceChangeHandler {
 public:
  WorkspaceChangeHandler(std::filesystem::path root, std::shared_ptr<SharedOwnWrites> own_writes, AppHandle& app,
                         StillCurrent still_current = {}, ChangeCoalescer::Limits limits = {},
                         RecoveryChanged recovery_changed = {});

  void report(const sys::ChangeReport& report);
  void notice(const sys::WatchNotice& notice);
  void batch_end();
  // The state so far as a warning for the status of the activation, which then counts as told.
  std::optional<std::string> take_start_warning();

 private:
  WatchState state_now() const;

  std::filesystem::path root_;
  std::shared_ptr<SharedOwnWrites> own_writes_;
  AppHandle& app_;
  StillCurrent still_current_;
  RecoveryChanged recovery_changed_;

  std::mutex mutex_;
  bool recovery_seen_ = false;
  ChangeCoalescer batch_;
  bool root_gone_ = false;
  bool stopped_ = false;
  int stop_error_ = 0;
  std::size_t unwatched_ = 0;
  std::string first_unwatched_;
  int unwatched_error_ = 0;
  WatchState told_{std::string(watch_state::watching), std::nullopt};
};

// Which folders below the root the watcher follows: visible ones, the hidden folder itself
// (for its board.json) and its recovery folder (for the copies kept there), never the hidden
// folder's other subfolders.
bool is_watched_folder(std::string_view relative_folder);

}  // namespace hm
