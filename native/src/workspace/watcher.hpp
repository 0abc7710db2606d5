#pragma once
// The directory watcher on the active Workspace, as the service sees it: something it can
// start for a root and stop when another Workspace takes its place.
#include <filesystem>
#include <memory>
#include <string_view>

#include "workspace/app_handle.hpp"
#include "workspace/own_writes.hpp"

namespace hm {

namespace sys {
struct ChangeReport;
}

class DirectoryWatcher {
 public:
  virtual ~DirectoryWatcher() = default;
  // Asks the watcher's thread to end and returns without waiting for it; no event may be
  // emitted after it returns, nor may one emitted before reach the page afterwards.
  virtual void stop() = 0;
};

// Starts a recursive watcher on `canonical_root` whose change handler captures the root,
// the shared own-write record and `app`. nullptr when it cannot be created or started:
// the Workspace is then active without change reports.
//
// `app.emit_while_current` is called on the watcher's thread while the watcher holds the lock
// that `stop()` takes, so that nothing is emitted once `stop()` has returned: it must hand
// the event over without waiting for the thread that may be calling `stop()`. Each event
// carries a check that turns false when `stop()` begins, for a handle that delivers later.
std::unique_ptr<DirectoryWatcher> start_workspace_watcher(const std::filesystem::path& canonical_root,
                                                          std::shared_ptr<SharedOwnWrites> own_writes,
                                                          AppHandle& app);

inline constexpr std::string_view file_change_event_name = "workspace-file-change";

// The change handler: turns one watcher report into zero or more "workspace-file-change"
// events, dropping temporary files, the recovery and cache folders, names that cannot be
// addressed, hidden paths other than the hidden folder's board.json, and paths that hold
// what our own last write left there. That last test looks at the file (on the watcher's
// thread, outside every lock); nothing else here does file input or output.
void on_workspace_event(const std::filesystem::path& root, SharedOwnWrites& own_writes, AppHandle& app,
                        const sys::ChangeReport& report, const StillCurrent& still_current = {});

// Which folders below the root the watcher follows: visible ones and the hidden folder itself
// (for its board.json), never the hidden folder's own subfolders.
bool is_watched_folder(std::string_view relative_folder);

}  // namespace hm
