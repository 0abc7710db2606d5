#pragma once
// The record of the application's own writes, which lets the change handler tell our own
// saves from changes made outside the application. A write is recognised by what it left at
// its path (the revision of the bytes written, or the file or folder a rename moved there),
// never by how recently it happened: an outside edit that lands a moment after our save
// leaves something else at the path and is reported like any other.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fs.hpp"
#include "workspace/watching/poison_lock.hpp"

namespace hm {

// What one of our writes leaves at a path, in a form the change handler can check later.
struct WrittenState {
  enum class Kind {
    absent,   // a delete, or the old name of a rename or move
    content,  // a file holding exactly the bytes whose revision this is
    entry,    // the very file (same size and modification time) or folder a rename moved there
  };
  Kind kind = Kind::absent;
  std::string revision;
  dev_t dev = 0;
  ino_t ino = 0;
  bool folder = false;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;

  static WrittenState absent() { return {}; }
  static WrittenState content(std::string_view bytes);
  // `info` as read from the source right before it is renamed; a folder is matched by identity
  // only, since its own time changes with every entry made in it.
  static WrittenState entry(const sys::FileInfo& info);

  friend bool operator==(const WrittenState&, const WrittenState&) = default;
};

// What is at a path now, as far as it can be compared with a WrittenState; nullopt when it
// cannot be looked at (or is a link, a pipe or a device, which we never write).
struct SeenState {
  bool absent = false;
  bool folder = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::optional<std::string> revision;  // only when a content state asked for it
};
bool matches(const WrittenState& written, const SeenState& seen);

class OwnWrites {
 public:
  // At most this many states wait per path for the watcher to see one; older ones give way.
  static constexpr std::size_t max_states = 8;

  // Keys are compared component by component and case-sensitively ("a//b" is "a/b", "A" is not "a").
  // A write about to leave `state` at `path`. Recording the newest state again changes nothing.
  void record(const std::filesystem::path& path, WrittenState state);
  // A recorded write failed: its state will not be at the path.
  void withdraw(const std::filesystem::path& path, const WrittenState& state);
  // Every state still waiting at `path`, oldest first.
  std::vector<WrittenState> states(const std::filesystem::path& path) const;
  // The handler found `state` at `path`: the states recorded before it are past, since our
  // writes of one path happen one after another.
  void seen(const std::filesystem::path& path, const WrittenState& state);
  // The handler found none of `waited` at `path`: someone else changed it, and the page hears of
  // that. Those states are past too: our bytes written back there later (a checkout, a sync that
  // deletes and writes again) are news to a page that holds the other version, or a removal.
  // States recorded since the look stay.
  void outrun(const std::filesystem::path& path, const std::vector<WrittenState>& waited);
  // The page heard of each of `folders` and reads again whatever it holds below them (a folder
  // made, renamed or removed, or too busy to name file by file): every state waiting strictly
  // below one of them is past too, so a file there written back with our bytes is news. Unlike
  // the other calls this one goes by path text: "/w/a//b" does not lie in "/w/a/b".
  void outrun_below(const std::vector<std::filesystem::path>& folders);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Hash {
    std::size_t operator()(const std::filesystem::path& p) const noexcept {
      return std::filesystem::hash_value(p);
    }
  };
  std::unordered_map<std::filesystem::path, std::vector<WrittenState>, Hash> entries_;
};

// The one record shared by the service and every change handler it builds; it outlives any watcher.
using SharedOwnWrites = PoisonLock<OwnWrites>;

// A poisoned lock records nothing: the write then comes back to the page as an outside
// change, which is noisy but loses nothing.
void record_own_write(SharedOwnWrites& writes, const std::filesystem::path& absolute_path, WrittenState state);
void withdraw_own_write(SharedOwnWrites& writes, const std::filesystem::path& absolute_path,
                        const WrittenState& state);
void outrun_own_writes_below(SharedOwnWrites& writes, const std::vector<std::filesystem::path>& folders);

// Whether a look at a file also reads and hashes its bytes for their revision: only a
// caller that compares revisions pays for the read.
enum class Revision { skip, compute };

// Looks at the path now (file input, never under the lock); with `Revision::compute` it also
// reads and hashes a regular file.
std::optional<SeenState> look_at_path(const std::filesystem::path& absolute_path, Revision revision);

// For the change handler: whether what `absolute_path` holds now is one of our own writes.
// The lock is held only to copy the waiting states and to drop those that are past; the look
// at the file happens between. nullopt when the lock is poisoned (the handler then reports).
std::optional<bool> holds_own_write(SharedOwnWrites& writes, const std::filesystem::path& absolute_path);

}  // namespace hm
