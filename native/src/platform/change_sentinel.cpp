/*
 * Holds one non-blocking inotify descriptor for each sentinel, adds a watch with a fixed mask for
 * each folder, and on each ask drains the events queued since the last ask. A flag latches the
 * first event that counts as a change and is never cleared, so once changed returns true it keeps
 * returning true without reading again. Events are walked in the read buffer by their fixed header
 * plus the name length each one carries.
 */
#include "platform/change_sentinel.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hm::sys {

namespace {

// IN_ONLYDIR makes a watch on anything but a folder fail, IN_DONT_FOLLOW leaves a last link
// unfollowed, and IN_EXCL_UNLINK drops events for entries once they are unlinked.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK | IN_ONLYDIR |
                                IN_DONT_FOLLOW;

}  // namespace

std::unique_ptr<ChangeSentinel> ChangeSentinel::create() {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<ChangeSentinel>(new ChangeSentinel(fd));
}

ChangeSentinel::~ChangeSentinel() { ::close(fd_); }

bool ChangeSentinel::watch(const std::string& path) { return ::inotify_add_watch(fd_, path.c_str(), kMask) >= 0; }

bool ChangeSentinel::changed() {
  alignas(inotify_event) char buffer[16 * 1024];
  while (!seen_) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;  // nothing more to read now
    if (got <= 0) {
      seen_ = true;  // a watcher that cannot be read can vouch for nothing
      break;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      // Everything tells of a change but what happens to a hidden entry.
      if (event.mask & IN_Q_OVERFLOW || event.len == 0 || name[0] != '.') seen_ = true;
      at += sizeof event + event.len;
    }
  }
  return seen_;
}

}  // namespace hm::sys
