#pragma once
// The core's view of the shell, on GTK. Callable from any thread: each call is carried to
// the main thread, where GTK and the web view live.
#include <atomic>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "workspace/watching/app_handle.hpp"

namespace hm::shell {

class Shell;

class GtkAppHandle final : public AppHandle {
 public:
  // Until the shell is attached there is no window: pickers answer nullopt, events are dropped.
  void attach(Shell* shell) { shell_.store(shell); }
  // The main loop has ended: every picker still waiting answers nullopt, as do later ones.
  // Called before the threads that wait on pickers are joined.
  void close();

  std::optional<std::string> pick_folder(const std::string& title) override;
  Status open_path(const std::string& absolute_path) override;
  void emit(const std::string& event, const std::string& payload_json) override;
  void emit_while_current(const std::string& event, const std::string& payload_json,
                          StillCurrent still_current) override;

 private:
  // One picker's answer, given once: by the dialog, or by `close`.
  struct PickerAnswer {
    std::mutex mutex;
    bool given = false;
    std::promise<std::optional<std::string>> promise;
    void give(std::optional<std::string> path);
  };

  std::atomic<Shell*> shell_{nullptr};
  std::mutex pickers_mutex_;
  bool closed_ = false;                            // under pickers_mutex_
  std::list<std::weak_ptr<PickerAnswer>> pickers_;  // under pickers_mutex_
};

}  // namespace hm::shell
