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

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace

std::optional<std::string> GtkAppHandle::pick_folder(const std::string& title) {
  Shell* shell = shell_.load();
  // Waiting here on the main thread would wait for ourselves.
  if (shell == nullptr || on_main_thread()) return std::nullopt;
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  auto future = answer->get_future();
  post_to_main_loop([shell, title, answer] {
    pick_folder_on_main(*shell, title, [answer](std::optional<std::string> path) { answer->set_value(std::move(path)); });
  });
  return future.get();
}

Status GtkAppHandle::open_path(const std::string& absolute_path) { return open_path_with_system(absolute_path); }

void GtkAppHandle::emit(const std::string& event, const std::string& payload_json) {
  emit_while_current(event, payload_json, {});
}

void GtkAppHandle::emit_while_current(const std::string& event, const std::string& payload_json,
                                      StillCurrent still_current) {
  Shell* shell = shell_.load();
  if (shell == nullptr) return;
  post_event([shell, event, payload_json] { shell->deliver_event(event, payload_json); }, std::move(still_current));
}

}  // namespace hm::shell
