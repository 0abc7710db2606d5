#include "workspace/transfer/restore.hpp"

#include <string_view>

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "platform/fs.hpp"
#include "workspace/files/board.hpp"
#include "workspace/files/daily_location.hpp"
#include "workspace/files/ink.hpp"
#include "workspace/files/notes.hpp"
#include "workspace/files/settings.hpp"
#include "workspace/reading/snapshot.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
constexpr const char* kRestoredNoteFailed = "Restored note failed read-back verification.";

}  // namespace

Status restore_workspace_data(const stdfs::path& root, const WorkspaceData& data, RestoreMode mode,
                              const OwnWriteRecorder& record) {
  auto daily_paths = HM_TRY(resolve_daily_paths(root, data));
  const stdfs::path board_path = board_file_path(root);

  if (!is_theme(data.settings.theme)) return fail(ErrorKind::invalid_input, "Backup theme is invalid.");
  HM_TRY(validate_board_tasks(data.tasks));

  // Refusals that would otherwise come after some notes were already restored.
  for (const auto& [date, text] : data.daily_notes) {
    // Written, such a text reads back as a note with a byte-order mark and without that
    // character: it can never pass the read-back.
    if (std::string_view(text).starts_with(utf8_bom)) return fail(ErrorKind::other, kRestoredNoteFailed);
    auto note = HM_TRY(read_daily_note_file(root, date));
    if (note.exists && note.encoding != note_encoding::utf8)
      return std::unexpected(encoding_conversion_required(note.encoding));
  }

  for (const auto& [date, text] : data.daily_notes) {
    const stdfs::path& path = daily_paths.at(date);
    const auto record_note = [&] { record(path, WrittenState::content(text)); };
    auto note = HM_TRY(read_daily_note_file(root, date));
    if (note.exists) {
      auto bytes = HM_TRY(sys::read_file(path));
      if (bytes != text) {
        // What the note held is kept before it is overwritten: a restore never destroys
        // the only copy of a note.
        HM_TRY(keep_replaced_content(root, path, bytes));
        HM_TRY(save_daily_note_file(root, date, text, content_revision(bytes), IfChanged::refuse, record_note));
      }
    } else {
      if (!text.empty()) {
        HM_TRY(retire_orphan_ink(root, workspace_relative_text(root, path), backup_replace_label));
      }
      HM_TRY(save_daily_note_file(root, date, text, std::nullopt, IfChanged::overwrite, record_note));
    }
    auto back = HM_TRY(read_daily_note_file(root, date));
    if (back.content != text) return fail(ErrorKind::other, kRestoredNoteFailed);
  }

  auto board_info = HM_TRY(sys::stat_if_present(board_path));
  auto current = read_board_tasks(root);
  // A Board that holds exactly these tasks already is left as it is, like a note that holds
  // its text: a repeated restore writes and keeps nothing.
  if (!board_info || !current || !same_tasks(*current, data.tasks)) {
    // A Board that cannot be read is replaced all the same, but what it held is kept.
    if (board_info && (!current || !current->empty())) {
      auto bytes = HM_TRY(sys::read_file(board_path));
      HM_TRY(keep_replaced_content(root, board_path, bytes));
    }
    HM_TRY(write_board_tasks(root, data.tasks, board_write_recorder(board_path, record)));
  }

  HM_TRY(update_workspace_settings(root, data.workspace.name, data.settings.theme));

  if (mode == RestoreMode::merge) return {};
  auto on_disk = HM_TRY(build_workspace_data(root));
  for (const auto& [date, text] : on_disk.daily_notes) {
    if (data.daily_notes.contains(date)) continue;
    auto path = HM_TRY(resolve_daily_note_path(root, date));
    auto info = HM_TRY(sys::stat_if_present(path));
    if (!info) continue;
    // Not recorded as our own write: the page hears of the removal as of any other.
    HM_TRY(move_note_to_recovery(root, workspace_relative_text(root, path), path, backup_replace_label));
  }
  return {};
}

}  // namespace hm
