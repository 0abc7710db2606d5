#pragma once
// A window shell for tests that only need one to be there: no picker, no file manager, and
// events that go nowhere.
#include <optional>
#include <string>

#include "workspace/watching/app_handle.hpp"

namespace hm::test {

class QuietApp final : public AppHandle {
 public:
  std::optional<std::string> pick_folder(const std::string&) override { return std::nullopt; }
  Status open_path(const std::string&) override { return {}; }
  void emit(const std::string&, const std::string&) override {}
};

}  // namespace hm::test
