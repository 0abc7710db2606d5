#include "workspace/app_handle.hpp"
#include "workspace/files/daily_location.hpp"
#include "workspace/listing.hpp"
#include "filestore/paths.hpp"
#include "workspace/remembered.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/snapshot.hpp"

namespace hm {

Result<WorkspaceSnapshot> WorkspaceService::load_workspace_snapshot(AppHandle&) {
  auto root = HM_TRY(workspace_root());
  auto default_path = HM_TRY(default_workspace_path());
  auto files = HM_TRY(list_note_paths(root));
  std::map<std::string, std::string> daily_revisions;
  std::optional<std::string> board_revision;
  auto data = HM_TRY(build_workspace_data(root, &daily_revisions, &board_revision));
  auto config = HM_TRY(load_daily_config(root));

  WorkspaceSnapshot snapshot;
  snapshot.daily_revisions = std::move(daily_revisions);
  snapshot.data = std::move(data);
  snapshot.workspace_path = strip_verbatim_prefix(root);
  snapshot.default_path = strip_verbatim_prefix(default_path);
  snapshot.is_default = same_canonical_path(root, default_path);
  snapshot.files = std::move(files);
  snapshot.daily_config = std::move(config);
  snapshot.board_revision = std::move(board_revision);
  return snapshot;
}

}  // namespace hm
