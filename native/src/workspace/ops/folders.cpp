#include <string>
#include <vector>

#include "filestore/paths.hpp"
#include "filestore/rename.hpp"
#include "platform/fs.hpp"
#include "workspace/files/ink.hpp"
#include "workspace/ops/drawings_follow.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/reading/listing.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {

namespace stdfs = std::filesystem;

namespace {

constexpr const char* kFolderNameTaken = "A file or folder with this name already exists.";
constexpr const char* kNoSuchFolder = "The folder does not exist.";

// A Workspace folder named by the page. The root itself is never a source or target here.
Result<stdfs::path> resolve_folder_path(const stdfs::path& root, std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.empty()) return fail(ErrorKind::invalid_input, "Choose a folder inside the Workspace.");
  HM_TRY(validate_workspace_relative_path(root, text));
  if (has_hidden_component(text))
    return fail(ErrorKind::permission_denied,
                "Hidden and internal folders (such as .harrowmere or .git) cannot be changed here.");
  stdfs::path joined = root;
  for (const auto& component : windows_components(text)) joined /= std::string(component.text);
  HM_TRY(ensure_inside_workspace(root, joined));
  return joined;
}

std::vector<std::string> split_slash(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool begins_with_components(const std::vector<std::string>& path, const std::vector<std::string>& base) {
  if (path.size() < base.size()) return false;
  for (std::size_t i = 0; i < base.size(); ++i)
    if (path[i] != base[i]) return false;
  return true;
}

// The new place lies inside the old folder: by its names, or because a folder on the way to
// it already is the old folder (a case variant where names ignore case, or a link to it).
bool moves_into_itself(const stdfs::path& root, const stdfs::path& source, const stdfs::path& target,
                       const std::string& old_relative, const std::string& new_relative) {
  if (begins_with_components(split_slash(new_relative), split_slash(old_relative))) return true;
  for (stdfs::path above = target.parent_path(); path_starts_with(above, root) && above != root;
       above = above.parent_path())
    if (same_existing_entry(above, source)) return true;
  return false;
}

}  // namespace

Result<std::string> WorkspaceService::create_workspace_folder(const std::string& relative_path) {
  auto root = HM_TRY(workspace_root());
  auto folder = HM_TRY(resolve_folder_path(root, relative_path));
  auto exists = HM_TRY(path_exists(folder));
  if (exists || has_case_variant_sibling(folder)) return fail(ErrorKind::already_exists, kFolderNameTaken);
  HM_TRY(sys::create_directories(folder));
  // Not recorded as our own write: the watcher reports the new folder to the page.
  return workspace_relative_text(root, folder);
}

Result<std::string> WorkspaceService::move_workspace_folder(const std::string& from, const std::string& to) {
  auto root = HM_TRY(workspace_root());
  auto source = HM_TRY(resolve_folder_path(root, from));
  auto target = HM_TRY(resolve_folder_path(root, to));

  auto own = sys::lstat_path(source);
  if (!own) return fail(ErrorKind::not_found, kNoSuchFolder);
  if (own->is_symlink())
    return fail(ErrorKind::permission_denied,
                "This folder is a link to another location; move it in Finder or Explorer instead.");
  if (!own->is_directory()) return fail(ErrorKind::not_found, kNoSuchFolder);
  // A move takes the folder itself: the new name then holds this very folder, the old one nothing.
  OwnRename own_move(*this, source, target, *own);

  const std::string old_relative = workspace_relative_text(root, source);
  const std::string new_relative = workspace_relative_text(root, target);
  UnfollowedMove move{MovedKind::folder, source, target, *own, new_relative, ink_folder_of(root, old_relative), {}, {}};
  // The notes' drawings go along; when they cannot, the folder comes back, so no drawing is
  // left under the old name for the notes of a later folder there.
  const auto drawings_follow = [&]() -> Status {
    auto moved = move_ink_folder(root, old_relative, new_relative);
    if (moved) return {};
    return std::unexpected(drawings_did_not_follow(*this, root, move, moved.error()));
  };

  if (same_existing_entry(source, target)) {
    if (is_case_only_rename(source, target)) {
      HM_TRY(name_taken_as(kFolderNameTaken, own_move.settle(rename_via_temp(source, target, std::ref(own_move)))));
      move.put_back = [&] { return rename_via_temp(target, source); };
      HM_TRY(drawings_follow());
    }
    return new_relative;
  }
  // Names that differ only in letter case but are two existing folders: an ordinary move onto
  // an existing name, never a case-only rename of one into the other.
  if (lowercase_text(path_text(source)) == lowercase_text(path_text(target))) {
    auto other = sys::stat_if_present(target);
    if (!other || other->has_value()) return fail(ErrorKind::already_exists, kFolderNameTaken);
  }

  if (moves_into_itself(root, source, target, old_relative, new_relative))
    return fail(ErrorKind::invalid_input, "A folder cannot be moved into itself.");
  auto exists = sys::stat_if_present(target);
  if (!exists || exists->has_value() || has_case_variant_sibling(target, source))
    return fail(ErrorKind::already_exists, kFolderNameTaken);
  // Drawings under the new name belong to notes that are gone: the moved notes must not show
  // them, nor lose their own drawings to them.
  HM_TRY(retire_orphan_ink_folder(root, new_relative, orphaned_ink_label));

  move.made_folders = missing_folders(target.parent_path());
  HM_TRY(sys::create_directories(target.parent_path()));
  own_move();
  HM_TRY(name_taken_as(kFolderNameTaken, own_move.settle(sys::rename_noreplace(source, target))));
  move.put_back = [&] { return sys::rename_noreplace(target, source); };
  HM_TRY(drawings_follow());
  return new_relative;
}

Result<std::vector<FileEntry>> WorkspaceService::list_workspace_files() {
  auto root = HM_TRY(workspace_root());
  // A listing after the one prepared at start would give it as it was before this one.
  (void)take_prepared_listing();
  return list_file_entries(root);
}

Result<std::string> WorkspaceService::list_workspace_files_json() {
  auto root = HM_TRY(workspace_root());
  if (auto prepared = take_prepared_listing()) {
    if (auto json = prepared->take(root)) return std::move(*json);
  }
  return to_json(HM_TRY(list_file_entries(root)));
}

Result<std::vector<std::string>> WorkspaceService::list_workspace_directories() {
  auto root = HM_TRY(workspace_root());
  return list_folder_paths(root);
}

}  // namespace hm
