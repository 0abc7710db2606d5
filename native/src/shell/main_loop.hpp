#pragma once
// Handing work from any thread to the main thread, where GTK and the web view live. Only the
// main loop ever runs what is handed over: once the loop has returned nothing runs at all, so
// no late event or reply can reach a window that is gone, or run GTK on a worker's thread.
#include <functional>

#include "workspace/watching/app_handle.hpp"

namespace hm::shell {

// Runs `task` at a later turn of the main loop, never within this call; never waits.
void post_to_main_loop(std::function<void()> task);

// Runs `task` at once when called from inside the running main loop, else as post_to_main_loop.
void run_on_main_loop(std::function<void()> task);

// The delivery rule for native events: `deliver` runs at a later turn of the main loop, and
// only if `still_current` (when given) holds right then. Events keep the order they were
// posted in.
void post_event(std::function<void()> deliver, StillCurrent still_current);

}  // namespace hm::shell
