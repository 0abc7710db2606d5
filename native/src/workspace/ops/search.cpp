#include "workspace/ops/service.hpp"
#include "workspace/reading/search.hpp"

namespace hm {

Result<std::optional<std::vector<std::string>>> WorkspaceService::search_workspace_notes(const std::string& query,
                                                                                         std::uint64_t ticket) {
  const auto root = HM_TRY(workspace_root());
  return search_note_texts(root, query, search_tickets_, ticket);
}

}  // namespace hm
