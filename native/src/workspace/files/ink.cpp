#include "workspace/files/ink.hpp"

#include <optional>
#include <cstdio>
#include <string>

#include "filestore/paths.hpp"
#include "filestore/rename.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"

namespace hm {

namespace stdfs = std::filesystem;

namespace {

stdfs::path ink_folder(const stdfs::path& root) { return hidden_app_folder(root) / "ink"; }

// Appends the components of a relative text ("/" and "\" both separate), as the note path
// rules read it, so that "a/./b.md" and "a\b.md" name the same drawing as "a/b.md".
stdfs::path join_components(stdfs::path base, std::string_view relative, std::string_view last_suffix = {}) {
  const auto components = windows_components(relative);
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string piece(components[i].text);
    if (i + 1 == components.size()) piece += last_suffix;
    base /= piece;
  }
  return base;
}

// Renames one ink entry, through a temporary name when only the letter case changes.
Status move_ink_entry(const stdfs::path& from, const stdfs::path& to) {
  HM_TRY(sys::create_directories(to.parent_path()));
  if (same_existing_entry(from, to)) {
    if (!is_case_only_rename(from, to)) return {};
    return rename_via_temp(from, to);
  }
  return sys::rename_noreplace(from, to);
}

}  // namespace

std::string ink_too_large_message(std::uint64_t size) {
  constexpr double mb = 1024.0 * 1024.0;
  char text[160];
  std::snprintf(text, sizeof text, "This note's drawing file is %.1f MB, larger than the %.0f MB a drawing may be.",
                static_cast<double>(size) / mb, static_cast<double>(max_note_ink_bytes) / mb);
  return std::string(ink_too_large_code) + text;
}

Result<stdfs::path> note_ink_path(const stdfs::path& root, std::string_view relative) {
  HM_TRY(resolve_note_path(root, relative));
  return join_components(ink_folder(root), relative, ".ink.json");
}

Status move_note_ink(const stdfs::path& root, std::string_view from, std::string_view to) {
  auto old_path = HM_TRY(note_ink_path(root, from));
  // A link in the drawing's place is left alone, like a folder there.
  auto info = HM_TRY(sys::lstat_if_present(old_path));
  if (!info || !info->is_regular()) return {};
  auto new_path = HM_TRY(note_ink_path(root, to));
  return move_ink_entry(old_path, new_path);
}

namespace {

// The drawing of `relative` when one is there as a plain file (a link or folder in its place is
// left alone).
Result<std::optional<stdfs::path>> present_ink(const stdfs::path& root, std::string_view relative) {
  auto ink = HM_TRY(note_ink_path(root, relative));
  auto info = HM_TRY(sys::lstat_if_present(ink));
  if (!info || !info->is_regular()) return std::nullopt;
  return std::optional<stdfs::path>(std::move(ink));
}

}  // namespace

Result<stdfs::path> move_note_to_recovery(const stdfs::path& root, std::string_view relative, const stdfs::path& note,
                                          std::string_view label) {
  const std::string suffix = unique_suffix();
  auto moved = HM_TRY(move_to_recovery(root, note, label, suffix));
  if (auto ink = present_ink(root, relative); ink && *ink) (void)move_to_recovery(root, **ink, label, suffix);
  return moved;
}

Status retire_orphan_ink(const stdfs::path& root, std::string_view relative, std::string_view label) {
  auto note = HM_TRY(resolve_note_path(root, relative));
  auto note_info = HM_TRY(sys::stat_if_present(note));
  if (note_info) return {};
  auto ink = HM_TRY(present_ink(root, relative));
  if (!ink) return {};
  HM_TRY(move_to_recovery(root, *ink, label));
  return {};
}

Status move_ink_folder(const stdfs::path& root, std::string_view old_relative, std::string_view new_relative) {
  const stdfs::path ink = ink_folder(root);
  const stdfs::path old_path = join_components(ink, old_relative);
  auto info = HM_TRY(sys::stat_if_present(old_path));
  if (!info || !info->is_directory()) return {};
  return move_ink_entry(old_path, join_components(ink, new_relative));
}

}  // namespace hm
