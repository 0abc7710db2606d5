#include "workspace/files/ink.hpp"

#include <optional>
#include <string>

#include "filestore/paths.hpp"
#include "filestore/rename.hpp"
#include "filestore/revision.hpp"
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

std::string megabytes_above(std::uint64_t size, std::uint64_t limit) {
  constexpr unsigned __int128 mb = 1024 * 1024;
  unsigned __int128 scale = 10;
  for (int decimals = 1;; ++decimals, scale *= 10) {
    // Rounded half up in whole numbers, so no float decides whether two sizes read alike.
    const unsigned __int128 shown = (static_cast<unsigned __int128>(size) * scale * 2 + mb) / (mb * 2);
    // One byte is under a millionth of a MB: seven decimals always tell it from the limit.
    if (shown * mb != static_cast<unsigned __int128>(limit) * scale || decimals == 7) {
      std::string digits = std::to_string(static_cast<std::uint64_t>(shown / scale));
      std::string fraction = std::to_string(static_cast<std::uint64_t>(shown % scale));
      fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
      return digits + "." + fraction;
    }
  }
}

namespace {

std::string limit_megabytes() { return std::to_string(max_note_ink_bytes / (1024 * 1024)); }

}  // namespace

std::string ink_too_large_message(std::uint64_t size) {
  return std::string(ink_too_large_code) + "This note's drawing file is " + megabytes_above(size, max_note_ink_bytes) +
         " MB, larger than the " + limit_megabytes() + " MB a drawing may be.";
}

std::string ink_save_too_large_message(std::uint64_t size) {
  return std::string(ink_too_large_code) + "This drawing is " + megabytes_above(size, max_note_ink_bytes) +
         " MB, larger than the " + limit_megabytes() + " MB a drawing may be. It was not saved.";
}

Result<stdfs::path> note_ink_path(const stdfs::path& root, std::string_view relative) {
  HM_TRY(resolve_note_path(root, relative, ReservedNames::allowed));
  return join_components(ink_folder(root), relative, ".ink.json");
}

Result<std::optional<stdfs::path>> write_note_ink(const stdfs::path& root, const stdfs::path& ink,
                                                  std::string_view content, const std::optional<std::string>& expected) {
  std::optional<stdfs::path> kept;
  VerifiedWriteOptions options;
  // What the swap displaces is compared, so a version written in between is kept as well.
  options.checked_revision = expected.value_or(std::string());
  options.kept_prior = &kept;
  HM_TRY(write_file_verified(root, ink, content, options));
  return kept;
}

Result<std::optional<stdfs::path>> remove_note_ink(const stdfs::path& root, const stdfs::path& ink,
                                                   const std::optional<std::string>& expected) {
  auto info = HM_TRY(sys::lstat_if_present(ink));
  if (!info) return std::nullopt;
  if (!info->is_regular()) {
    HM_TRY(sys::remove_file(ink));
    return std::nullopt;
  }
  // Moved aside first and looked at there: the version judged is exactly the one taken away.
  const stdfs::path recovery = recovery_folder(root);
  HM_TRY(sys::create_directories(recovery));
  const stdfs::path aside = recovery / previous_version_name(ink.filename().native());
  if (auto moved = sys::rename_noreplace(ink, aside); !moved) {
    if (sys::is_absent(moved.error())) return std::nullopt;
    return std::unexpected(moved.error());  // pass-up: after absence
  }
  auto bytes = sys::read_file(aside);
  if (bytes && expected && !revision_differs(*bytes, *expected)) {
    (void)sys::remove_file(aside);
    return std::nullopt;
  }
  (void)sys::flush_directory(recovery);
  return std::optional<stdfs::path>(aside);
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
  auto note = HM_TRY(resolve_note_path(root, relative, ReservedNames::allowed));
  auto note_info = HM_TRY(sys::stat_if_present(note));
  if (note_info) return {};
  auto ink = HM_TRY(present_ink(root, relative));
  if (!ink) return {};
  HM_TRY(move_to_recovery(root, *ink, label));
  return {};
}

stdfs::path ink_folder_of(const stdfs::path& root, std::string_view relative) {
  return join_components(ink_folder(root), relative);
}

Status retire_orphan_ink_folder(const stdfs::path& root, std::string_view relative, std::string_view label) {
  auto folder = HM_TRY(sys::lstat_if_present(root / std::string(relative)));
  if (folder) return {};
  const stdfs::path ink = ink_folder_of(root, relative);
  auto info = HM_TRY(sys::lstat_if_present(ink));
  if (!info) return {};
  HM_TRY(move_to_recovery(root, ink, label));
  return {};
}

Status move_ink_folder(const stdfs::path& root, std::string_view old_relative, std::string_view new_relative) {
  const stdfs::path old_path = ink_folder_of(root, old_relative);
  auto info = HM_TRY(sys::stat_if_present(old_path));
  if (!info || !info->is_directory()) return {};
  return move_ink_entry(old_path, ink_folder_of(root, new_relative));
}

}  // namespace hm
