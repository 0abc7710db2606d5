#include "shell/main_loop.hpp"

#include <glib.h>

namespace hm::shell {

void post_to_main_loop(std::function<void()> task) {
  // An idle source, not g_main_context_invoke: that runs the task on the calling thread
  // whenever no loop holds the main context (before the loop starts, after it has returned).
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_on_main_loop(std::function<void()> task) {
  if (g_main_context_is_owner(g_main_context_default())) return task();
  post_to_main_loop(std::move(task));
}

void post_event(std::function<void()> deliver, StillCurrent still_current) {
  post_to_main_loop([deliver = std::move(deliver), still_current = std::move(still_current)] {
    if (still_current && !still_current()) return;
    deliver();
  });
}

}  // namespace hm::shell
