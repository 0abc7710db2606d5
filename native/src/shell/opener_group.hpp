#pragma once
// Opening addresses and folders with the user's own programs, never through a shell.
#include <memory>
#include <string>

#include "platform/error.hpp"
#include "shell/command_group.hpp"

namespace hm::shell {

class OpenerGroup final : public CommandGroup {
 public:
  explicit OpenerGroup(std::string page_script) : page_script_(std::move(page_script)) {}
  std::string_view name() const override { return "opener"; }
  std::string page_script() const override { return page_script_; }
  void init(Shell& shell) override { shell_ = &shell; }
  bool handle(std::string_view command, const json::Value& args, ReplyFn reply) override;

 private:
  Shell* shell_ = nullptr;
  std::string page_script_;
};

// Fails when the group's page script is not part of the program.
Result<std::unique_ptr<OpenerGroup>> make_opener_group();

// A folder opens in the file manager, a file in its default program.
Status open_path_with_system(const std::string& absolute_path);
Status open_url_with_system(const std::string& url);

}  // namespace hm::shell
