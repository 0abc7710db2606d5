#pragma once
// The Workspace's own settings file (name, theme, creation time, Daily location).
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/error.hpp"
#include "records/records.hpp"

namespace hm {

// hidden_app_folder(root) / "settings.json"; creates nothing.
std::filesystem::path settings_file_path(const std::filesystem::path& root);

// format "vexo-daily-workspace", schemaVersion 1, theme "dark" or "light".
bool workspace_settings_valid(const WorkspaceSettingsFile& settings);

// Reads and checks the file. Missing or unreadable: the system's error; bad JSON: the
// reader's message; bad content: "Workspace settings are invalid." (invalid data).
Result<WorkspaceSettingsFile> read_workspace_settings(const std::filesystem::path& root);

// Writes the record (pretty form, final newline) with the verified writer. Does not validate.
Status write_workspace_settings(const std::filesystem::path& root, const std::filesystem::path& path,
                                const WorkspaceSettingsFile& settings,
                                const std::function<void()>& before_swap = {});

// "Theme is invalid." (invalid input) for anything but "dark" and "light".
Status check_theme(std::string_view theme);

// Sets name (trimmed) and theme, keeping createdAt and the Daily location. A file that
// cannot be read is first moved to the recovery folder, then replaced by a valid one.
Status update_workspace_settings(const std::filesystem::path& root, std::string_view workspace_name,
                                 std::string_view theme, const std::function<void()>& before_swap = {});

}  // namespace hm
