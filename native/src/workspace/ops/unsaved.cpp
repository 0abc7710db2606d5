#include "workspace/ops/service.hpp"

namespace hm {

Result<KeptText> WorkspaceService::keep_unsaved_text(const std::string& key,
                                                     const std::optional<std::string>& relative_path,
                                                     const std::string& content) {
  // A Workspace that cannot be reached is no reason to lose the text: the data folder takes it.
  return unsaved_.keep(workspace_root(), key, relative_path, content);
}

Status WorkspaceService::drop_unsaved_text(const std::string& key) { return unsaved_.drop(key); }

}  // namespace hm
