// Work handed to the main loop runs only there, in order, and a native event whose watcher
// has stopped by the time the loop gets to it never reaches the page.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shell/main_loop.hpp"

namespace {

using hm::shell::post_event;
using hm::shell::post_to_main_loop;
using hm::shell::run_on_main_loop;

// This thread holds the main context the way the running loop does.
class RunningLoop {
 public:
  RunningLoop() { EXPECT_TRUE(g_main_context_acquire(nullptr)); }
  ~RunningLoop() {
    turn();
    g_main_context_release(nullptr);
  }
  // Runs all that was handed over so far, as the loop's next turns would.
  void turn() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
};

TEST(EventDelivery, EventsOfAStoppedWatcherAreDroppedEvenWhenAlreadyHandedOver) {
  RunningLoop loop;
  std::vector<std::string> delivered;
  std::atomic<bool> old_watcher{true}, new_watcher{true};
  const auto deliver = [&](const char* what) { return [&delivered, what] { delivered.push_back(what); }; };
  std::thread watchers([&] {
    post_event(deliver("old 1"), [&] { return old_watcher.load(); });
    post_event(deliver("new 1"), [&] { return new_watcher.load(); });
    post_event(deliver("unchecked"), {});
    post_event(deliver("old 2"), [&] { return old_watcher.load(); });
    post_event(deliver("new 2"), [&] { return new_watcher.load(); });
  });
  watchers.join();
  EXPECT_TRUE(delivered.empty()) << "delivered before the loop turned";

  // A Workspace switch stops the old watcher and replies, all before the loop turns again.
  old_watcher = false;
  loop.turn();
  EXPECT_EQ(delivered, (std::vector<std::string>{"new 1", "unchecked", "new 2"}));
}

TEST(MainLoopHandOff, NothingRunsOnTheCallersThreadWhileNoLoopRuns) {
  // Before the loop starts and after it has returned, nobody holds the main context: work
  // handed over then must wait for a loop, never run on the worker that handed it over.
  std::vector<std::thread::id> ran_on;
  const auto record = [&] { ran_on.push_back(std::this_thread::get_id()); };
  std::thread worker([&] {
    post_event(record, {});
    post_event(record, [] { return true; });
    post_to_main_loop(record);
    run_on_main_loop(record);
  });
  worker.join();
  EXPECT_TRUE(ran_on.empty());

  RunningLoop loop;
  loop.turn();
  EXPECT_EQ(ran_on, std::vector<std::thread::id>(4, std::this_thread::get_id()));

  // On the loop's own thread a reply goes out at once, ahead of anything still queued.
  ran_on.clear();
  post_to_main_loop([&] { ran_on.push_back(std::thread::id()); });
  run_on_main_loop(record);
  EXPECT_EQ(ran_on, std::vector<std::thread::id>{std::this_thread::get_id()});
  loop.turn();
  EXPECT_EQ(ran_on.size(), 2u);
}

}  // namespace
