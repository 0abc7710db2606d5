#include "platform/threads.hpp"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace hm::sys {

void run_on_threads(std::size_t threads, const std::function<void()>& work) {
  std::vector<std::jthread> helpers;
  for (std::size_t k = 1; k < threads; ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had
    }
  }
  work();
}  // the helpers are joined here

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool Worker::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (...) {
      return false;
    }
  }
  jobs_.push_back(std::move(job));
  wake_.notify_one();
  return true;
}

void Worker::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      if (ending_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A job answers for its own failures; one that throws takes nothing else with it.
    }
  }
}

OwnedThreads::~OwnedThreads() {
  std::list<Running> running;
  {
    std::lock_guard lock(mutex_);
    running.swap(running_);
  }
  for (auto& r : running) r.thread.join();
}

void OwnedThreads::start(std::function<void()> job) {
  join_finished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([job = std::move(job), done]() mutable {
    try {
      job();
    } catch (...) {
      // A job answers for its own failures; one that throws takes nothing else with it.
    }
    done->store(true, std::memory_order_release);
  });
  std::lock_guard lock(mutex_);
  running_.push_back(Running{std::move(thread), std::move(done)});
}

void OwnedThreads::join_finished() {
  std::list<Running> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = running_.begin(); it != running_.end();) {
      auto next = std::next(it);
      if (it->done->load(std::memory_order_acquire)) finished.splice(finished.end(), running_, it);
      it = next;
    }
  }
  for (auto& r : finished) r.thread.join();  // each has returned from its job, or nearly
}

}  // namespace hm::sys
