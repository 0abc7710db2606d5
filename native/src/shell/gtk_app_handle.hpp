#pragma once
// The core's view of the shell, on GTK. Callable from any thread: each call is carried to
// the main thread, where GTK and the web view live.
#include <atomic>
#include <optional>
#include <string>

#include "workspace/watching/app_handle.hpp"

namespace hm::shell {

class Shell;

class GtkAppHandle final : public AppHandle {
 public:
  // Until the shell is attached there is no window: pickers answer nullopt, events are dropped.
  void attach(Shell* shell) { shell_.store(shell); }

  std::optional<std::string> pick_folder(const std::string& title) override;
  Status open_path(const std::string& absolute_path) override;
  void emit(const std::string& event, const std::string& payload_json) override;
  void emit_while_current(const std::string& event, const std::string& payload_json,
                          StillCurrent still_current) override;

 private:
  std::atomic<Shell*> shell_{nullptr};
};

}  // namespace hm::shell
