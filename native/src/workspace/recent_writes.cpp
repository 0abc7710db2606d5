/*
 * Stamps each path the application writes with a steady-clock instant, reached only through the
 * shared poison lock; pruning runs only when the change handler tests a path, so entries gather
 * between tests.
 */
#include "workspace/recent_writes.hpp"

#include <iterator>

namespace hm {

void RecentWrites::record(const std::filesystem::path& path, MonotonicClock::time_point at) {
  // A repeated write to the same path restarts its one-second window.
  entries_.insert_or_assign(path, at);
}

void RecentWrites::prune(MonotonicClock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Recorded at 5 s: at now 6 s it is dropped, while at now 4 s it is kept.
    bool aged = now > it->second && now - it->second >= std::chrono::seconds(1);
    it = aged ? entries_.erase(it) : std::next(it);
  }
}

bool RecentWrites::contains(const std::filesystem::path& path) const { return entries_.contains(path); }

std::optional<MonotonicClock::time_point> RecentWrites::recorded_at(const std::filesystem::path& path) const {
  auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void record_own_write(SharedRecentWrites& recent, const std::filesystem::path& absolute_path) {
  auto now = MonotonicClock::now();
  (void)recent.with([&](RecentWrites& writes) { writes.record(absolute_path, now); });
}

std::optional<bool> is_recent_own_write(SharedRecentWrites& recent, const std::filesystem::path& absolute_path,
                                        MonotonicClock::time_point now) {
  auto seen = recent.with([&](RecentWrites& writes) {
    writes.prune(now);
    return writes.contains(absolute_path);
  });
  // Empty only when the lock is poisoned.
  if (!seen) return std::nullopt;
  return *seen;
}

}  // namespace hm
