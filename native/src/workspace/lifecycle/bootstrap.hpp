#pragma once
// Which Workspace opens at start: the remembered one, the default one on a first run, or none,
// with a status that tells the page why.
#include "platform/error.hpp"
#include "records/records.hpp"

namespace hm {

class AppHandle;
class WorkspaceState;

Result<WorkspaceStatus> bootstrap_workspace(AppHandle& app, WorkspaceState& service);

}  // namespace hm
