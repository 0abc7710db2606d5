#pragma once
// Running one job on a few threads at once, all of them ended before the call returns; one
// thread that runs jobs in turn beside the caller's; and jobs each on a thread of its own, all
// of them joined by their owner.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <atomic>
#include <list>
#include <memory>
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

// Jobs that each run on a thread of their own beside the caller's, for as long as they take
// (one may wait for the user). Nothing runs past the owner: its destructor joins every thread,
// so whatever a job refers to must outlive the owner, and a job that waits must be told to
// end before the owner goes.
class OwnedThreads {
 public:
  OwnedThreads() = default;
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;
  ~OwnedThreads();

  // Throws std::system_error when no thread can be had; the job has not run then.
  void start(std::function<void()> job);

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Joins the threads whose job has returned, so that a long life does not gather them.
  void join_finished();

  std::mutex mutex_;
  std::list<Running> running_;
};

}  // namespace hm::sys
