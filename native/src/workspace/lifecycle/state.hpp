#pragma once
// What every command of the one Workspace service shares: which Workspace is active (its
// canonical root and the watcher on it) and the record of our own writes, each behind its own
// lock. Neither lock is ever held across file input or output, and no code holds both at once.
// The commands themselves are the service's (workspace/ops/service.hpp).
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
#include "workspace/watching/own_writes.hpp"
#include "workspace/watching/poison_lock.hpp"
#include "workspace/watching/watcher.hpp"

namespace hm {

class AppHandle;

struct ActiveWorkspace {
  // Canonical absolute root; empty until the first activation, then only ever replaced.
  std::optional<std::filesystem::path> root;
  std::unique_ptr<DirectoryWatcher> watcher;
  // Keeps every file call under the root beneath a descriptor of it while it is active.
  sys::ConfinedRoot confined;
};

using WatcherFactory = std::function<Result<std::unique_ptr<DirectoryWatcher>>(
    const std::filesystem::path& canonical_root, std::shared_ptr<SharedOwnWrites> own_writes, AppHandle& app,
    RecoveryChanged recovery_changed)>;

inline constexpr const char* kNoWorkspaceActive = "No Workspace is active.";
inline constexpr const char* kWorkspaceStateUnavailable = "Workspace state is unavailable.";

class WorkspaceState {
 public:
  // No Workspace active, an empty own-write record; activations start `start_workspace_watcher`.
  WorkspaceState();
  // For tests that need a watcher of their own (or none).
  explicit WorkspaceState(WatcherFactory watcher_factory);
  virtual ~WorkspaceState();

  WorkspaceState(const WorkspaceState&) = delete;
  WorkspaceState& operator=(const WorkspaceState&) = delete;

  // A copy of the active root: "Workspace state is unavailable." once the lock is poisoned,
  // else "No Workspace is active." before the first activation.
  Result<std::filesystem::path> active_workspace_root() const;
  // Resolves links; a root that is no longer a directory is refused as invalid input.
  static Result<std::filesystem::path> canonical_workspace_root(std::filesystem::path path);
  // Both steps above: how every command that works inside the Workspace begins.
  Result<std::filesystem::path> workspace_root() const;

  // Makes `path` the active Workspace with a new watcher. On failure the previous Workspace
  // and its watcher stay as they were. Callers have initialised the folder already. What the
  // user should know of the watch (it could not start, folders it leaves out) is added to
  // `warnings`: the Workspace is active all the same.
  Status set_active_workspace(const std::filesystem::path& path, AppHandle& app,
                              std::vector<std::string>* warnings = nullptr);

  // Writing commands call this right before each step that writes, moves, renames or deletes
  // the absolute path (built from the canonical root), with what that step leaves there, and
  // withdraw it when the step failed.
  void record_own_write(const std::filesystem::path& absolute_path, WrittenState state);
  void withdraw_own_write(const std::filesystem::path& absolute_path, const WrittenState& state);
  const std::shared_ptr<SharedOwnWrites>& own_writes() const { return own_writes_; }

 protected:
  // Called on the watcher's thread when the recovery folder, or a folder above it, changed.
  virtual void recovery_changed(AppHandle&) {}
  // Stops the active watcher for good; a derived class calls it before its own parts go,
  // since the watcher calls `recovery_changed` until it has stopped.
  void stop_watching();

 private:
  friend struct WorkspaceServiceTestAccess;

  WatcherFactory watcher_factory_;
  std::shared_ptr<SharedOwnWrites> own_writes_;
  mutable PoisonLock<ActiveWorkspace> active_;
};

// One command's own write of one path. Called (as a callable) right before each step that
// changes the path, it records the state; `settle` withdraws it again when the command failed
// after recording, so a write that never landed is not taken for ours.
class OwnWrite {
 public:
  OwnWrite(WorkspaceState& service, std::filesystem::path path, WrittenState state)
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
  WorkspaceState& service_;
  std::filesystem::path path_;
  WrittenState state_;
  bool recorded_ = false;
};

// A rename or move as our own write: afterwards the old name holds nothing and the new one the
// very entry that was at the old name (`moved`, read right before).
class OwnRename {
 public:
  OwnRename(WorkspaceState& service, const std::filesystem::path& from, const std::filesystem::path& to,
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
