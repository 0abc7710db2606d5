#pragma once
// Fixtures that many suites share, kept in one place so that a changed format or reply text is
// changed once.
#include <optional>
#include <string>
#include <string_view>

namespace hm::test {

// The refusal of a relative path that climbs out of, or is rooted outside, the Workspace.
inline constexpr const char* kParentTraversal = "Parent traversal and path prefixes are not allowed.";

struct SettingsFields {
  std::string_view name = "W";
  std::string_view theme = "dark";
  std::string_view created_at = "1";
  std::optional<std::string_view> daily_folder = std::nullopt;
  std::optional<std::string_view> daily_layout = std::nullopt;
  int schema_version = 1;
};

// A Workspace settings file byte for byte as the program writes it: two-space indent, members in
// this order, the Daily members only when set, a closing newline.
inline std::string settings_json(const SettingsFields& f = {}) {
  const auto text = [](std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  };
  std::string out = "{\n  \"format\": \"vexo-daily-workspace\",\n";
  out += "  \"schemaVersion\": " + std::to_string(f.schema_version) + ",\n";
  out += "  \"workspaceName\": " + text(f.name) + ",\n";
  out += "  \"theme\": " + text(f.theme) + ",\n";
  out += "  \"createdAt\": " + text(f.created_at);
  if (f.daily_folder) out += ",\n  \"dailyFolder\": " + text(*f.daily_folder);
  if (f.daily_layout) out += ",\n  \"dailyLayout\": " + text(*f.daily_layout);
  return out + "\n}\n";
}

}  // namespace hm::test
