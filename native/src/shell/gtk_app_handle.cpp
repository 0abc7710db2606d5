#include "shell/gtk_app_handle.hpp"

#include <glib.h>

#include <functional>
#include <future>
#include <memory>

#include "shell/dialog_group.hpp"
#include "shell/opener_group.hpp"
#include "shell/shell.hpp"

namespace hm::shell {

namespace {

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// Runs `task` on the main thread: now when already there, else at the loop's next turn.
void on_main(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

std::optional<std::string> GtkAppHandle::pick_folder(const std::string& title) {
  Shell* shell = shell_.load();
  // Waiting here on the main thread would wait for ourselves.
  if (shell == nullptr || on_main_thread()) return std::nullopt;
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  auto future = answer->get_future();
  on_main([shell, title, answer] {
    pick_folder_on_main(*shell, title, [answer](std::optional<std::string> path) { answer->set_value(std::move(path)); });
  });
  return future.get();
}

Status GtkAppHandle::open_path(const std::string& absolute_path) { return open_path_with_system(absolute_path); }

void GtkAppHandle::emit(const std::string& event, const std::string& payload_json) {
  Shell* shell = shell_.load();
  if (shell == nullptr) return;
  on_main([shell, event, payload_json] { shell->deliver_event(event, payload_json); });
}

}  // namespace hm::shell
