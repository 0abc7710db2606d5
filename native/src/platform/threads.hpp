#pragma once
// Running one job on a few threads at once, all of them ended before the call returns.
#include <cstddef>
#include <functional>

namespace hm::sys {

// Runs `work` on the calling thread and on up to `threads - 1` helpers, and returns once every
// run has returned. `work` takes its items from shared state until none is left; when no
// helper can be had, the runs already started (this one at least) do everything.
void run_on_threads(std::size_t threads, const std::function<void()>& work);

}  // namespace hm::sys
