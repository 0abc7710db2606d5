#pragma once
// Running one job on a few threads at once, all of them ended before the call returns; and one
// thread that runs jobs in turn beside the caller's.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace hm::sys {

// Runs `work` on the calling thread and on up to `threads - 1` helpers, and returns once every
// run has returned. `work` takes its items from shared state until none is left; when no
// helper can be had, the runs already started (this one at least) do everything.
void run_on_threads(std::size_t threads, const std::function<void()>& work);

// One thread that runs the jobs posted to it, one after another in the order posted. Its
// destructor lets the job under way finish, drops those still waiting and joins the thread.
class Worker {
 public:
  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker();

  // False when no thread could be had: the caller then runs the job itself.
  bool post(std::function<void()> job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  std::thread thread_;  // started by the first post
};

}  // namespace hm::sys
