#pragma once
// Tells whether anything changed in a set of folders since each was taken in: for work done
// ahead of a request, which holds only while what it read stays as it was. It is asked, never
// tells: nothing runs while it waits, and what it saw is read when the work is taken.
//
// Like the change watcher, it ignores reads, and it goes around the fault seam: it is a look
// taken beside the commands, whose faults a test aims.
#include <sys/types.h>

#include <memory>
#include <string>

namespace hm::sys {

class ChangeSentinel {
 public:
  // Null when the system gives no watcher.
  static std::unique_ptr<ChangeSentinel> create();

  ChangeSentinel(const ChangeSentinel&) = delete;
  ChangeSentinel& operator=(const ChangeSentinel&) = delete;
  ~ChangeSentinel();

  // Watches the folder at `path` (a link at its end is not followed): its entries coming,
  // going and being renamed, written or changed in their metadata, and the folder itself
  // going. False when it cannot be watched.
  bool watch(const std::string& path);

  // Whether a change has been seen in a watched folder, apart from changes of entries whose
  // names begin with ".". Seeing too many to keep counts as a change.
  bool changed();

 private:
  explicit ChangeSentinel(int fd) : fd_(fd) {}
  int fd_;
  bool seen_ = false;
};

}  // namespace hm::sys
