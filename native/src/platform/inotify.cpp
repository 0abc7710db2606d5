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

// A rename's two halves normally arrive in one read; when the old name ends a read, the new
// one is given this long to follow before the old name counts as moved out of the tree.
constexpr int kMovePairingMs = 20;
// Entries found by scanning a new folder may also arrive as their own create events; such
// duplicates come within moments, after which the record of scanned names is dropped.
constexpr int kScanEchoMs = 250;
// Upper bound of one batch, so a flood of events is handled in bounded memory.
constexpr std::size_t kMaxBatchBytes = 256 * 1024;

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
  Fd in(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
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
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

Status RecursiveInotify::watch(const std::string& root) {
  root_ = root;
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  // The root is watched first and on its own so that its failure has a reason to give.
  if (::inotify_add_watch(inotify_fd_, root_.c_str(), kWatchMask) < 0) return fail_os(errno);
  add_tree("", Contents::watch_only);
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
  try {
    run_loop();
  } catch (...) {
    // A watcher that fails stops reporting; the Workspace stays usable without change events.
  }
}

void RecursiveInotify::run_loop() {
  std::vector<RawEvent> events;
  while (!stopping_.load()) {
    int timeout = -1;
    if (pending_move_) {
      timeout = kMovePairingMs;
    } else if (!reported_by_scan_.empty()) {
      timeout = kScanEchoMs;
    }
    pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int n = ::poll(fds, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (stopping_.load() || (fds[1].revents & POLLIN)) return;
    if (n == 0) {
      flush_pending_move();
      reported_by_scan_.clear();
      continue;
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) return;
    events.clear();
    if (!read_events(events)) return;
    process(events);
  }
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
  for (; i < events.size() && !stopping_.load(); ++i) {
    if (events[i].mask & IN_Q_OVERFLOW) {
      overflowed = true;
      continue;
    }
    const RawEvent* next = i + 1 < events.size() ? &events[i + 1] : nullptr;
    bool consumed_next = false;
    handle(events[i], next, consumed_next);
    if (consumed_next) ++i;
  }
  if (overflowed && !stopping_.load()) {
    flush_pending_move();  // its new name went down with the old instance's queue
    rescan();
    deliver(ChangeReport{ChangeKind::other, {root_}});
  }
}

void RecursiveInotify::handle(const RawEvent& ev, const RawEvent* next, bool& consumed_next) {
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
      pending_move_ = std::make_unique<PendingMove>(PendingMove{relative, ev.cookie, is_dir});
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
    int wd = ::inotify_add_watch(inotify_fd_, path.c_str(), kWatchMask);
    if (wd < 0) continue;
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
  int fresh = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fresh < 0) return;
  ::close(inotify_fd_);
  inotify_fd_ = fresh;
  folder_of_wd_.clear();
  wd_of_folder_.clear();
  reported_by_scan_.clear();
  pending_move_.reset();
  add_tree("", Contents::watch_only);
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
  try {
    sink_(r);
  } catch (...) {
    // A failing sink loses this report only.
  }
}

}  // namespace hm::sys
