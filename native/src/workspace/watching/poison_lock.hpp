#pragma once
// A mutex over a value that stays poisoned once a holder failed while holding it. A
// half-done change to the active Workspace or the own-write record must never be taken for
// a sound one, so after such a failure every later taker is refused for the life of the
// process instead.
#include <expected>
#include <mutex>
#include <type_traits>
#include <utility>

namespace hm {

// Not an `Error`: a poisoned lock carries no text of its own, and each taker says in its own
// words what can no longer be done.
struct LockPoisoned {};

template <class T>
class PoisonLock {
 public:
  template <class... Args>
  explicit PoisonLock(Args&&... args) : value_(std::forward<Args>(args)...) {}

  PoisonLock(const PoisonLock&) = delete;
  PoisonLock& operator=(const PoisonLock&) = delete;

  // Runs `fn(T&)` while holding the lock and gives its result, or LockPoisoned without
  // running it. An exception that leaves `fn` poisons the lock and goes on to the caller.
  template <class F>
  [[nodiscard]] auto with(F&& fn) -> std::expected<std::invoke_result_t<F, T&>, LockPoisoned> {
    std::lock_guard guard(mutex_);
    if (poisoned_) return std::unexpected(LockPoisoned{});
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F, T&>>) {
        std::forward<F>(fn)(value_);
        return {};
      } else {
        return std::forward<F>(fn)(value_);
      }
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() const {
    std::lock_guard guard(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace hm
