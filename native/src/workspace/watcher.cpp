#include "workspace/watcher.hpp"

namespace hm {

// No watcher on this platform yet: Workspaces activate without change reports.
std::unique_ptr<DirectoryWatcher> start_workspace_watcher(const std::filesystem::path&,
                                                          std::shared_ptr<SharedRecentWrites>, AppHandle&) {
  return nullptr;
}

}  // namespace hm
