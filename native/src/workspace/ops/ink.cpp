/*
 * Reads and saves a note's drawing at the path note_ink_path gives for it. Both calls first
 * resolve the note's own path, so a note name the note commands would refuse is refused here too.
 * The save then writes or removes the drawing against the revision the page last saw.
 */
#include <string>

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "filestore/writers.hpp"
#include "json/utf8.hpp"
#include "platform/fs.hpp"
#include "workspace/files/ink.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {

// Drawings are not recorded as own writes: they live in the hidden folder, whose changes the
// watcher never reports.

Result<std::optional<std::string>> WorkspaceService::read_note_ink(const std::string& relative_path) {
  auto root = HM_TRY(workspace_root());
  HM_TRY(resolve_note_path(root, relative_path));
  auto ink = HM_TRY(note_ink_path(root, relative_path));
  const auto info = HM_TRY(sys::stat_if_present(ink));
  if (!info) return std::optional<std::string>{};
  // The size is checked only for a regular file, before any reading; anything else goes straight
  // on to the read below.
  if (info->is_regular() && info->size > max_note_ink_bytes) {
    return fail(ErrorKind::invalid_data, ink_too_large_message(info->size));
  }
  auto text = sys::read_file(ink);
  if (!text) {
    // A drawing that vanished between the stat and the read counts as no drawing, just like one
    // that was never there.
    if (sys::is_absent(text.error())) return std::optional<std::string>{};
    return std::unexpected(std::move(text.error()));  // pass-up: after absence
  }
  if (!is_valid_utf8(*text)) return fail(ErrorKind::invalid_data, "stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(*text));
}

Result<SaveResult> WorkspaceService::save_note_ink(const std::string& relative_path,
                                                   const std::optional<std::string>& content,
                                                   const std::optional<std::string>& expected_revision) {
  auto root = HM_TRY(workspace_root());
  // The note's name as the commands judge it: a drawing is never the first of a new name.
  HM_TRY(resolve_note_path(root, relative_path));
  auto ink = HM_TRY(note_ink_path(root, relative_path));
  // Checked before any write or removal, so a drawing that is too large leaves the one on disk
  // untouched.
  if (content && content->size() > max_note_ink_bytes)
    return fail(ErrorKind::invalid_input, ink_save_too_large_message(content->size()));
  SaveResult result;
  result.relative_path = workspace_relative_text(root, ink);
  std::optional<std::filesystem::path> kept;
  if (content) {
    kept = HM_TRY(write_note_ink(root, ink, *content, expected_revision));
    result.revision = content_revision(*content);
  } else {
    kept = HM_TRY(remove_note_ink(root, ink, expected_revision));
  }
  // Set only when the writer or remover kept another version in the recovery folder first.
  if (kept) result.recovery_path = workspace_relative_text(root, *kept);
  return result;
}

}  // namespace hm
