#include "workspace/activation.hpp"

#include <fcntl.h>

#include "filestore/paths.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"
#include "workspace/layout.hpp"
#include "workspace/remembered.hpp"
#include "workspace/state.hpp"

namespace hm {

namespace {

std::unexpected<Error> refuse(std::string_view text) { return fail(ErrorKind::invalid_input, std::string(text)); }

constexpr std::string_view needs_confirmation_message =
    "This folder is not empty. Confirm before Harrowmere adds its hidden .harrowmere folder; existing files are "
    "not changed.";

// A typed path with "." and ".." resolved by its text, as the user reads it. Left to the
// system, "new/.." fails every look while "new" does not exist, so the checks below would
// pass it as a missing folder, and creating it would make "new" and land in its parent: a
// folder that may hold files, the program or a source checkout.
std::filesystem::path folder_as_written(const std::filesystem::path& path) { return path.lexically_normal(); }

// A missing folder can be created only when what stands nearest above it is a folder: below
// a file every look says "absent", yet creating it fails with "File exists".
Result<bool> lies_below_a_non_folder(const std::filesystem::path& missing) {
  for (auto at = missing.parent_path(); !at.empty(); at = at.parent_path()) {
    auto info = HM_TRY(sys::stat_if_present(at));
    if (info.has_value()) return !info->is_directory();
    if (at == at.parent_path()) break;
  }
  return false;
}

// Whether the folder is one, or is missing where one can be created.
Result<bool> is_or_can_be_folder(const std::filesystem::path& folder, const std::optional<sys::FileInfo>& info) {
  if (info) return info->is_directory();
  auto below_file = HM_TRY(lies_below_a_non_folder(folder));
  return !below_file;
}

}  // namespace

Status probe_workspace_writable(const std::filesystem::path& folder) {
  const auto probe = folder / (std::string(write_probe_prefix) + unique_suffix());
  // Created new (never through a link or over a file that is already there), so that the
  // clean-up below can only ever delete the probe itself.
  auto file = HM_TRY(sys::create_new_file(probe));
  Status result = sys::write_all(file, write_probe_content);
  if (result) result = sys::flush_file(file);
  if (auto closed = sys::close_file(file); result && !closed) result = closed;
  (void)sys::remove_file(probe);
  return result;
}

std::string not_writable_error(const Error& error) {
  return "The selected Workspace is not writable. No Workspace was activated: " + error.text;
}

Result<WorkspaceStatus> validate_and_activate_workspace(AppHandle& app, WorkspaceState& service,
                                                        const std::filesystem::path& path, NonEmptyFolder non_empty) {
  if (!path.is_absolute()) return refuse("Workspace path must be absolute.");
  HM_TRY(check_path_text(path.native()));
  const std::filesystem::path folder = folder_as_written(path);
  auto info = HM_TRY(sys::stat_if_present(folder));
  const bool exists = info.has_value();
  if (!HM_TRY(is_or_can_be_folder(folder, info))) return refuse("Workspace path is not a folder.");
  if (holds_running_application(folder) || is_development_repository(folder)) {
    return refuse(overlaps_application_message);
  }
  auto default_path = HM_TRY(default_workspace_path());

  if (exists) {
    auto has_entries = HM_TRY(folder_has_entries(folder));
    if (has_entries && non_empty == NonEmptyFolder::ask && !is_initialized_workspace(folder)) {
      return make_workspace_status(workspace_state::needs_confirmation, path, default_path,
                                   std::string(needs_confirmation_message));
    }
    if (auto ok = probe_workspace_writable(folder); !ok) {
      return fail(ok.error().kind, not_writable_error(ok.error()));
    }
  }
  std::vector<std::string> warnings;
  auto root = HM_TRY(initialize_workspace(folder, &warnings));
  HM_TRY(probe_workspace_writable(root));
  HM_TRY(write_app_config(root));
  HM_TRY(service.set_active_workspace(root, app, &warnings));
  return make_workspace_status(workspace_state::ready, root, default_path, startup_warning(warnings));
}

Result<WorkspaceCandidate> inspect_candidate(const std::string& text) {
  const std::filesystem::path path(text);
  if (!path.is_absolute()) return refuse("Choose an absolute folder path.");
  HM_TRY(check_path_text(text));

  const std::filesystem::path folder = folder_as_written(path);
  WorkspaceCandidate c;
  c.path = text;
  // Only a folder that is absent counts as missing; any other failure to look is reported.
  auto info = HM_TRY(sys::stat_if_present(folder));
  c.exists = info.has_value();
  bool development = false;
  if (!HM_TRY(is_or_can_be_folder(folder, info))) return refuse("The selected path is not a folder.");
  if (c.exists) {
    auto has_entries = HM_TRY(folder_has_entries(folder));
    c.non_empty = has_entries;
    c.valid_workspace = is_initialized_workspace(folder);
    development = is_development_repository(folder);
  }
  std::string_view message;
  if (c.exists && development) {
    c.classification = candidate_classification::development_repository;
    message = "This folder is a development repository and cannot be used as note storage.";
  } else if (c.exists && c.valid_workspace) {
    c.classification = candidate_classification::valid_workspace;
    message =
        "Existing Harrowmere Workspace found. Its notes and metadata will be reused without reset or migration.";
  } else if (!c.exists) {
    c.classification = candidate_classification::missing_folder;
    message = "This folder does not exist yet. Harrowmere can create and initialize it.";
  } else if (!c.non_empty) {
    c.classification = candidate_classification::empty_folder;
    message = "This folder is empty and can be initialized as a Harrowmere Workspace.";
  } else {
    c.classification = candidate_classification::non_empty_unrelated;
    message =
        "This folder already contains files (for example notes kept by another app). Harrowmere will only add a hidden "
        ".harrowmere folder for its settings and Board; existing files and folders are not moved, renamed or "
        "rewritten.";
  }
  c.requires_confirmation = c.non_empty && !c.valid_workspace && !development;
  c.message = std::string(message);
  return c;
}

}  // namespace hm
