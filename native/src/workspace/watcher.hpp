#pragma once
// The directory watcher on the active Workspace, as the service sees it: something it can
// start for a root and stop when another Workspace takes its place.
#include <filesystem>
#include <memory>

#include "workspace/recent_writes.hpp"

namespace hm {

class AppHandle;

class DirectoryWatcher {
 public:
  virtual ~DirectoryWatcher() = default;
  // Asks the watcher's thread to end and returns without waiting for it; no event may be
  // emitted after it returns.
  virtual void stop() = 0;
};

// Starts a recursive watcher on `canonical_root` whose change handler captures the root,
// the shared own-write record and `app`. nullptr when it cannot be created or started:
// the Workspace is then active without change reports.
std::unique_ptr<DirectoryWatcher> start_workspace_watcher(const std::filesystem::path& canonical_root,
                                                          std::shared_ptr<SharedRecentWrites> recent_writes,
                                                          AppHandle& app);

}  // namespace hm
