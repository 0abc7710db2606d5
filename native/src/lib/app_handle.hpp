#pragma once
// The core's only view of the window shell. The desktop program implements it on GTK, the
// headless driver without a window; nothing under src/workspace or src/lib sees either.
#include <optional>
#include <string>

#include "platform/error.hpp"

namespace hm {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Blocks the calling thread (never the main thread) until the picker closes; nullopt when cancelled.
  virtual std::optional<std::string> pick_folder(const std::string& title) = 0;
  // Shows a folder in the file manager.
  virtual Status open_path(const std::string& absolute_path) = 0;
  // Sends a native event to the page; callable from any thread.
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
};

}  // namespace hm
