#pragma once
// The record of the application's own recent writes, which lets the change handler tell our
// own saves from changes made outside the application.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>

#include "workspace/poison_lock.hpp"

namespace hm {

using MonotonicClock = std::chrono::steady_clock;

class RecentWrites {
 public:
  // Keys are compared component by component and case-sensitively ("a//b" is "a/b", "A" is not "a").
  void record(const std::filesystem::path& path, MonotonicClock::time_point at);
  // Drops every entry one whole second old or older; an instant in the future counts as new.
  void prune(MonotonicClock::time_point now);
  bool contains(const std::filesystem::path& path) const;
  std::optional<MonotonicClock::time_point> recorded_at(const std::filesystem::path& path) const;
  std::size_t size() const { return entries_.size(); }

 private:
  struct Hash {
    std::size_t operator()(const std::filesystem::path& p) const noexcept {
      return std::filesystem::hash_value(p);
    }
  };
  std::unordered_map<std::filesystem::path, MonotonicClock::time_point, Hash> entries_;
};

// The one map shared by the service and every change handler it builds; it outlives any watcher.
using SharedRecentWrites = PoisonLock<RecentWrites>;

// Records an own write at the current instant. A poisoned lock records nothing: the write
// then comes back to the page as an outside change, which is noisy but loses nothing.
void record_own_write(SharedRecentWrites& recent, const std::filesystem::path& absolute_path);

// For the change handler: prunes, then tells whether `absolute_path` is a recorded own write.
// nullopt when the lock is poisoned (the handler then skips the own-write test).
std::optional<bool> is_recent_own_write(SharedRecentWrites& recent, const std::filesystem::path& absolute_path,
                                        MonotonicClock::time_point now = MonotonicClock::now());

}  // namespace hm
