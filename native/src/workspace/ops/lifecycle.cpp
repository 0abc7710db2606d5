#include "workspace/lifecycle/activation.hpp"
#include "workspace/lifecycle/bootstrap.hpp"
#include "workspace/lifecycle/remembered.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {

// The editors of the Workspace left behind are gone with it: their copies stay where they
// are, out of reach of the next Workspace's editors of the same names.
Result<WorkspaceStatus> WorkspaceService::forget_unsaved_if_switched(Result<WorkspaceStatus> status) {
  if (status && status->state == workspace_state::ready) unsaved_.forget_all();
  (void)take_prepared_listing();
  return status;
}

Result<WorkspaceStatus> WorkspaceService::bootstrap_workspace(AppHandle& app) {
  auto status = hm::bootstrap_workspace(app, *this);
  // A start that opened no Workspace asks for no listing.
  if (!status || status->state != workspace_state::ready) (void)take_prepared_listing();
  return status;
}

Result<WorkspaceStatus> WorkspaceService::activate_workspace(AppHandle& app, const std::string& path,
                                                             NonEmptyFolder non_empty) {
  return forget_unsaved_if_switched(validate_and_activate_workspace(app, *this, std::filesystem::path(path), non_empty));
}

Result<WorkspaceStatus> WorkspaceService::return_to_default_workspace(AppHandle& app, NonEmptyFolder non_empty) {
  if (is_sandboxed()) {
    return fail(ErrorKind::permission_denied,
                "The App Store version can only use folders you choose. Use Choose Workspace and pick or create a "
                "folder.");
  }
  auto default_path = HM_TRY(default_workspace_path());
  return forget_unsaved_if_switched(validate_and_activate_workspace(app, *this, default_path, non_empty));
}

Result<WorkspaceCandidate> WorkspaceService::inspect_workspace_candidate(const std::string& path) {
  return inspect_candidate(path);
}

}  // namespace hm
