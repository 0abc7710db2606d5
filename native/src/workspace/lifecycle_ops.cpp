/*
 * Each lifecycle command of the Workspace service (bootstrap, activation, return to default,
 * candidate inspection) ignores its arguments and returns the result of not_available_yet().
 */
#include "lib/app_handle.hpp"
#include "workspace/service.hpp"

namespace hm {

Result<WorkspaceStatus> WorkspaceService::bootstrap_workspace(AppHandle&) { return not_available_yet(); }

Result<WorkspaceStatus> WorkspaceService::activate_workspace(AppHandle&, const std::string&, bool) {
  return not_available_yet();
}

Result<WorkspaceStatus> WorkspaceService::return_to_default_workspace(AppHandle&, bool) { return not_available_yet(); }

Result<WorkspaceCandidate> WorkspaceService::inspect_workspace_candidate(const std::string&) {
  return not_available_yet();
}

}  // namespace hm
