#include "workspace/snapshot.hpp"

#include <vector>

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "filestore/utf8.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"
#include "workspace/files/board.hpp"
#include "workspace/files/daily_location.hpp"
#include "workspace/files/notes.hpp"
#include "workspace/files/settings.hpp"
#include "workspace/listing.hpp"

namespace hm {

namespace {

// The file name of a relative text without its last extension.
std::string_view stem_of(std::string_view relative) {
  if (auto slash = relative.rfind('/'); slash != std::string_view::npos) relative.remove_prefix(slash + 1);
  if (auto dot = relative.rfind('.'); dot != std::string_view::npos && dot != 0) relative = relative.substr(0, dot);
  return relative;
}

}  // namespace

Result<WorkspaceData> build_workspace_data(const std::filesystem::path& root,
                                           std::map<std::string, std::string>* daily_revisions) {
  auto settings = read_workspace_settings(root);
  if (!settings) return std::unexpected(settings.error());
  auto tasks = read_board_tasks(root);
  if (!tasks) return std::unexpected(tasks.error());
  auto config = load_daily_config(root);
  if (!config) return std::unexpected(config.error());

  WorkspaceData data;
  const auto daily_folder = join_relative_text(root, config->folder);
  if (auto info = sys::stat_path(daily_folder); info && info->is_directory()) {
    std::vector<std::string> found;
    VisitedFolders visited;
    if (auto ok = collect_note_paths(root, daily_folder, found, visited); !ok) return std::unexpected(ok.error());
    for (const auto& relative : found) {
      const std::string_view stem = stem_of(relative);
      if (!is_valid_utf8(stem) || !validate_daily_date(stem)) continue;
      if (daily_note_relative_path(stem, *config) != relative) continue;
      auto bytes = sys::read_file(root / relative);
      if (!bytes) return std::unexpected(bytes.error());
      std::string revision = daily_revisions ? content_revision(*bytes) : std::string();
      auto decoded = decode_owned_note_bytes(std::move(*bytes));
      if (!decoded) continue;
      data.daily_notes.insert_or_assign(std::string(stem), std::move(decoded->text));
      if (daily_revisions) daily_revisions->insert_or_assign(std::string(stem), std::move(revision));
    }
  }
  data.schema_version = 1;
  data.tasks = std::move(*tasks);
  data.settings.theme = settings->theme;
  data.workspace.name = settings->workspace_name;
  data.workspace.storage_mode = "native";
  data.migration.status = "complete";
  data.migration.copied_at = unix_seconds_text();
  data.updated_at = unix_seconds_text();
  return data;
}

}  // namespace hm
