/*
 * Turns the recursive inotify reports on one Workspace root into "workspace-file-change" events
 * for the page. start_workspace_watcher builds one WorkspaceChangeHandler and routes the sink's
 * report, notice and batch_end callbacks to it. report filters each absolute path down to an
 * addressable root-relative name and adds it to the coalescer. notice keeps the watch's health,
 * and batch_end drops entries that still hold our own writes, outruns the own-write states below
 * the rest, and emits what is left with the watch state when that changed. The handler's fields
 * are touched only under its mutex, and a shared atomic flag, cleared by stop() or by destruction,
 * is the check every emission carries.
 */
#include "workspace/watching/watcher.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "filestore/paths.hpp"
#include "filestore/writers.hpp"
#include "json/utf8.hpp"
#include "platform/inotify.hpp"
#include "records/records.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {

namespace {

// Any kind the switch does not name, `other` included, comes out as "changed", which is also the
// one kind batch_end passes on without looking for our own writes.
std::string_view kind_text(sys::ChangeKind kind) {
  switch (kind) {
    case sys::ChangeKind::create: return file_change_kind::created;
    case sys::ChangeKind::modify: return file_change_kind::modified;
    case sys::ChangeKind::remove: return file_change_kind::removed;
    case sys::ChangeKind::other: break;
  }
  return file_change_kind::changed;
}

// A name the page can send back: "\" would split it into two components, and a name that is
// not UTF-8 has no exact text. Such paths are left out rather than shown under a wrong name.
bool is_addressable(std::string_view relative) {
  return relative.find('\\') == std::string_view::npos && is_valid_utf8(relative);
}

// Exact comparison: only the board file directly inside either hidden folder passes, never a
// board.json deeper down or in another hidden folder.
bool is_hidden_board_file(std::string_view relative) {
  return relative == ".harrowmere/board.json" || relative == ".vexo-daily/board.json";
}

// The current and the legacy hidden folder's recovery folders. is_watched_folder and notice
// compare against them by index.
constexpr std::array<std::string_view, 2> recovery_folders = {".harrowmere/recovery", ".vexo-daily/recovery"};

// The recovery folder, something in it, or a folder it lies in.
bool touches_recovery_folder(std::string_view relative) {
  // The empty path is the root itself; the root or a hidden folder changing can carry the recovery
  // folder with it, so it counts. The prefix only matches when followed by '/' or the end, so a
  // sibling whose name merely begins with "recovery" is not taken.
  if (relative.empty() || relative == hidden_folder_name || relative == legacy_hidden_folder_name) return true;
  for (auto folder : recovery_folders) {
    if (relative.starts_with(folder) && (relative.size() == folder.size() || relative[folder.size()] == '/')) return true;
  }
  return false;
}

// Every prefix ends in '/', so only what lies inside these folders is dropped here; the folders
// themselves fall to the hidden-component check in report.
bool in_dropped_hidden_folder(std::string_view relative) {
  static constexpr std::array<std::string_view, 4> prefixes = {
      ".harrowmere/recovery/", ".harrowmere/cache/", ".vexo-daily/recovery/", ".vexo-daily/cache/"};
  for (auto p : prefixes) {
    if (relative.starts_with(p)) return true;
  }
  return false;
}

// Why a watch is missing, in words that say what to do about it where something can be done.
std::string watch_failure_reason(int error) {
  // 0 means the notice carried no error number. The two limit errors name the kernel setting to
  // raise; anything else falls back to the system's own text.
  switch (error) {
    case 0: return "for a reason the system did not give";
    case ENOSPC: return "the system's limit on watched folders is reached; it is raised with the setting fs.inotify.max_user_watches";
    case EMFILE: return "the system's limit on change watchers is reached; it is raised with the setting fs.inotify.max_user_instances";
    case EACCES:
    case EPERM: return "permission was denied";
    default: return std::strerror(error);
  }
}

// What still holds while changes made outside go unseen.
constexpr std::string_view still_safe =
    " Notes changed by another program there are not reloaded, but a save still stops rather than overwrite such a "
    "change.";

// Keeps the RecursiveInotify alive for as long as the watcher lives; the handler is also held by
// the sink's lambdas, so it outlives whichever owner goes first.
class InotifyDirectoryWatcher final : public DirectoryWatcher {
 public:
  InotifyDirectoryWatcher(std::unique_ptr<sys::RecursiveInotify> inotify, std::shared_ptr<std::atomic<bool>> current,
                          std::shared_ptr<WorkspaceChangeHandler> handler)
      : inotify_(std::move(inotify)), current_(std::move(current)), handler_(std::move(handler)) {}
  // Destruction also clears the flag, so events from a watcher dropped without stop() turn stale
  // too.
  ~InotifyDirectoryWatcher() override { current_->store(false); }
  // Events already handed to the shell but not yet shown are dropped from here on too.
  void stop() override {
    // The flag is cleared before the inotify stops, so any event still on its way fails its check
    // even if the thread emits one more batch.
    current_->store(false);
    inotify_->stop();
  }
  // Also records the state as told, so the first batch does not repeat the same warning as a
  // change.
  std::optional<std::string> start_warning() override { return handler_->take_start_warning(); }

 private:
  std::unique_ptr<sys::RecursiveInotify> inotify_;
  std::shared_ptr<std::atomic<bool>> current_;
  std::shared_ptr<WorkspaceChangeHandler> handler_;
};

}  // namespace

std::string watcher_not_started_warning(const Error& error) {
  return "Harrowmere cannot see changes that other programs make in this Workspace (" + error.text +
         "). Notes changed by another program are not reloaded until Harrowmere is restarted, but a save still stops "
         "rather than overwrite such a change.";
}

// The hidden folders and their recovery folders are accepted by name before the hidden-component
// rule would reject them. Any other folder, such as a hidden folder's cache, needs no hidden
// component and an addressable name.
bool is_watched_folder(std::string_view relative_folder) {
  if (relative_folder == hidden_folder_name || relative_folder == legacy_hidden_folder_name) return true;
  if (relative_folder == recovery_folders[0] || relative_folder == recovery_folders[1]) return true;
  return !has_hidden_component(relative_folder) && is_addressable(relative_folder);
}

WorkspaceChangeHandler::WorkspaceChangeHandler(std::filesystem::path root, std::shared_ptr<SharedOwnWrites> own_writes,
                                               AppHandle& app, StillCurrent still_current,
                                               ChangeCoalescer::Limits limits, RecoveryChanged recovery_changed)
    : root_(std::move(root)),
      own_writes_(std::move(own_writes)),
      app_(app),
      still_current_(std::move(still_current)),
      recovery_changed_(std::move(recovery_changed)),
      batch_(limits) {}

// The kind is the same for every path in one report, so it is mapped once. The root is compared as
// raw native text.
void WorkspaceChangeHandler::report(const sys::ChangeReport& report) {
  const std::string_view kind = kind_text(report.kind);
  const std::string& root_text = root_.native();
  std::lock_guard lock(mutex_);
  for (const std::string& absolute : report.paths) {
    std::string_view relative;
    // The root itself becomes the empty relative path.
    if (absolute == root_text) {
      relative = {};
    } else if (absolute.size() > root_text.size() && absolute.starts_with(root_text) &&
               (root_text.ends_with('/') || absolute[root_text.size()] == '/')) {
      // Example: root "/w", absolute "/w/a/b.md" gives "a/b.md" (skips one more for the '/'); root
      // "/w/" skips nothing extra. "/wx/a" fails the check before this, since the character after
      // "/w" is not '/'.
      relative = std::string_view(absolute).substr(root_text.size() + (root_text.ends_with('/') ? 0 : 1));
    } else {
      // Paths outside the root are ignored.
      continue;
    }
    if (!is_addressable(relative)) continue;
    // Set before the temp-file and hidden-path filters, so a change in the recovery folder still
    // triggers recovery_changed even though the page never hears of it. It is set only for names
    // that passed the addressability check.
    if (touches_recovery_folder(relative)) recovery_seen_ = true;
    if (is_temp_file_name(relative)) continue;
    if (in_dropped_hidden_folder(relative)) continue;
    if (has_hidden_component(relative) && !is_hidden_board_file(relative)) continue;
    batch_.add(kind, relative);
  }
}

void WorkspaceChangeHandler::notice(const sys::WatchNotice& notice) {
  using Kind = sys::WatchNotice::Kind;
  std::lock_guard lock(mutex_);
  switch (notice.kind) {
    case Kind::watching:
      // A fresh full watch: the unwatched count, the first folder and its error start over.
      unwatched_ = 0;
      first_unwatched_.clear();
      unwatched_error_ = 0;
      break;
    case Kind::unwatched:
      // Only our own copies are looked after there: nothing the user must hear of.
      if (notice.folder == recovery_folders[0] || notice.folder == recovery_folders[1]) break;
      // Every unwatched folder is counted, but only the first one and its error go into the
      // message.
      if (unwatched_++ == 0) {
        first_unwatched_ = notice.folder;
        unwatched_error_ = notice.error;
      }
      break;
    case Kind::root_gone: root_gone_ = true; break;
    case Kind::root_back: root_gone_ = false; break;
    case Kind::stopped:
      // Stopping is final: nothing here clears stopped_ again.
      stopped_ = true;
      stop_error_ = notice.error;
      break;
  }
}

WatchState WorkspaceChangeHandler::state_now() const {
  // Only one state is told at a time, in order of weight: stopped, then root gone, then limited,
  // then watching.
  if (stopped_) {
    return {std::string(watch_state::stopped),
            "Harrowmere stopped seeing changes that other programs make in this Workspace (" +
                watch_failure_reason(stop_error_) +
                "). Notes changed by another program are not reloaded until Harrowmere is restarted, but a save still "
                "stops rather than overwrite such a change."};
  }
  if (root_gone_) {
    return {std::string(watch_state::gone),
            "The Workspace folder " + root_.native() +
                " was deleted or moved away. Nothing can be saved until a folder is at that path again; Harrowmere "
                "takes it up as soon as one is."};
  }
  if (unwatched_ > 0) {
    // Example: three unwatched folders, the first "A", give "\"A\" and 2 other folders"; two give
    // "1 other folder".
    std::string where = "\"" + first_unwatched_ + "\"";
    if (unwatched_ > 1) {
      where += " and " + std::to_string(unwatched_ - 1) + (unwatched_ == 2 ? " other folder" : " other folders");
    }
    return {std::string(watch_state::limited), "Changes that other programs make in " + where + " are not seen (" +
                                                   watch_failure_reason(unwatched_error_) + ")." +
                                                   std::string(still_safe)};
  }
  return {std::string(watch_state::watching), std::nullopt};
}

void WorkspaceChangeHandler::batch_end() {
  std::lock_guard lock(mutex_);
  // The flag is cleared whether or not a callback is set, so each batch starts fresh.
  if (std::exchange(recovery_seen_, false) && recovery_changed_) recovery_changed_();
  FileChangeBatch out;
  std::vector<std::filesystem::path> reported;
  for (auto& change : batch_.take()) {
    // Only what is still named one by one is looked at; a folder's entry stands for more than
    // one write, and our own part of it is no reason to keep the rest from the page.
    if (change.kind != file_change_kind::changed &&
        holds_own_write(*own_writes_, root_ / change.relative_path).value_or(false)) {
      continue;
    }
    // Any kind may name a folder: a rename inside the tree reports both its names as modified.
    reported.push_back(change.relative_path.empty() ? root_ : root_ / change.relative_path);
    out.changes.push_back(std::move(change));
  }
  // Every reported path, whether file or folder, makes the own-write states waiting strictly below
  // it past.
  outrun_own_writes_below(*own_writes_, reported);
  WatchState now = state_now();
  // The state goes out only when it differs from what the page was last told.
  if (now.state != told_.state || now.message != told_.message) {
    told_ = now;
    out.watch = std::move(now);
  }
  // Nothing to tell: no event at all.
  if (out.changes.empty() && !out.watch) return;
  try {
    // Emitted while mutex_ is held, with the still_current check attached, so a handle that
    // delivers later can drop it once stop() has begun.
    app_.emit_while_current(std::string(file_change_event_name), to_json(out), still_current_);
  } catch (...) {
    // A failed emission loses this batch only.
  }
}

std::optional<std::string> WorkspaceChangeHandler::take_start_warning() {
  std::lock_guard lock(mutex_);
  // The state counts as told from here on, so batch_end sends it only after it changes.
  told_ = state_now();
  return told_.message;
}

Result<std::unique_ptr<DirectoryWatcher>> start_workspace_watcher(const std::filesystem::path& canonical_root,
                                                                  std::shared_ptr<SharedOwnWrites> own_writes,
                                                                  AppHandle& app, RecoveryChanged recovery_changed) {
  try {
    // Starts true; the watcher clears it, and each emission reads it through still_current.
    auto current = std::make_shared<std::atomic<bool>>(true);
    StillCurrent still_current = [current] { return current->load(); };
    auto handler = std::make_shared<WorkspaceChangeHandler>(canonical_root, std::move(own_writes), app,
                                                            std::move(still_current), ChangeCoalescer::Limits{},
                                                            std::move(recovery_changed));
    sys::ChangeSink sink;
    // Each callback holds its own share of the handler, so the handler lives as long as the sink.
    sink.report = [handler](const sys::ChangeReport& r) { handler->report(r); };
    sink.notice = [handler](const sys::WatchNotice& n) { handler->notice(n); };
    sink.batch_end = [handler] { handler->batch_end(); };
    // HM_TRY hands back the creation error to the caller; is_watched_folder decides which folders
    // get a watch.
    auto inotify = HM_TRY(sys::RecursiveInotify::create(std::move(sink), is_watched_folder));
    HM_TRY(inotify->watch(canonical_root.native()));  // dropping it on failure stops it
    return std::unique_ptr<DirectoryWatcher>(
        std::make_unique<InotifyDirectoryWatcher>(std::move(inotify), std::move(current), std::move(handler)));
  } catch (const std::exception& e) {
    // Any standard exception raised while building, such as an allocation failure, becomes an
    // `other` failure carrying its text.
    return fail(ErrorKind::other, e.what());
  }
}

}  // namespace hm
