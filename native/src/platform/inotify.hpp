#pragma once
// A recursive directory watcher on inotify. inotify watches one folder at a time, so this
// keeps one watch per folder of the tree (as the folder filter allows), follows folders that
// are created, renamed or moved in, and answers a queue overflow by watching the tree anew.
// When the root itself is deleted or moved away, it waits for a folder at the root's path and
// watches that one. Reports come in batches: a batch ends once they pause for a moment, or
// once it is a few tenths of a second old however they go on.
//
// Reads are never watched (no IN_ACCESS, IN_OPEN or IN_CLOSE_NOWRITE): the application reads
// its own files back after every write, and those reads must not come back as changes.
#include <atomic>
#include <chrono>
#include <concepts>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/error.hpp"

namespace hm::sys {

enum class ChangeKind { create, modify, remove, other };

// One change as the watcher saw it. Paths are absolute: the watched root, "/", and the path
// below it. A rename inside the tree is one `modify` report with the old and the new path; a
// queue overflow is one `other` report naming the root itself.
struct ChangeReport {
  ChangeKind kind = ChangeKind::other;
  std::vector<std::string> paths;
};

// What the watcher could not do, or what became of its root.
struct WatchNotice {
  enum class Kind {
    // The tree is being watched anew (at the start, after an overflow, after the root came
    // back): what was left unwatched before is forgotten, and what is left now follows.
    watching,
    unwatched,  // `folder` (relative to the root) has no watch: `error` says why
    root_gone,  // the root was deleted or moved away; a folder at its path is watched once there
    root_back,  // a folder is at the root's path again and watched; a report of the root follows
    stopped,    // the watcher failed and reports nothing more: `error` says why (0 when unknown)
  };
  Kind kind = Kind::watching;
  std::string folder;
  int error = 0;
};

// Decides whether a folder below the root (a "/"-separated relative path, never empty) gets
// a watch of its own. Folders that fail it are neither watched nor descended into; changes
// of their own entry in the parent folder are still reported.
using FolderFilter = std::function<bool(std::string_view relative_folder)>;
// Called on the watcher's own thread (and on the caller's during `watch`), one call at a time.
// A sink hands what it is told over and never ends the watcher that calls it: the watcher's
// end waits for its thread.
struct ChangeSink {
  ChangeSink() = default;
  template <class F>
    requires std::invocable<F&, const ChangeReport&>
  ChangeSink(F on_report) : report(std::move(on_report)) {}
  std::function<void(const ChangeReport&)> report;
  // The reports of one batch are all in.
  std::function<void()> batch_end;
  std::function<void(const WatchNotice&)> notice;
};

class RecursiveInotify {
 public:
  // Creates the inotify instance and the wake-up descriptor; nothing is watched yet.
  static Result<std::unique_ptr<RecursiveInotify>> create(ChangeSink sink, FolderFilter filter);

  RecursiveInotify(const RecursiveInotify&) = delete;
  RecursiveInotify& operator=(const RecursiveInotify&) = delete;
  // Stops the thread and waits for it (it ends promptly: the wake-up descriptor interrupts its
  // wait, and long scans look at the stop flag between folders).
  ~RecursiveInotify();

  // Watches `root` (an absolute, canonical folder) and its tree, then starts the thread.
  // Fails when the root itself cannot be watched; each folder below it that cannot be watched
  // (no permission, the system's watch limit) is left out and named in an `unwatched` notice,
  // given before this returns. Call once.
  Status watch(const std::string& root);

  // Asks the thread to end and returns without waiting for it. Once this returns the sink
  // is never called again, so a watcher that is replaced cannot report into its successor's
  // time. Safe to call more than once and from any thread but the watcher's own.
  void stop();

 private:
  friend struct RecursiveInotifyTestAccess;

  struct RawEvent {
    int wd;
    std::uint32_t mask;
    std::uint32_t cookie;
    std::string name;
  };
  using Clock = std::chrono::steady_clock;
  struct PendingMove {
    std::string relative;
    std::uint32_t cookie;
    bool is_dir;
    Clock::time_point since;
  };

  RecursiveInotify(int inotify_fd, int wake_fd, ChangeSink sink, FolderFilter filter);

  void run() noexcept;
  // Answers the error that ended it, 0 when it was asked to stop.
  int run_loop();
  int poll_timeout(Clock::time_point now) const;
  void after_wait(Clock::time_point now);
  bool read_events(std::vector<RawEvent>& out);
  void process(std::vector<RawEvent>& events);
  void handle(const RawEvent& event, const RawEvent* next, bool& consumed_next);
  void finish_move(const std::string& from, bool is_dir, const RawEvent& to_event);
  void flush_pending_move();

  // Whether entries found while a folder is added are reported as created: they are when the
  // folder is new, since they may have been made before its watch existed.
  enum class Contents { watch_only, report };
  void add_tree(const std::string& relative, Contents contents);
  void remove_tree(const std::string& relative);
  void retarget_tree(const std::string& from, const std::string& to);
  void rescan();
  // Drops every watch: the folders they name are no longer the tree at the root's path.
  bool fresh_instance();
  void lose_root();
  void look_for_root();
  bool is_root_event(const RawEvent& event) const;
  void watch_parent();
  void handle_parent_event(const RawEvent& event);

  std::string absolute(std::string_view relative) const;
  void report(ChangeKind kind, std::string_view relative);
  void report_pair(std::string_view from, std::string_view to);
  void deliver(const ChangeReport& r);
  void tell(const WatchNotice& notice);
  void end_batch();

  int inotify_fd_;
  int wake_fd_;
  ChangeSink sink_;
  FolderFilter filter_;
  std::string root_;

  std::unordered_map<int, std::string> folder_of_wd_;
  std::map<std::string, int> wd_of_folder_;  // ordered: a subtree is one key range
  std::unordered_set<std::string> reported_by_scan_;
  std::unordered_map<std::string, ChangeKind> last_kind_in_batch_;
  std::unique_ptr<PendingMove> pending_move_;
  Clock::time_point last_scan_{};
  std::optional<Clock::time_point> batch_started_;
  Clock::time_point last_report_{};
  bool root_missing_ = false;
  // The folder that holds the root, watched for the root's own name: the root's deletion is
  // seen there at once, while the root's own "deleted" event waits for every descriptor of it
  // to close (the service keeps one open). -1 when it cannot be watched.
  int parent_wd_ = -1;
  std::string parent_;
  std::string root_name_;
  std::uint64_t instance_ = 0;  // counts fresh instances, whose watch numbers start over
  Clock::time_point next_root_look_{};

  std::mutex sink_mutex_;
  bool stopped_ = false;  // under sink_mutex_
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace hm::sys
