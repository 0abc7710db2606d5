#pragma once
// A group of the shell's own commands ("shell:<group>.<command>" on the page), with the script
// it adds to every page. Groups are called on the main thread, after the permission check.
#include <string>
#include <string_view>

#include "commands/command_table.hpp"
#include "json/value.hpp"

namespace hm::shell {

class Shell;

class CommandGroup {
 public:
  virtual ~CommandGroup() = default;
  virtual std::string_view name() const = 0;
  // Runs in every page before the page's own scripts; empty for none.
  virtual std::string page_script() const { return {}; }
  // Called once the shell is built, in the order the groups were added.
  virtual void init(Shell&) {}
  // false: the group has no such command. Otherwise `reply` is called exactly once, now or later.
  virtual bool handle(std::string_view command, const json::Value& args, ReplyFn reply) = 0;
};

inline CommandOutcome resolved(std::string json_body) { return CommandOutcome{true, std::move(json_body)}; }
inline CommandOutcome rejected(std::string text, ErrorKind kind) {
  return CommandOutcome{false, std::move(text), kind};
}
// Answers a call whose arguments could not be read (an ArgumentReader reads them, in the
// command table's words); gives true, the call having been handled.
inline bool refuse(const ReplyFn& reply, std::string text) {
  reply(rejected(std::move(text), ErrorKind::invalid_input));
  return true;
}
// A JSON string literal holding `text`.
std::string json_string(std::string_view text);
// `text` with every invalid UTF-8 sequence replaced by U+FFFD: what GTK and the page accept.
std::string valid_utf8(std::string text);

}  // namespace hm::shell
