#include "filestore/paths.hpp"
#include "workspace/files/settings.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {

std::optional<std::string> WorkspaceService::choose_workspace_folder(AppHandle& app) {
  auto chosen = app.pick_folder("Choose Harrowmere Workspace");
  // Only a file-system path can become a Workspace; a picker that hands back a URL (a
  // remote location) gives nothing usable.
  if (!chosen || chosen->empty() || chosen->front() != '/') return std::nullopt;
  return path_text(std::filesystem::path(*chosen));
}

Status WorkspaceService::open_workspace_folder(AppHandle& app) {
  auto root = HM_TRY(active_workspace_root());
  return app.open_path(path_text(root));
}

Status WorkspaceService::save_native_settings(const std::string& workspace_name, const std::string& theme) {
  auto root = HM_TRY(workspace_root());
  // Not recorded as our own write: the change handler never reports the hidden settings file.
  return update_workspace_settings(root, workspace_name, theme);
}

}  // namespace hm
