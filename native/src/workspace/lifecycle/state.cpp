#include "workspace/lifecycle/state.hpp"

#include "platform/beneath.hpp"
#include "platform/fs.hpp"

namespace hm {

namespace {

std::unexpected<Error> state_unavailable() { return fail(ErrorKind::other, kWorkspaceStateUnavailable); }

void stop_quietly(std::unique_ptr<DirectoryWatcher>& watcher) {
  if (!watcher) return;
  try {
    watcher->stop();
  } catch (...) {
    // The watcher is dropped all the same; its failure to stop has no one to tell.
  }
  watcher.reset();
}

}  // namespace

WorkspaceState::WorkspaceState() : WorkspaceState(WatcherFactory(start_workspace_watcher)) {}

WorkspaceState::WorkspaceState(WatcherFactory watcher_factory)
    : watcher_factory_(std::move(watcher_factory)), own_writes_(std::make_shared<SharedOwnWrites>()) {}

WorkspaceState::~WorkspaceState() { stop_watching(); }

void WorkspaceState::stop_watching() {
  std::unique_ptr<DirectoryWatcher> watcher;
  try {
    (void)active_.with([&](ActiveWorkspace& active) { watcher = std::move(active.watcher); });
  } catch (...) {
  }
  stop_quietly(watcher);
}

Result<std::filesystem::path> WorkspaceState::active_workspace_root() const {
  auto root = active_.with([](ActiveWorkspace& active) { return active.root; });
  if (!root) return state_unavailable();
  if (!*root) return fail(ErrorKind::other, kNoWorkspaceActive);
  return std::move(**root);
}

Result<std::filesystem::path> WorkspaceState::canonical_workspace_root(std::filesystem::path path) {
  auto canonical = HM_TRY(sys::canonicalize(path));
  auto info = sys::stat_path(canonical);
  if (!info || !info->is_directory()) return fail(ErrorKind::invalid_input, "Workspace path is not a directory.");
  // A root folder made again at its path since the last command is the one to work beneath.
  sys::refresh_confined_root(canonical, info->dev, info->ino);
  return canonical;
}

Result<std::filesystem::path> WorkspaceState::workspace_root() const {
  auto root = HM_TRY(active_workspace_root());
  return canonical_workspace_root(std::move(root));
}

Status WorkspaceState::set_active_workspace(const std::filesystem::path& path, AppHandle& app,
                                            std::vector<std::string>* warnings) {
  auto canonical = HM_TRY(sys::canonicalize(path));
  std::filesystem::path root = std::move(canonical);

  // Built before the lock is taken: starting a watcher walks the folder tree. One that cannot
  // start leaves the Workspace without change reports, which the user is told.
  std::unique_ptr<DirectoryWatcher> watcher;
  std::optional<std::string> watch_warning;
  if (watcher_factory_) {
    Result<std::unique_ptr<DirectoryWatcher>> started = fail(ErrorKind::other, "the change watcher failed");
    try {
      started = watcher_factory_(root, own_writes_, app, [this, &app] { recovery_changed(app); });
    } catch (...) {
    }
    if (started) {
      watcher = std::move(*started);
      if (watcher) watch_warning = watcher->start_warning();
    } else {
      watch_warning = watcher_not_started_warning(started.error());
    }
  }

  sys::ConfinedRoot confined(root);
  std::unique_ptr<DirectoryWatcher> old_watcher;
  auto swapped = active_.with([&](ActiveWorkspace& active) {
    active.root = std::move(root);
    old_watcher = std::exchange(active.watcher, std::move(watcher));
    std::swap(active.confined, confined);
  });
  if (!swapped) {
    stop_quietly(watcher);
    return state_unavailable();
  }
  // Stopping only signals the old watcher's thread, so it need not happen under the lock.
  stop_quietly(old_watcher);
  if (watch_warning && warnings) warnings->push_back(std::move(*watch_warning));
  return {};
}

void WorkspaceState::record_own_write(const std::filesystem::path& absolute_path, WrittenState state) {
  hm::record_own_write(*own_writes_, absolute_path, std::move(state));
}

void WorkspaceState::withdraw_own_write(const std::filesystem::path& absolute_path, const WrittenState& state) {
  hm::withdraw_own_write(*own_writes_, absolute_path, state);
}

}  // namespace hm
