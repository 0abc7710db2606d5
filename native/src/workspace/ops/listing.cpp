/*
 * Builds the Workspace snapshot for the page, and prepares the first file listing early at start.
 * prepare_file_listing builds a PreparedListing for the remembered, initialized Workspace and
 * stores it under prepared_mutex_ only while take_prepared_listing has not yet run.
 * take_prepared_listing hands over whatever is stored and closes that window for good, so a
 * listing finished later is dropped.
 */
#include "filestore/paths.hpp"
#include "platform/fs.hpp"
#include "workspace/files/daily_location.hpp"
#include "workspace/lifecycle/layout.hpp"
#include "workspace/lifecycle/remembered.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/reading/listing.hpp"
#include "workspace/reading/snapshot.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {

Result<WorkspaceSnapshot> WorkspaceService::load_workspace_snapshot(AppHandle&) {
  auto root = HM_TRY(workspace_root());
  auto default_path = HM_TRY(default_workspace_path());
  auto files = HM_TRY(list_note_paths(root));
  std::map<std::string, std::string> daily_revisions;
  std::optional<std::string> board_revision;
  // build_workspace_data fills both revision records through these pointers.
  auto data = HM_TRY(build_workspace_data(root, &daily_revisions, &board_revision));
  auto config = HM_TRY(load_daily_config(root));

  WorkspaceSnapshot snapshot;
  snapshot.daily_revisions = std::move(daily_revisions);
  snapshot.data = std::move(data);
  snapshot.workspace_path = strip_verbatim_prefix(root);
  snapshot.default_path = strip_verbatim_prefix(default_path);
  // Compared as canonical paths, so two spellings of the same folder both count as the default.
  snapshot.is_default = same_canonical_path(root, default_path);
  snapshot.files = std::move(files);
  snapshot.daily_config = std::move(config);
  snapshot.board_revision = std::move(board_revision);
  return snapshot;
}

std::optional<std::filesystem::path> WorkspaceService::start_opens_workspace_as_it_is() const {
  auto file = app_config_path();
  if (!file) return std::nullopt;
  auto remembered = read_app_config(*file);
  if (!remembered) return std::nullopt;
  std::filesystem::path workspace(*remembered);
  if (!is_initialized_workspace(workspace)) return std::nullopt;
  return workspace;
}

void WorkspaceService::prepare_file_listing() {
  // Only the Workspace start-up opens as it is; any other start answers before a listing.
  auto workspace = start_opens_workspace_as_it_is();
  if (!workspace) return;
  auto root = sys::canonicalize(*workspace);
  // A folder that cannot be canonicalized gets no prepared listing; the first listing then builds
  // its own.
  if (!root) return;
  auto prepared = PreparedListing::make(*root);
  std::lock_guard lock(prepared_mutex_);
  // Too late when a listing, a switch or a start without a Workspace came first.
  if (!prepared_over_) prepared_ = std::move(prepared);
}

std::unique_ptr<PreparedListing> WorkspaceService::take_prepared_listing() {
  std::lock_guard lock(prepared_mutex_);
  // Set even when nothing is stored, so a listing still being prepared is dropped instead of
  // stored.
  prepared_over_ = true;
  return std::move(prepared_);
}

}  // namespace hm
