/*
 * Carries the core's calls over to the GTK main thread. A folder pick blocks the calling worker on
 * a future, while a task posted to the main loop shows the dialog and fulfils the matching
 * promise. Each pending answer is listed by weak pointer, so `close` can answer nullopt to any
 * whose task will never run. Events go through `post_event` and are dropped while no shell is
 * attached.
 */
#include "shell/gtk_app_handle.hpp"

#include <glib.h>

#include <functional>
#include <future>
#include <memory>

#include "shell/dialog_group.hpp"
#include "shell/main_loop.hpp"
#include "shell/opener_group.hpp"
#include "shell/shell.hpp"

namespace hm::shell {

namespace {

// True only on the thread that currently owns the default main context, which is the running main
// loop's thread.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace

void GtkAppHandle::PickerAnswer::give(std::optional<std::string> path) {
  std::lock_guard lock(mutex);
  // The dialog and `close` may both reach the same answer; a second `set_value` on the promise
  // would throw.
  if (given) return;
  given = true;
  promise.set_value(std::move(path));
}

void GtkAppHandle::close() {
  std::list<std::weak_ptr<PickerAnswer>> waiting;
  {
    std::lock_guard lock(pickers_mutex_);
    closed_ = true;
    // After the swap, `pickers_` is empty and `closed_` is set, so later picks return nullopt at
    // once. The answers are given outside the lock.
    waiting.swap(pickers_);
  }
  // A picker posted but never shown has its answer held by a task the ended loop never runs.
  for (auto& weak : waiting)
    if (auto answer = weak.lock()) answer->give(std::nullopt);
}

std::optional<std::string> GtkAppHandle::pick_folder(const std::string& title) {
  Shell* shell = shell_.load();
  // Waiting here on the main thread would wait for ourselves.
  if (shell == nullptr || on_main_thread()) return std::nullopt;
  // Only the tasks below hold the answer: one dropped unanswered breaks the promise.
  auto answer = std::make_shared<PickerAnswer>();
  auto future = answer->promise.get_future();
  std::list<std::weak_ptr<PickerAnswer>>::iterator mine;
  {
    std::lock_guard lock(pickers_mutex_);
    if (closed_) return std::nullopt;
    mine = pickers_.insert(pickers_.end(), answer);
  }
  post_to_main_loop([shell, title, answer] {
    pick_folder_on_main(*shell, title, [answer](std::optional<std::string> path) { answer->give(std::move(path)); });
  });
  // From here only the posted task owns the answer. If that task is destroyed without running, the
  // promise is broken and `future.get` throws, which the catch below handles.
  answer.reset();
  auto forget = [&] {
    std::lock_guard lock(pickers_mutex_);
    // After `close` has swapped the list out, `mine` no longer belongs to `pickers_`, so the erase
    // is skipped.
    if (!closed_) pickers_.erase(mine);
  };
  try {
    auto path = future.get();
    forget();
    return path;
  } catch (...) {
    forget();
    throw;
  }
}

Status GtkAppHandle::open_path(const std::string& absolute_path) { return open_path_with_system(absolute_path); }

void GtkAppHandle::emit(const std::string& event, const std::string& payload_json) {
  emit_while_current(event, payload_json, {});
}

void GtkAppHandle::emit_while_current(const std::string& event, const std::string& payload_json,
                                      StillCurrent still_current) {
  Shell* shell = shell_.load();
  if (shell == nullptr) return;
  // If `still_current` fails when the task runs, the event is dropped.
  post_event([shell, event, payload_json] { shell->deliver_event(event, payload_json); }, std::move(still_current));
}

}  // namespace hm::shell
