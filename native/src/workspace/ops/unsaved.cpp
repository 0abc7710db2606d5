#include "workspace/ops/service.hpp"

#include "filestore/paths.hpp"
#include "filestore/writers.hpp"

namespace hm {

Result<KeptText> WorkspaceService::keep_unsaved_text(const std::string& key,
                                                     const std::optional<std::string>& relative_path,
                                                     const std::string& content) {
  // A Workspace that cannot be reached is no reason to lose the text: the data folder takes it.
  return unsaved_.keep(workspace_root(), key, relative_path, content);
}

Status WorkspaceService::drop_unsaved_text(const std::string& key) { return unsaved_.drop(key); }

Result<KeptText> WorkspaceService::keep_replaced_text(const std::optional<std::string>& relative_path,
                                                      const std::string& content) {
  // Only the Workspace keeps it: where that cannot take it, the replacing save does not go ahead.
  auto root = HM_TRY(workspace_root());
  const std::filesystem::path kept = recovery_folder(root) / replaced_copy_name(relative_path);
  HM_TRY(write_file_verified(root, kept, content));
  return KeptText{workspace_relative_text(root, kept), true};
}

}  // namespace hm
