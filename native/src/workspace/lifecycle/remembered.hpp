#pragma once
// Which folder is the Workspace: the remembered location ("workspace.json" in the per-user
// configuration folder), the default Workspace in Documents, the guards that keep notes away
// from the application's own files, the sandboxed edition, and the status reply.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "records/records.hpp"

namespace hm {

// The configuration folder of the application this one succeeds; its remembered location is
// taken over once on a first run.
inline constexpr std::string_view legacy_app_identifier = "com.vexodaily.app";
inline constexpr std::string_view app_config_file_name = "workspace.json";

// The sandboxed edition: APP_SANDBOX_CONTAINER_ID is set, to any value. Read afresh each time.
bool is_sandboxed();

// <configuration folder>/workspace.json; nothing is created.
Result<std::filesystem::path> app_config_path();
// The older application's file beside ours: <configuration base>/<legacy id>/workspace.json.
Result<std::filesystem::path> legacy_app_config_path();

// The remembered Workspace path in display form. A read failure (missing included) comes back
// unchanged; every content failure is invalid data, which tells bootstrap to preserve the file.
Result<std::string> read_app_config(const std::filesystem::path& file);

// The two modes of skin, each with the page's background in it (that of the mode's default
// skin), which the window shows until the page paints.
struct WindowMode {
  std::string_view name;
  std::string_view background;  // "#rrggbb"
};
inline constexpr WindowMode dark_window_mode{"dark", "#020617"};
inline constexpr WindowMode light_window_mode{"light", "#f8fafc"};

// The mode ("dark" or "light") of the skin the page last showed, kept beside the remembered
// Workspace ("window.json") so that the window's first frame agrees with the page's first
// paint; nullopt when none was kept or it cannot be read.
std::optional<std::string> remembered_window_mode();
// Keeps `mode`, which must be "dark" or "light" ("Window mode is invalid." otherwise).
Status remember_window_mode(std::string_view mode);
// The mode the window's first frame takes: the one kept, else dark, as the page's first paint
// is without a remembered skin.
WindowMode first_frame_window_mode();

// Remembers `workspace` (canonicalized; nothing written when that fails) in `file` with the
// simple atomic writer, creating the folder.
Status write_app_config_file(const std::filesystem::path& file, const std::filesystem::path& workspace);
// The same at the application's own location.
Status write_app_config(const std::filesystem::path& workspace);

// Documents/Harrowmere, or an initialised Documents/Vexo Daily when the former does not exist.
Result<std::filesystem::path> default_workspace_path();

// A source checkout: ".git" with a package manifest, or a "package.json" beside both our
// native-source folder and "src". No single marker is enough.
bool is_development_repository(const std::filesystem::path& folder);

// Whether `inner` is `outer` or lies below it, compared component by component after
// resolving links (paths that cannot be resolved are compared as given).
bool path_contains(const std::filesystem::path& outer, const std::filesystem::path& inner);

// Whether the running program lies inside `folder`; false when its path cannot be had.
bool holds_running_application(const std::filesystem::path& folder);

WorkspaceStatus make_workspace_status(std::string_view state, const std::optional<std::filesystem::path>& path,
                                      const std::filesystem::path& default_path,
                                      std::optional<std::string> message = std::nullopt);

}  // namespace hm
