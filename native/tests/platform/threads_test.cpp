// The worker that runs jobs beside the caller's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/threads.hpp"

namespace {

using namespace std::chrono_literals;

TEST(Worker, RunsJobsInTurnOnAThreadOfItsOwn) {
  std::vector<int> order;
  std::promise<std::thread::id> ran_on;
  std::promise<void> done;
  {
    hm::sys::Worker worker;
    ASSERT_TRUE(worker.post([&] {
      std::this_thread::sleep_for(20ms);  // the next job must still wait for this one
      order.push_back(1);
      ran_on.set_value(std::this_thread::get_id());
    }));
    ASSERT_TRUE(worker.post([&] { order.push_back(2); }));
    ASSERT_TRUE(worker.post([&] {
      order.push_back(3);
      done.set_value();
    }));
    // Waiting for the last job matters because ending the worker drops jobs still queued, as the
    // next test shows.
    done.get_future().wait();
  }
  // The futures are read after the worker's scope ends, when every job has finished.
  EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Worker, EndingLetsTheJobUnderWayFinishAndDropsTheRest) {
  std::atomic<int> ran{0};
  std::promise<void> started;
  {
    hm::sys::Worker worker;
    worker.post([&] {
      started.set_value();
      std::this_thread::sleep_for(50ms);
      ++ran;
    });
    // These ten are queued behind the sleeping job and must never run.
    for (int i = 0; i < 10; ++i) worker.post([&] { ran += 100; });
    started.get_future().wait();
  }  // joins here
  // A count of exactly 1 means none of the +100 jobs ran after the end began.
  EXPECT_EQ(ran, 1);
}

}  // namespace
