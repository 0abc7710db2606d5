/*
 * Maps each window to the shell commands it may call, checked against a fixed catalogue of command
 * groups. grant expands a single permission or a "<group>.all" set into catalogue commands. It
 * stores one Entry per window and command, replacing any earlier one. check first asks whether the
 * name is a catalogued "shell:" command, and only then whether the window holds an entry for it.
 * url_allowed compares a URL's lower-cased scheme with the schemes stored on that entry.
 */
#include "host/permissions.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace hm {

std::span<const ShellGroup> shell_catalogue() {
  // Built once on the first call and kept for the program's life, so the returned span stays
  // valid.
  static const std::array<ShellGroup, 12> groups{{
      {"app", {"quit", "version"}},
      {"event", {"listen", "unlisten", "emit"}},
      {"image", {"load"}},
      {"menu", {"show"}},
      {"path", {"resolve"}},
      {"resources", {"release"}},
      {"tray", {"show"}},
      {"webview", {"zoom", "print"}},
      {"window", {"close", "minimize", "maximize", "set_title", "set_size", "set_fullscreen", "focus"}},
      {"dialog", {"message", "pick_folder", "pick_file", "save_file"}},
      {"opener", {"open_url", "open_path"}},
      {"download", {"save"}},
  }};
  return groups;
}

namespace {

const ShellGroup* group_named(std::string_view name) {
  for (const auto& g : shell_catalogue())
    if (g.name == name) return &g;
  return nullptr;
}

// "event.listen" -> the group and command when both exist in the catalogue.
bool in_catalogue(std::string_view command) {
  // Splits at the first dot, so "event.listen" looks for "listen" in the group "event".
  auto dot = command.find('.');
  if (dot == std::string_view::npos) return false;
  const ShellGroup* g = group_named(command.substr(0, dot));
  if (g == nullptr) return false;
  auto name = command.substr(dot + 1);
  return std::find(g->commands.begin(), g->commands.end(), name) != g->commands.end();
}

}  // namespace

std::optional<std::string_view> shell_command_of(std::string_view full_name) {
  if (!full_name.starts_with(shell_command_prefix)) return std::nullopt;
  return full_name.substr(shell_command_prefix.size());
}

std::optional<std::string> url_scheme(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    scheme.push_back(static_cast<char>(std::tolower(c)));
  }
  return scheme;
}

std::string not_allowed_text(std::string_view full_name) {
  return "Command " + std::string(full_name) + " not allowed by ACL";
}

std::string not_found_text(std::string_view full_name) {
  return "Command " + std::string(full_name) + " not found";
}

Status ShellPermissions::grant(std::string window, const PermissionGrant& grant) {
  std::vector<std::string> commands;
  const std::string& p = grant.permission;
  // "window.all" expands to all seven window commands; an unknown group before ".all" leaves the
  // list empty, and the grant then fails.
  if (p.ends_with(".all")) {
    if (const ShellGroup* g = group_named(std::string_view(p).substr(0, p.size() - 4)))
      for (auto c : g->commands) commands.push_back(std::string(g->name) + "." + std::string(c));
  } else if (in_catalogue(p)) {
    commands.push_back(p);
  }
  if (commands.empty()) return fail(ErrorKind::invalid_data, "unknown permission `" + p + "`");
  for (auto& c : commands) {
    // Removing any earlier entry for the same window and command keeps entries unique, so a later
    // grant's URL schemes replace the earlier ones.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.window == window && e.command == c; }),
                   entries_.end());
    entries_.push_back(Entry{window, std::move(c), grant.url_schemes});
  }
  return {};
}

const ShellPermissions::Entry* ShellPermissions::find(std::string_view window, std::string_view command) const {
  for (const auto& e : entries_)
    if (e.window == window && e.command == command) return &e;
  return nullptr;
}

ShellVerdict ShellPermissions::check(std::string_view window, std::string_view full_name) const {
  auto command = shell_command_of(full_name);
  // An unknown name gives not_found for any window, before any grant is consulted.
  if (!command || !in_catalogue(*command)) return ShellVerdict::not_found;
  return find(window, *command) ? ShellVerdict::allowed : ShellVerdict::not_allowed;
}

bool ShellPermissions::url_allowed(std::string_view window, std::string_view full_name, std::string_view url) const {
  auto command = shell_command_of(full_name);
  if (!command) return false;
  const Entry* e = find(window, *command);
  auto scheme = url_scheme(url);
  if (e == nullptr || !scheme) return false;
  // The lower-cased scheme must equal one of the grant's stored schemes exactly.
  return std::find(e->url_schemes.begin(), e->url_schemes.end(), *scheme) != e->url_schemes.end();
}

}  // namespace hm
