#pragma once
// What the page may call of the window shell's own command groups. The application's own
// commands are not listed here: they are answered by the command table for any caller.
//
// The page calls a shell command by its full name "shell:<group>.<command>". Each command has
// one permission of the same name ("<group>.<command>"), and each group a set "<group>.all"
// holding every permission of the group. A window is granted permissions or sets by name.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace hm {

inline constexpr std::string_view shell_command_prefix = "shell:";

struct ShellGroup {
  std::string_view name;
  std::vector<std::string_view> commands;
};

// Every group the shell defines, with its commands. Only some are implemented: a command the
// page is never granted needs no body.
std::span<const ShellGroup> shell_catalogue();

struct PermissionGrant {
  std::string permission;                // "<group>.<command>" or "<group>.all"
  std::vector<std::string> url_schemes;  // for the opener's URL command: the schemes it may open
};

enum class ShellVerdict { allowed, not_allowed, not_found };

class ShellPermissions {
 public:
  ShellPermissions() = default;
  // Refuses a grant that names no permission or set of the catalogue, so that a misspelt
  // grant fails the start-up instead of silently refusing a command the page needs.
  Status grant(std::string window, const PermissionGrant& grant);

  // not_found: the name is no command of the catalogue.
  ShellVerdict check(std::string_view window, std::string_view full_name) const;
  // For a command whose grant carries URL schemes: whether this URL's scheme is among them.
  // A grant without schemes allows no URL.
  bool url_allowed(std::string_view window, std::string_view full_name, std::string_view url) const;

 private:
  struct Entry {
    std::string window;
    std::string command;  // "<group>.<command>"
    std::vector<std::string> url_schemes;
  };
  const Entry* find(std::string_view window, std::string_view command) const;
  std::vector<Entry> entries_;
};

// "shell:event.listen" -> "event.listen"; nullopt when the name lacks the shell prefix.
std::optional<std::string_view> shell_command_of(std::string_view full_name);
// The scheme of an absolute URL, lower-cased, without the ":"; nullopt when there is none.
std::optional<std::string> url_scheme(std::string_view url);

// The fixed refusal texts the page sees.
std::string not_allowed_text(std::string_view full_name);
std::string not_found_text(std::string_view full_name);

}  // namespace hm
