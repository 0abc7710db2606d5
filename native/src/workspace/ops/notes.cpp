#include <functional>
#include <string>
#include <vector>

#include "filestore/paths.hpp"
#include "filestore/rename.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"
#include "workspace/app_handle.hpp"
#include "workspace/files/ink.hpp"
#include "workspace/files/notes.hpp"
#include "workspace/ops/drawings_follow.hpp"
#include "workspace/ops/service.hpp"

namespace hm {

namespace stdfs = std::filesystem;

namespace {

constexpr const char* kNoteNameTaken = "A note with this name already exists.";

// A name in the target's folder that only an ASCII letter-case difference separates from the
// target's name, and that is not the source itself: another note would end up hidden behind
// the renamed one wherever names ignore case.
bool has_conflicting_entry(const stdfs::path& source, const stdfs::path& target) {
  const std::string name = target.filename().native();
  auto entries = sys::read_directory(target.parent_path());
  if (!entries) return false;
  for (const auto& entry : *entries) {
    if (!equals_ignoring_ascii_case(entry.name, name)) continue;
    if (!same_existing_entry(target.parent_path() / entry.name, source)) return true;
  }
  return false;
}

}  // namespace

Result<NoteFile> WorkspaceService::read_workspace_file(const std::string& relative_path) {
  auto root = HM_TRY(workspace_root());
  return read_note_file(root, relative_path);
}

Result<SaveResult> WorkspaceService::save_workspace_file(const std::string& relative_path,
                                                         const std::string& content,
                                                         const std::optional<std::string>& expected_revision,
                                                         IfChanged if_changed) {
  auto root = HM_TRY(workspace_root());
  auto note = HM_TRY(resolve_note_path(root, relative_path));
  return save_note_as_own_write(root, note, NoteKind::note, content, expected_revision, if_changed);
}

Result<std::string> WorkspaceService::save_workspace_file_copy(const std::string& relative_path,
                                                               const std::string& content) {
  auto root = HM_TRY(workspace_root());
  auto note = HM_TRY(resolve_note_path(root, relative_path));
  // Not recorded as our own write: the watcher reports the copy to the page as a new file.
  auto copy = HM_TRY(save_note_copy(root, note, content));
  return workspace_relative_text(root, copy);
}

Result<SaveResult> WorkspaceService::save_note_as_own_write(const stdfs::path& root, const stdfs::path& path,
                                                            NoteKind kind, const std::string& content,
                                                            const std::optional<std::string>& expected_revision,
                                                            IfChanged if_changed) {
  OwnWrite own(*this, path, WrittenState::content(content));
  return own.settle(
      save_resolved_note_file(root, path, kind, content, expected_revision, if_changed, std::ref(own)));
}

Result<std::string> WorkspaceService::rename_workspace_file(const std::string& from, const std::string& to) {
  auto root = HM_TRY(workspace_root());
  auto source = HM_TRY(resolve_note_path(root, from));
  auto target = HM_TRY(resolve_note_path(root, to));
  auto source_info = sys::stat_path(source);
  if (!source_info || !source_info->is_regular()) return fail(ErrorKind::not_found, "The source note does not exist.");
  // A rename moves the file itself: the new name then holds this very file, the old one nothing.
  OwnRename own(*this, source, target, *source_info);
  UnfollowedMove move{MovedKind::note, source, target, *source_info, workspace_relative_text(root, target), {}, {}, {}};
  // The drawing goes along; when it cannot, the note comes back, so neither is left alone.
  const auto drawing_follows = [&]() -> Status {
    auto moved = move_note_ink(root, from, to);
    if (moved) return {};
    move.left_drawings = HM_TRY(note_ink_path(root, from));
    return std::unexpected(drawings_did_not_follow(*this, root, move, moved.error()));
  };

  // Two existing names are one location only when they are one file (device and inode), so a
  // different note whose name differs only in letter case falls to the conflict test below.
  if (same_existing_entry(source, target)) {
    if (!is_case_only_rename(source, target)) return workspace_relative_text(root, source);
    HM_TRY(name_taken_as(kNoteNameTaken, own.settle(rename_via_temp(source, target, std::ref(own)))));
    move.put_back = [&] { return rename_via_temp(target, source); };
    HM_TRY(drawing_follows());
    return workspace_relative_text(root, target);
  }

  auto target_exists = sys::stat_if_present(target);
  const bool exists = !target_exists || target_exists->has_value();
  if (exists || has_conflicting_entry(source, target)) return fail(ErrorKind::already_exists, kNoteNameTaken);
  // A drawing under the new name belongs to a note that is gone: the renamed note must not
  // show it, nor lose its own drawing to it.
  HM_TRY(retire_orphan_ink(root, to, orphaned_ink_label));

  move.made_folders = missing_folders(target.parent_path());
  HM_TRY(sys::create_directories(target.parent_path()));
  own();
  // Something that appeared at the target after the test is kept, never replaced.
  HM_TRY(name_taken_as(kNoteNameTaken, own.settle(sys::rename_noreplace(source, target))));
  move.put_back = [&] { return sys::rename_noreplace(target, source); };
  HM_TRY(drawing_follows());
  return workspace_relative_text(root, target);
}

Result<std::string> WorkspaceService::delete_workspace_file(const std::string& relative_path) {
  auto root = HM_TRY(workspace_root());
  auto note = HM_TRY(resolve_note_path(root, relative_path));
  auto info = sys::stat_path(note);
  if (!info || !info->is_regular()) return fail(ErrorKind::not_found, "The note does not exist.");

  OwnWrite own(*this, note, WrittenState::absent());
  own();
  // The drawing goes with it; if it cannot, the note is deleted all the same.
  auto recovered = HM_TRY(own.settle(move_note_to_recovery(root, relative_path, note, "deleted")));
  return workspace_relative_text(root, recovered);
}

}  // namespace hm
