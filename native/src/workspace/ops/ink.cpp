#include <string>

#include "json/utf8.hpp"
#include "filestore/paths.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"
#include "workspace/app_handle.hpp"
#include "workspace/files/ink.hpp"
#include "workspace/ops/service.hpp"

namespace hm {

// Drawings are not recorded as own writes: they live in the hidden folder, whose changes the
// watcher never reports.

Result<std::optional<std::string>> WorkspaceService::read_note_ink(const std::string& relative_path) {
  auto root = HM_TRY(workspace_root());
  HM_TRY(resolve_note_path(root, relative_path));
  auto ink = HM_TRY(note_ink_path(root, relative_path));
  const auto info = HM_TRY(sys::stat_if_present(ink));
  if (!info) return std::optional<std::string>{};
  if (info->is_regular() && info->size > max_note_ink_bytes) {
    return fail(ErrorKind::invalid_data, ink_too_large_message(info->size));
  }
  auto text = sys::read_file(ink);
  if (!text) {
    if (sys::is_absent(text.error())) return std::optional<std::string>{};
    return std::unexpected(std::move(text.error()));  // pass-up: after absence
  }
  if (!is_valid_utf8(*text)) return fail(ErrorKind::invalid_data, "stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(*text));
}

Status WorkspaceService::save_note_ink(const std::string& relative_path, const std::optional<std::string>& content) {
  auto root = HM_TRY(workspace_root());
  // The note's name as the commands judge it: a drawing is never the first of a new name.
  HM_TRY(resolve_note_path(root, relative_path));
  auto ink = HM_TRY(note_ink_path(root, relative_path));
  if (!content) {
    auto removed = sys::remove_file(ink);
    if (!removed && !sys::is_absent(removed.error())) return removed;
    return {};
  }
  if (content->size() > max_note_ink_bytes)
    return fail(ErrorKind::invalid_input, ink_save_too_large_message(content->size()));
  HM_TRY(sys::create_directories(ink.parent_path()));
  return write_file_atomic(ink, *content);
}

}  // namespace hm
