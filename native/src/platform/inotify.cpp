#include "platform/inotify.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs.hpp"

namespace hm::sys {

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_EXCL_UNLINK | IN_ONLYDIR |
                                     IN_DONT_FOLLOW;
// The root alone also tells of its own end: below it, a folder's parent reports that.
constexpr std::uint32_t kRootMask = kWatchMask | IN_DELETE_SELF | IN_MOVE_SELF;
// The root's parent is watched only for entries coming and going under the root's name.
constexpr std::uint32_t kParentMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

// A rename's two halves normally arrive in one read; when the old name ends a read, the new
// one is given this long to follow before the old name counts as moved out of the tree.
constexpr int kMovePairingMs = 20;
// Entries found by scanning a new folder may also arrive as their own create events; such
// duplicates come within moments, after which the record of scanned names is dropped.
constexpr int kScanEchoMs = 250;
// Upper bound of one read, so a flood of events is handled in bounded memory.
constexpr std::size_t kMaxBatchBytes = 256 * 1024;
// A batch of reports ends when none came for this long, or when it is this old: a burst of
// thousands of changes reaches the page as a few batches, while one change waits only moments.
constexpr auto kBatchQuiet = std::chrono::milliseconds(40);
constexpr auto kBatchLongest = std::chrono::milliseconds(200);
// While the root is gone, its path is looked at this often for a folder to watch again.
constexpr auto kRootLookEvery = std::chrono::milliseconds(250);

bool ignorable_watch_failure(int error) { return error == ENOENT || error == ENOTDIR; }

// The system's calls through the fault seam: -1 with errno set when either fails.
int new_instance() {
  if (auto entered = enter_watch({}); !entered) {
    errno = entered.error().os_code;
    return -1;
  }
  return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

int add_watch(int instance, const std::string& folder, std::uint32_t mask) {
  if (auto entered = enter_watch(folder); !entered) {
    errno = entered.error().os_code;
    return -1;
  }
  return ::inotify_add_watch(instance, folder.c_str(), mask);
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

}  // namespace

Result<std::unique_ptr<RecursiveInotify>> RecursiveInotify::create(ChangeSink sink, FolderFilter filter) {
  Fd in(new_instance());
  if (in.fd < 0) return fail_os(errno);
  Fd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (wake.fd < 0) return fail_os(errno);
  return std::unique_ptr<RecursiveInotify>(
      new RecursiveInotify(in.release(), wake.release(), std::move(sink), std::move(filter)));
}

RecursiveInotify::RecursiveInotify(int inotify_fd, int wake_fd, ChangeSink sink, FolderFilter filter)
    : inotify_fd_(inotify_fd), wake_fd_(wake_fd), sink_(std::move(sink)), filter_(std::move(filter)) {}

RecursiveInotify::~RecursiveInotify() {
  stop();
  // Joined before the descriptors and the records its thread reads go. The sink never ends
  // its own watcher (see the header), so this never runs on that thread.
  if (thread_.joinable()) thread_.join();
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

Status RecursiveInotify::watch(const std::string& root) {
  root_ = root;
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  // The root is watched first and on its own so that its failure has a reason to give.
  if (add_watch(inotify_fd_, root_, kRootMask) < 0) return fail_os(errno);
  if (const auto slash = root_.rfind('/'); slash != std::string::npos && slash + 1 < root_.size()) {
    parent_ = slash == 0 ? std::string("/") : root_.substr(0, slash);
    root_name_ = root_.substr(slash + 1);
  }
  tell(WatchNotice{WatchNotice::Kind::watching, {}, 0});
  add_tree("", Contents::watch_only);
  watch_parent();
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    return fail_os(e.code().value());
  }
  return {};
}

void RecursiveInotify::stop() {
  {
    std::lock_guard lock(sink_mutex_);
    stopped_ = true;
  }
  if (!stopping_.exchange(true)) {
    std::uint64_t one = 1;
    // The descriptor is non-blocking and only ever written here, once: it cannot fill.
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
  }
}

void RecursiveInotify::run() noexcept {
  int error = 0;
  try {
    error = run_loop();
  } catch (...) {
    error = -1;
  }
  if (stopping_.load()) return;
  // A watcher that fails stops reporting; the Workspace stays usable, and the page is told.
  try {
    end_batch();
    tell(WatchNotice{WatchNotice::Kind::stopped, {}, error > 0 ? error : 0});
    end_batch();
  } catch (...) {
  }
}

int RecursiveInotify::run_loop() {
  std::vector<RawEvent> events;
  while (!stopping_.load()) {
    pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int n = ::poll(fds, 2, poll_timeout(Clock::now()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (stopping_.load() || (fds[1].revents & POLLIN)) return 0;
    if (n > 0) {
      if (fds[0].revents & (POLLERR | POLLNVAL)) return EIO;
      events.clear();
      if (!read_events(events)) return errno;
      process(events);
    }
    after_wait(Clock::now());
  }
  return 0;
}

int RecursiveInotify::poll_timeout(Clock::time_point now) const {
  std::optional<Clock::time_point> wake;
  auto no_later_than = [&](Clock::time_point at) {
    if (!wake || at < *wake) wake = at;
  };
  if (pending_move_) no_later_than(pending_move_->since + std::chrono::milliseconds(kMovePairingMs));
  if (!reported_by_scan_.empty()) no_later_than(last_scan_ + std::chrono::milliseconds(kScanEchoMs));
  if (batch_started_) no_later_than(std::min(last_report_ + kBatchQuiet, *batch_started_ + kBatchLongest));
  if (root_missing_) no_later_than(next_root_look_);
  if (!wake) return -1;
  if (*wake <= now) return 0;
  // Rounded up, so that a wait never ends just before its deadline and spins.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count());
}

void RecursiveInotify::after_wait(Clock::time_point now) {
  if (pending_move_ && now >= pending_move_->since + std::chrono::milliseconds(kMovePairingMs)) flush_pending_move();
  if (!reported_by_scan_.empty() && now >= last_scan_ + std::chrono::milliseconds(kScanEchoMs)) {
    reported_by_scan_.clear();
  }
  if (root_missing_ && now >= next_root_look_) look_for_root();
  if (batch_started_ && (now >= last_report_ + kBatchQuiet || now >= *batch_started_ + kBatchLongest)) end_batch();
}

bool RecursiveInotify::read_events(std::vector<RawEvent>& out) {
  alignas(inotify_event) char buf[64 * 1024];
  std::size_t total = 0;
  while (total < kMaxBatchBytes) {
    ssize_t len = ::read(inotify_fd_, buf, sizeof buf);
    if (len < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    if (len == 0) return true;
    total += static_cast<std::size_t>(len);
    for (char* p = buf; p < buf + len;) {
      auto* ev = reinterpret_cast<inotify_event*>(p);
      RawEvent raw{ev->wd, ev->mask, ev->cookie, {}};
      if (ev->len > 0) raw.name.assign(ev->name, ::strnlen(ev->name, ev->len));
      out.push_back(std::move(raw));
      p += sizeof(inotify_event) + ev->len;
    }
  }
  return true;
}

void RecursiveInotify::process(std::vector<RawEvent>& events) {
  last_kind_in_batch_.clear();
  std::size_t i = 0;
  if (pending_move_) {
    // The new name of a rename whose old name ended the previous batch.
    if (!events.empty() && (events[0].mask & IN_MOVED_TO) && events[0].cookie == pending_move_->cookie) {
      auto pending = std::move(pending_move_);
      finish_move(pending->relative, pending->is_dir, events[0]);
      i = 1;
    } else {
      flush_pending_move();
    }
  }
  // Events read after an overflow still carry the old instance's watch numbers, so the tree
  // is watched afresh only once the whole batch has been read against the map it belongs to.
  bool overflowed = false;
  const std::uint64_t instance = instance_;
  // A root lost on the way ends the batch: what follows came from the tree that was there.
  for (; i < events.size() && !stopping_.load() && instance == instance_; ++i) {
    if (events[i].mask & IN_Q_OVERFLOW) {
      overflowed = true;
      continue;
    }
    const RawEvent* next = i + 1 < events.size() ? &events[i + 1] : nullptr;
    bool consumed_next = false;
    handle(events[i], next, consumed_next);
    if (consumed_next) ++i;
  }
  if (overflowed && !stopping_.load() && !root_missing_ && instance == instance_) {
    flush_pending_move();  // its new name went down with the old instance's queue
    rescan();
    deliver(ChangeReport{ChangeKind::other, {root_}});
  }
}

void RecursiveInotify::handle(const RawEvent& ev, const RawEvent* next, bool& consumed_next) {
  if (ev.wd == parent_wd_) return handle_parent_event(ev);
  if (root_missing_) return;  // events of the tree that was at the root's path
  if (is_root_event(ev)) {
    lose_root();
    return;
  }
  if (ev.mask & IN_IGNORED) {
    auto it = folder_of_wd_.find(ev.wd);
    if (it != folder_of_wd_.end()) {
      auto back = wd_of_folder_.find(it->second);
      if (back != wd_of_folder_.end() && back->second == ev.wd) wd_of_folder_.erase(back);
      folder_of_wd_.erase(it);
    }
    return;
  }
  if (ev.name.empty()) return;  // the watched folder itself: its parent reports the change
  auto it = folder_of_wd_.find(ev.wd);
  if (it == folder_of_wd_.end()) return;
  const std::string relative = join_relative_name(it->second, ev.name);
  const bool is_dir = (ev.mask & IN_ISDIR) != 0;

  if (ev.mask & IN_MOVED_FROM) {
    if (next && (next->mask & IN_MOVED_TO) && next->cookie == ev.cookie) {
      consumed_next = true;
      finish_move(relative, is_dir, *next);
      return;
    }
    if (!next) {
      pending_move_ = std::make_unique<PendingMove>(PendingMove{relative, ev.cookie, is_dir, Clock::now()});
      return;
    }
    report(ChangeKind::remove, relative);
    if (is_dir) remove_tree(relative);
    return;
  }
  if (ev.mask & IN_MOVED_TO) {
    report(ChangeKind::create, relative);
    if (is_dir && filter_(relative)) add_tree(relative, Contents::watch_only);
    return;
  }
  if (ev.mask & IN_CREATE) {
    if (reported_by_scan_.erase(relative) > 0) return;
    report(ChangeKind::create, relative);
    // Entries made in the new folder before its watch existed are reported by the scan.
    if (is_dir && filter_(relative)) add_tree(relative, Contents::report);
    return;
  }
  if (ev.mask & IN_DELETE) {
    report(ChangeKind::remove, relative);
    return;
  }
  if (ev.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) {
    report(ChangeKind::modify, relative);
    return;
  }
}

void RecursiveInotify::finish_move(const std::string& from, bool is_dir, const RawEvent& to_event) {
  auto to_folder = folder_of_wd_.find(to_event.wd);
  if (to_folder == folder_of_wd_.end()) {
    report(ChangeKind::remove, from);
    if (is_dir) remove_tree(from);
    return;
  }
  const std::string to = join_relative_name(to_folder->second, to_event.name);
  report_pair(from, to);
  if (!is_dir) return;
  const bool was_watched = wd_of_folder_.count(from) > 0;
  if (!filter_(to)) {
    remove_tree(from);
  } else if (was_watched) {
    retarget_tree(from, to);
  } else {
    add_tree(to, Contents::watch_only);
  }
}

void RecursiveInotify::flush_pending_move() {
  if (!pending_move_) return;
  auto pending = std::move(pending_move_);
  report(ChangeKind::remove, pending->relative);
  if (pending->is_dir) remove_tree(pending->relative);
}

void RecursiveInotify::add_tree(const std::string& relative, Contents contents) {
  std::vector<std::string> stack{relative};
  while (!stack.empty() && !stopping_.load()) {
    std::string folder = std::move(stack.back());
    stack.pop_back();
    const std::string path = absolute(folder);
    int wd = add_watch(inotify_fd_, path, folder.empty() ? kRootMask : kWatchMask);
    if (wd < 0) {
      const int error = errno;
      // A folder gone again before its watch is no loss: its parent told of that.
      if (!ignorable_watch_failure(error)) tell(WatchNotice{WatchNotice::Kind::unwatched, folder, error});
      continue;
    }
    auto known = folder_of_wd_.find(wd);
    if (known != folder_of_wd_.end() && known->second != folder) {
      // One folder reached under two paths (a bind mount): keep the first path.
      if (wd_of_folder_.count(known->second) > 0) continue;
      known->second = folder;
    } else {
      folder_of_wd_[wd] = folder;
    }
    wd_of_folder_[folder] = wd;

    // Opened around the fault seam, like every look this thread takes.
    sys::File opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.fd() < 0) continue;
    auto reader = sys::DirectoryReader::open(std::move(opened));
    if (!reader) continue;
    for (auto entry = reader->next(); entry && *entry; entry = reader->next()) {
      const std::string_view name = (*entry)->name;
      std::string child = join_relative_name(folder, name);
      bool is_dir = (*entry)->type == DT_DIR;
      if ((*entry)->type == DT_UNKNOWN) {
        struct stat st;
        is_dir = ::fstatat(reader->fd(), name.data(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      if (contents == Contents::report) {
        report(ChangeKind::create, child);
        reported_by_scan_.insert(child);
        last_scan_ = Clock::now();
      }
      if (is_dir && filter_(child)) stack.push_back(std::move(child));
    }
  }
}

void RecursiveInotify::remove_tree(const std::string& relative) {
  auto erase_one = [this](std::map<std::string, int>::iterator it) {
    ::inotify_rm_watch(inotify_fd_, it->second);
    folder_of_wd_.erase(it->second);
    return wd_of_folder_.erase(it);
  };
  if (auto it = wd_of_folder_.find(relative); it != wd_of_folder_.end()) erase_one(it);
  const std::string lo = relative + "/";
  const std::string hi = relative + "0";  // '0' follows '/': the range holds exactly the subtree
  for (auto it = wd_of_folder_.lower_bound(lo); it != wd_of_folder_.end() && it->first < hi;) {
    it = erase_one(it);
  }
}

void RecursiveInotify::retarget_tree(const std::string& from, const std::string& to) {
  std::vector<std::pair<std::string, int>> moved;
  if (auto it = wd_of_folder_.find(from); it != wd_of_folder_.end()) {
    moved.emplace_back(to, it->second);
    wd_of_folder_.erase(it);
  }
  const std::string lo = from + "/";
  const std::string hi = from + "0";
  for (auto it = wd_of_folder_.lower_bound(lo); it != wd_of_folder_.end() && it->first < hi;) {
    moved.emplace_back(to + it->first.substr(from.size()), it->second);
    it = wd_of_folder_.erase(it);
  }
  for (auto& [folder, wd] : moved) {
    folder_of_wd_[wd] = folder;
    wd_of_folder_[folder] = wd;
  }
}

void RecursiveInotify::rescan() {
  // Events were lost: start from a clean instance so that no stale watch or queued event of
  // the old one can be confused with the new tree.
  if (!fresh_instance()) return;
  tell(WatchNotice{WatchNotice::Kind::watching, {}, 0});
  add_tree("", Contents::watch_only);
  // The root's own end may have been among the events lost.
  if (!wd_of_folder_.contains(std::string())) lose_root();
}

bool RecursiveInotify::fresh_instance() {
  int fresh = new_instance();
  if (fresh < 0) return false;
  ::close(inotify_fd_);
  inotify_fd_ = fresh;
  ++instance_;
  folder_of_wd_.clear();
  wd_of_folder_.clear();
  reported_by_scan_.clear();
  pending_move_.reset();
  watch_parent();
  return true;
}

void RecursiveInotify::watch_parent() {
  parent_wd_ = -1;
  if (parent_.empty()) return;
  // Without it the root's own events still tell of a move, and of a deletion once its last
  // descriptor closes.
  parent_wd_ = add_watch(inotify_fd_, parent_, kParentMask);
}

void RecursiveInotify::handle_parent_event(const RawEvent& ev) {
  if (ev.mask & IN_IGNORED) {
    parent_wd_ = -1;
    return;
  }
  if (ev.name != root_name_) return;
  if (ev.mask & (IN_DELETE | IN_MOVED_FROM)) {
    if (!root_missing_) lose_root();
    return;
  }
  if (ev.mask & (IN_CREATE | IN_MOVED_TO)) {
    // Something new under the root's name: a folder moved over the root replaces it.
    if (!root_missing_) lose_root();
    if (root_missing_) look_for_root();
  }
}

bool RecursiveInotify::is_root_event(const RawEvent& ev) const {
  if (!(ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))) return false;
  auto root = wd_of_folder_.find(std::string());
  return root != wd_of_folder_.end() && root->second == ev.wd;
}

void RecursiveInotify::lose_root() {
  // A root moved away still holds the watches of its tree, which would go on reporting its
  // changes under the names of whatever comes to the root's path: the old instance goes.
  if (!fresh_instance()) {
    // Without a new instance the old watches stay, but none is followed any more.
    ++instance_;
    folder_of_wd_.clear();
    wd_of_folder_.clear();
    reported_by_scan_.clear();
    pending_move_.reset();
  }
  root_missing_ = true;
  tell(WatchNotice{WatchNotice::Kind::root_gone, {}, 0});
  // A tool that swaps the folder may have put the new one there already.
  look_for_root();
}

void RecursiveInotify::look_for_root() {
  next_root_look_ = Clock::now() + kRootLookEvery;
  if (add_watch(inotify_fd_, root_, kRootMask) < 0) return;
  root_missing_ = false;
  tell(WatchNotice{WatchNotice::Kind::root_back, {}, 0});
  tell(WatchNotice{WatchNotice::Kind::watching, {}, 0});
  add_tree("", Contents::watch_only);
  // Everything below it may differ from what the page last read.
  deliver(ChangeReport{ChangeKind::other, {root_}});
}

std::string RecursiveInotify::absolute(std::string_view relative) const {
  if (relative.empty()) return root_;
  return join_absolute_name(root_, relative);
}

void RecursiveInotify::report(ChangeKind kind, std::string_view relative) {
  // One write often arrives as several events (modify, close-after-write); within one batch a
  // path is reported again only when its kind changes, so create-remove-create stays whole.
  std::string key(relative);
  auto [it, inserted] = last_kind_in_batch_.try_emplace(key, kind);
  if (!inserted) {
    if (it->second == kind) return;
    it->second = kind;
  }
  deliver(ChangeReport{kind, {absolute(relative)}});
}

void RecursiveInotify::report_pair(std::string_view from, std::string_view to) {
  last_kind_in_batch_[std::string(from)] = ChangeKind::modify;
  last_kind_in_batch_[std::string(to)] = ChangeKind::modify;
  deliver(ChangeReport{ChangeKind::modify, {absolute(from), absolute(to)}});
}

void RecursiveInotify::deliver(const ChangeReport& r) {
  std::lock_guard lock(sink_mutex_);
  if (stopped_) return;
  const auto now = Clock::now();
  if (!batch_started_) batch_started_ = now;
  last_report_ = now;
  try {
    if (sink_.report) sink_.report(r);
  } catch (...) {
    // A failing sink loses this report only.
  }
}

void RecursiveInotify::tell(const WatchNotice& notice) {
  std::lock_guard lock(sink_mutex_);
  if (stopped_) return;
  // A notice goes out with the batch it belongs to, which ends soon even without reports.
  if (!batch_started_) batch_started_ = last_report_ = Clock::now();
  try {
    if (sink_.notice) sink_.notice(notice);
  } catch (...) {
  }
}

void RecursiveInotify::end_batch() {
  std::lock_guard lock(sink_mutex_);
  batch_started_.reset();
  if (stopped_) return;
  try {
    if (sink_.batch_end) sink_.batch_end();
  } catch (...) {
  }
}

}  // namespace hm::sys
