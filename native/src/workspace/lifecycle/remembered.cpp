/*
 * Reads and writes the small per-user records that say which folder is the Workspace and which
 * window mode the window starts in, and answers the questions around choosing a Workspace. The
 * remembered Workspace is read from the current single-field format, or else from the older
 * format, and is always written in the current format after canonicalization. The window mode sits
 * in its own file beside it and is written only when it changes. The remaining functions pick the
 * default folder in Documents, recognise source checkouts and folders that contain the running
 * program, and fill the status reply sent to the page.
 */
#include "workspace/lifecycle/remembered.hpp"

#include <cstdlib>

#include "filestore/paths.hpp"
#include "filestore/writers.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/fs.hpp"
#include "platform/known_folders.hpp"
#include "workspace/lifecycle/app_identity.hpp"
#include "workspace/lifecycle/layout.hpp"

namespace hm {

namespace {

// The folder the window shell keeps its native sources in, in a checkout of this project.
constexpr std::string_view native_source_folder = "native";

// Any entry whose metadata can be read counts, whatever its type, so this serves as the existence
// test below.
bool metadata_readable(const std::filesystem::path& p) { return sys::stat_path(p).has_value(); }

bool is_file_at(const std::filesystem::path& p) {
  auto info = sys::stat_path(p);
  return info && info->is_regular();
}

bool is_folder_at(const std::filesystem::path& p) {
  auto info = sys::stat_path(p);
  return info && info->is_directory();
}

// When a path cannot be resolved, for example because it does not exist yet, the path is compared
// as given instead of failing the comparison.
std::filesystem::path canonical_or_given(const std::filesystem::path& p) {
  auto c = sys::canonicalize(p);
  return c ? *c : p;
}

}  // namespace

bool is_sandboxed() { return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr; }

Result<std::filesystem::path> app_config_path() {
  auto folder = HM_TRY(sys::app_config_folder(identity::identifier));
  return folder / app_config_file_name;
}

Result<std::filesystem::path> legacy_app_config_path() {
  auto base = HM_TRY(sys::config_base_folder());
  return base / legacy_app_identifier / app_config_file_name;
}

// Any file that does not read as a current record with version 1 is tried as a legacy record. A
// file that is neither comes back as invalid data, so a current record with another version is
// refused unless it also parses as legacy.
Result<std::string> read_app_config(const std::filesystem::path& file) {
  auto bytes = HM_TRY(sys::read_file(file));
  std::string remembered;
  if (auto current = read_app_config_file(bytes); current && current->version == 1) {
    // A bookmark, when present, has no use on this platform and is not looked at.
    remembered = std::move(current->last_workspace_path);
  } else {
    auto legacy = read_legacy_app_config_file(bytes);
    if (!legacy) return fail(ErrorKind::invalid_data, legacy.error().text);
    if (legacy->format != legacy_app_config_format || legacy->schema_version != 1) {
      return fail(ErrorKind::invalid_data, "Application Workspace configuration is invalid.");
    }
    remembered = std::move(legacy->workspace_path);
  }
  if (auto ok = check_path_text(remembered); !ok) return fail(ErrorKind::invalid_data, ok.error().text);
  // A relative path would be resolved against the process's working directory, not against any
  // fixed place, so it is refused.
  if (!std::filesystem::path(remembered).is_absolute()) {
    return fail(ErrorKind::invalid_data, "Remembered Workspace path is not absolute.");
  }
  return strip_verbatim_prefix(std::filesystem::path(remembered));
}

namespace {

constexpr std::string_view window_file_name = "window.json";

Result<std::filesystem::path> window_file_path() {
  auto folder = HM_TRY(sys::app_config_folder(identity::identifier));
  return folder / window_file_name;
}

// Only the exact, case-sensitive names of the two modes pass.
bool is_window_mode(std::string_view mode) { return mode == dark_window_mode.name || mode == light_window_mode.name; }

}  // namespace

// Every failure, whether no folder, no file, bad JSON, a non-object, or a missing or unknown mode,
// gives nullopt, so a damaged file means only the dark first frame.
std::optional<std::string> remembered_window_mode() {
  auto file = window_file_path();
  if (!file) return std::nullopt;
  auto bytes = sys::read_file(*file);
  if (!bytes) return std::nullopt;
  auto value = json::parse(*bytes);
  if (!value || !value->is_object()) return std::nullopt;
  const json::Value* mode = value->find("mode");
  if (!mode || !mode->is_string() || !is_window_mode(mode->as_string())) return std::nullopt;
  return mode->as_string();
}

Status remember_window_mode(std::string_view mode) {
  if (!is_window_mode(mode)) return fail(ErrorKind::invalid_input, "Window mode is invalid.");
  auto file = window_file_path();
  if (!file) return fail(ErrorKind::invalid_input, file.error().text);
  // The file is read again here. An unreadable or absent file never equals `mode`, so it is
  // rewritten, while an identical one is left untouched.
  if (remembered_window_mode() == std::optional<std::string>(mode)) return {};
  HM_TRY(sys::create_directories(file->parent_path()));
  json::Object record;
  record.emplace_back("mode", json::Value(mode));
  return write_file_atomic(*file, json::to_pretty(json::Value(std::move(record))) + "\n");
}

// Anything but a remembered "light", including nullopt, gives dark.
WindowMode first_frame_window_mode() {
  return remembered_window_mode() == light_window_mode.name ? light_window_mode : dark_window_mode;
}

Status write_app_config_file(const std::filesystem::path& file, const std::filesystem::path& workspace) {
  // The folder is made before canonicalizing, so a workspace that cannot be resolved leaves the
  // folder behind but no file.
  HM_TRY(sys::create_directories(file.parent_path()));
  auto canonical = HM_TRY(sys::canonicalize(workspace));
  AppConfigFile record;
  record.version = 1;
  record.last_workspace_path = strip_verbatim_prefix(canonical);
  return write_file_atomic(file, write_app_config_file(record));
}

Status write_app_config(const std::filesystem::path& workspace) {
  auto file = app_config_path();
  if (!file) return fail(ErrorKind::invalid_input, file.error().text);
  return write_app_config_file(*file, workspace);
}

Result<std::filesystem::path> default_workspace_path() {
  auto documents = HM_TRY(sys::documents_folder());
  auto primary = documents / identity::product_name;
  auto older = documents / "Vexo Daily";
  // The older folder is chosen only when the primary cannot be stat'ed at all and the older one is
  // an initialised Workspace. A primary that exists in any form is kept even if empty.
  if (!metadata_readable(primary) && is_initialized_workspace(older)) return older;
  return primary;
}

bool is_development_repository(const std::filesystem::path& folder) {
  bool manifest = false;
  for (auto name : {"package.json", "Cargo.toml", "pyproject.toml", "go.mod"}) {
    if (is_file_at(folder / name)) {
      manifest = true;
      break;
    }
  }
  // ".git" may be a file or a folder; only its metadata is checked.
  if (manifest && metadata_readable(folder / ".git")) return true;
  return metadata_readable(folder / "package.json") && is_folder_at(folder / native_source_folder) &&
         is_folder_at(folder / "src");
}

bool path_contains(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  // Example: outer "/a/b" and inner "/a/b/c" give true, and inner "/a/b" itself gives true.
  return path_starts_with(canonical_or_given(inner), canonical_or_given(outer));
}

bool holds_running_application(const std::filesystem::path& folder) {
  auto exe = sys::executable_path();
  return exe && path_contains(folder, *exe);
}

WorkspaceStatus make_workspace_status(std::string_view state, const std::optional<std::filesystem::path>& path,
                                      const std::filesystem::path& default_path, std::optional<std::string> message) {
  WorkspaceStatus s;
  s.state = std::string(state);
  // A missing path is never the default, and the comparison resolves both paths, so two spellings
  // of one folder still match.
  s.is_default = path.has_value() && same_canonical_path(*path, default_path);
  if (path) s.path = strip_verbatim_prefix(*path);
  // An empty default path stays an empty string.
  s.default_path = default_path.empty() ? std::string() : strip_verbatim_prefix(default_path);
  s.message = std::move(message);
  s.sandboxed = is_sandboxed();
  s.mobile = false;
  return s;
}

}  // namespace hm
