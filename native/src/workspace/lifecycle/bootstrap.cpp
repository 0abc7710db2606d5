#include "workspace/lifecycle/bootstrap.hpp"

#include "filestore/paths.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"
#include "workspace/files/board.hpp"
#include "workspace/lifecycle/activation.hpp"
#include "workspace/lifecycle/layout.hpp"
#include "workspace/lifecycle/remembered.hpp"
#include "workspace/lifecycle/state.hpp"

namespace hm {

namespace {

// Only a file that is truly not there makes a first run; one that cannot even be looked at
// goes the remembered way, where reading it fails and the user is asked, rather than being
// taken for absent and written over.
bool config_absent(const std::filesystem::path& file) {
  auto present = sys::stat_if_present(file);
  return present && !present->has_value();
}

void take_over_legacy_location(const std::filesystem::path& file) {
  auto legacy = legacy_app_config_path();
  if (!legacy || !config_absent(file)) return;
  auto info = sys::stat_path(*legacy);
  if (!info || !info->is_regular()) return;
  auto remembered = read_app_config(*legacy);
  if (!remembered) return;
  const std::filesystem::path workspace(*remembered);
  if (is_initialized_workspace(workspace)) (void)write_app_config_file(file, workspace);
}

// Keeps an unreadable remembered-location file under a new name beside it; the sentence that
// says where, or "" when it could not be kept.
std::string preserve_corrupt_config(const std::filesystem::path& file) {
  if (!file.has_parent_path() || !sys::stat_path(file)) return {};
  const auto target = file.parent_path() / ("workspace.json.corrupt-" + unique_suffix());
  if (!sys::rename_noreplace(file, target)) return {};
  return " The unreadable file was preserved as " + path_text(target) + ".";
}

bool is_folder(const std::filesystem::path& p) {
  auto info = sys::stat_path(p);
  return info && info->is_directory();
}

// A Board file that cannot be read keeps the Workspace closed until it is mended or removed.
// Said as an error, start-up would land on the first-run screen without a word, and a user
// may well choose another folder there, taking the Workspace for lost.
std::string unreadable_board_message(const Error& error, const std::filesystem::path& workspace) {
  std::string text = error.text;
  if (!text.ends_with('.')) text += '.';
  return text + " The Workspace " + path_text(workspace) +
         " stays closed until that file is mended or removed; its notes are untouched.";
}

}  // namespace

Result<WorkspaceStatus> bootstrap_workspace(AppHandle& app, WorkspaceState& service) {
  auto file = HM_TRY(app_config_path());

  if (config_absent(file)) take_over_legacy_location(file);

  if (config_absent(file)) {
    auto default_path = HM_TRY(default_workspace_path());
    if (is_sandboxed()) {
      return make_workspace_status(
          workspace_state::missing, std::nullopt, default_path,
          "Choose or create a folder for your notes. Harrowmere keeps them there as ordinary Markdown files; an "
          "existing folder of Markdown notes can be used as it is.");
    }
    if (is_development_repository(default_path) || holds_running_application(default_path)) {
      return make_workspace_status(
          workspace_state::missing, default_path, default_path,
          "A development repository occupies the default Workspace folder, so it cannot also be initialized as "
          "user storage. Choose a separate QA Workspace.");
    }
    if (sys::stat_path(default_path)) {
      auto has_entries = HM_TRY(folder_has_entries(default_path));
      if (has_entries && !is_initialized_workspace(default_path)) {
        return make_workspace_status(
            workspace_state::needs_confirmation, default_path, default_path,
            "Documents/Harrowmere already exists and is not initialized. Confirm before Harrowmere adds its hidden "
            ".harrowmere folder.");
      }
    }
    return validate_and_activate_workspace(app, service, default_path, NonEmptyFolder::allow);
  }

  const std::filesystem::path default_path = default_workspace_path().value_or(std::filesystem::path());
  auto remembered = read_app_config(file);
  if (!remembered) {
    std::string sentence;
    if (remembered.error().kind == ErrorKind::invalid_data) sentence = preserve_corrupt_config(file);
    return make_workspace_status(workspace_state::config_error, std::nullopt, default_path,
                                 "Harrowmere could not read its saved Workspace location. Choose the Workspace "
                                 "again; no Workspace data was changed." +
                                     sentence);
  }
  const std::filesystem::path workspace(*remembered);
  if (holds_running_application(workspace) || is_development_repository(workspace)) {
    return make_workspace_status(workspace_state::missing, workspace, default_path,
                                 "The remembered Workspace contains the running Harrowmere application or "
                                 "development repository. Choose a separate Workspace folder.");
  }
  if (!is_folder(workspace)) {
    return make_workspace_status(
        workspace_state::missing, workspace, default_path,
        is_sandboxed() ? "The remembered Workspace is missing, moved, or no longer accessible. Choose it again with "
                         "Choose Workspace."
                       : "The remembered Workspace is missing or unavailable. Choose it again or return to the "
                         "default Workspace.");
  }
  if (!is_initialized_workspace(workspace)) {
    return make_workspace_status(workspace_state::needs_confirmation, workspace, default_path,
                                 "The remembered folder is not an initialized Harrowmere Workspace.");
  }
  std::vector<std::string> warnings;
  auto initialized = initialize_workspace(workspace, &warnings);
  if (!initialized && is_unreadable_board(initialized.error())) {
    return make_workspace_status(workspace_state::config_error, workspace, default_path,
                                 unreadable_board_message(initialized.error(), workspace));
  }
  const auto root = HM_TRY(std::move(initialized));
  HM_TRY(service.set_active_workspace(root, app, &warnings));
  HM_TRY(write_app_config(root));
  return make_workspace_status(workspace_state::ready, root, default_path, startup_warning(warnings));
}

}  // namespace hm
