#pragma once
// The core's only view of the window shell. The desktop program implements it on GTK, the
// headless driver without a window; nothing below the shell and the driver sees either.
#include <functional>
#include <optional>
#include <string>

#include "platform/error.hpp"

namespace hm {

// Whether an event still belongs to what the page is looking at (the watcher that found it
// has not been stopped); asked right before the event reaches the page.
using StillCurrent = std::function<bool()>;

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Blocks the calling thread (never the main thread) until the picker closes; nullopt when cancelled.
  virtual std::optional<std::string> pick_folder(const std::string& title) = 0;
  // Shows a folder in the file manager.
  virtual Status open_path(const std::string& absolute_path) = 0;
  // Sends a native event to the page; callable from any thread, never waits for the page.
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
  // As emit, but a handle that delivers later (on another thread) drops the event when
  // `still_current` no longer holds at that moment: a Workspace switch can then reply before
  // an event its old watcher had already handed over, and that event must not follow it.
  // A handle that delivers within the call only needs the answer of now.
  virtual void emit_while_current(const std::string& event, const std::string& payload_json,
                                  StillCurrent still_current) {
    if (!still_current || still_current()) emit(event, payload_json);
  }
};

}  // namespace hm
