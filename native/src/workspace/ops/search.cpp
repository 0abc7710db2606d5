#include "workspace/ops/service.hpp"
#include "workspace/reading/search.hpp"

#include "platform/process.hpp"

namespace hm {

Result<std::optional<std::vector<std::string>>> WorkspaceService::search_workspace_notes(const std::string& query,
                                                                                         std::uint64_t ticket) {
  const auto root = HM_TRY(workspace_root());
  auto found = search_note_texts(root, query, search_tickets_, ticket);
  // The search listed every note and read them on threads of their own; all of that is gone.
  sys::release_free_heap_memory();
  return found;
}

}  // namespace hm
