#include "workspace/app_handle.hpp"
#include "workspace/files/daily_location.hpp"
#include "workspace/listing.hpp"
#include "filestore/paths.hpp"
#include "workspace/remembered.hpp"
#include "workspace/service.hpp"
#include "workspace/snapshot.hpp"

namespace hm {

Result<WorkspaceSnapshot> WorkspaceService::load_workspace_snapshot(AppHandle&) {
  auto root = workspace_root();
  if (!root) return std::unexpected(std::move(root.error()));
  auto default_path = default_workspace_path();
  if (!default_path) return std::unexpected(default_path.error());
  auto files = list_note_paths(*root);
  if (!files) return std::unexpected(files.error());
  std::map<std::string, std::string> daily_revisions;
  auto data = build_workspace_data(*root, &daily_revisions);
  if (!data) return std::unexpected(data.error());
  auto config = load_daily_config(*root);
  if (!config) return std::unexpected(config.error());

  WorkspaceSnapshot snapshot;
  snapshot.daily_revisions = std::move(daily_revisions);
  snapshot.data = std::move(*data);
  snapshot.workspace_path = strip_verbatim_prefix(*root);
  snapshot.default_path = strip_verbatim_prefix(*default_path);
  snapshot.is_default = same_canonical_path(*root, *default_path);
  snapshot.files = std::move(*files);
  snapshot.daily_config = std::move(*config);
  return snapshot;
}

}  // namespace hm
