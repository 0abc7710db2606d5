/*
 * Turns recursive inotify reports on the Workspace root into "workspace-file-change" events for
 * the page. start_workspace_watcher makes a shared flag and a sink that holds the root, the
 * own-write record and the app handle. Each report goes through on_workspace_event, which cuts
 * every path to its text relative to the root, filters it and emits through emit_while_current
 * with a check that reads the flag. The returned InotifyDirectoryWatcher clears the flag on stop
 * or destruction, so events already handed over are dropped from then on.
 */
#include "workspace/watcher.hpp"

#include <array>
#include <atomic>
#include <string>

#include "filestore/paths.hpp"
#include "json/utf8.hpp"
#include "filestore/writers.hpp"
#include "platform/inotify.hpp"
#include "records/records.hpp"
#include "workspace/app_handle.hpp"

namespace hm {

namespace {

// Report kinds the page has no word for (sys::ChangeKind::other) fall through to the generic
// "changed" kind.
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

bool is_hidden_board_file(std::string_view relative) {
  return relative == ".harrowmere/board.json" || relative == ".vexo-daily/board.json";
}

// Each prefix keeps its trailing slash, so a sibling such as ".harrowmere/recoveryx" is not
// caught.
bool in_dropped_hidden_folder(std::string_view relative) {
  static constexpr std::array<std::string_view, 4> prefixes = {
      ".harrowmere/recovery/", ".harrowmere/cache/", ".vexo-daily/recovery/", ".vexo-daily/cache/"};
  for (auto p : prefixes) {
    if (relative.starts_with(p)) return true;
  }
  return false;
}

class InotifyDirectoryWatcher final : public DirectoryWatcher {
 public:
  InotifyDirectoryWatcher(std::unique_ptr<sys::RecursiveInotify> inotify, std::shared_ptr<std::atomic<bool>> current)
      : inotify_(std::move(inotify)), current_(std::move(current)) {}
  ~InotifyDirectoryWatcher() override { current_->store(false); }
  // Events already handed to the shell but not yet shown are dropped from here on too.
  void stop() override {
    // The flag is cleared before the inotify thread is told to stop, so an event still waiting in
    // the handle already reads as stale.
    current_->store(false);
    inotify_->stop();
  }

 private:
  std::unique_ptr<sys::RecursiveInotify> inotify_;
  std::shared_ptr<std::atomic<bool>> current_;
};

}  // namespace

// The two hidden folders themselves are followed so their board.json is reported. Any folder with
// a hidden component, or whose name cannot be addressed, is not followed.
bool is_watched_folder(std::string_view relative_folder) {
  if (relative_folder == hidden_folder_name || relative_folder == legacy_hidden_folder_name) return true;
  return !has_hidden_component(relative_folder) && is_addressable(relative_folder);
}

void on_workspace_event(const std::filesystem::path& root, SharedOwnWrites& own_writes, AppHandle& app,
                        const sys::ChangeReport& report, const StillCurrent& still_current) {
  const std::string_view kind = kind_text(report.kind);
  const std::string& root_text = root.native();
  for (const std::string& absolute : report.paths) {
    std::string_view relative;
    // A path counts only when it is the root or lies below it at a component boundary. With root
    // "/w", "/w/a.md" gives "a.md" and "/wx/a.md" is skipped. A root that ends in "/", such as
    // "/", has no separator to skip.
    if (absolute == root_text) {
      relative = {};
    } else if (absolute.size() > root_text.size() && absolute.starts_with(root_text) &&
               (root_text.ends_with('/') || absolute[root_text.size()] == '/')) {
      relative = std::string_view(absolute).substr(root_text.size() + (root_text.ends_with('/') ? 0 : 1));
    } else {
      continue;
    }
    if (!is_addressable(relative)) continue;
    if (is_temp_file_name(relative)) continue;
    if (in_dropped_hidden_folder(relative)) continue;
    if (has_hidden_component(relative) && !is_hidden_board_file(relative)) continue;
    // An own-write check that could not be made (nullopt) still lets the event through, so an
    // unknown state is reported rather than hidden.
    if (holds_own_write(own_writes, std::filesystem::path(absolute)).value_or(false)) continue;
    try {
      app.emit_while_current(std::string(file_change_event_name),
                             to_json(FileChangeEvent{std::string(kind), std::string(relative)}), still_current);
    } catch (...) {
      // A failed emission loses this event only.
    }
  }
}

std::unique_ptr<DirectoryWatcher> start_workspace_watcher(const std::filesystem::path& canonical_root,
                                                          std::shared_ptr<SharedOwnWrites> own_writes,
                                                          AppHandle& app) {
  // Every failure, including a thrown exception, ends in nullptr, and the Workspace is then active
  // without change reports.
  try {
    auto current = std::make_shared<std::atomic<bool>>(true);
    StillCurrent still_current = [current] { return current->load(); };
    auto sink = [root = canonical_root, own = std::move(own_writes), &app,
                 still_current = std::move(still_current)](const sys::ChangeReport& r) {
      on_workspace_event(root, *own, app, r, still_current);
    };
    auto inotify = sys::RecursiveInotify::create(std::move(sink), is_watched_folder);
    if (!inotify) return nullptr;
    if (!(*inotify)->watch(canonical_root.native())) return nullptr;  // dropping it stops it
    return std::make_unique<InotifyDirectoryWatcher>(std::move(*inotify), std::move(current));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace hm
