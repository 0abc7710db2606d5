#include "workspace/transfer/unsaved.hpp"

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "filestore/writers.hpp"
#include "platform/beneath.hpp"
#include "platform/fs.hpp"
#include "platform/known_folders.hpp"
#include "workspace/lifecycle/app_identity.hpp"

namespace hm {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view untitled_name = "Untitled.md";
constexpr std::string_view fallback_name = "recovered-file";

std::string last_component(const std::optional<std::string>& name) {
  if (!name) return std::string(untitled_name);
  const auto cut = name->find_last_of("/\\");
  std::string file = cut == std::string::npos ? *name : name->substr(cut + 1);
  // The text must be kept whatever the name holds: a name that cannot be one falls back.
  if (file.empty() || file == "." || file == ".." || file.find('\0') != std::string::npos) return std::string(fallback_name);
  return file;
}

// Removes the copy unless someone changed it since it was kept.
Status remove_if_unchanged(const stdfs::path& file, const std::string& revision) {
  auto bytes = sys::read_file(file);
  if (!bytes) {
    if (sys::is_absent(bytes.error())) return {};
    return std::unexpected(bytes.error());  // pass-up: after absence
  }
  if (content_revision(*bytes) != revision) return {};
  return sys::remove_file(file);
}

Result<stdfs::path> keep_in_workspace(const stdfs::path& root, const stdfs::path& target, std::string_view content,
                                      const std::optional<std::string>& replaced) {
  VerifiedWriteOptions options;
  // The copy it replaces is our own; anything else found there is kept beside it.
  options.checked_revision = replaced.value_or(std::string());
  HM_TRY(write_file_verified(root, target, content, options));
  return target;
}

Result<stdfs::path> keep_in_data_folder(const stdfs::path& target, std::string_view content) {
  HM_TRY(write_file_atomic(target, content));
  auto back = sys::read_file(target);
  if (!read_back_matches(back, content))
    return fail(ErrorKind::other, "The copy at " + path_text(target) + " did not read back as written.");
  return target;
}

// Whether the copy is there and holds what was kept.
template <class File>
bool holds_revision(const File& file) {
  auto bytes = sys::read_file(file.path);
  return bytes && content_revision(*bytes) == file.revision;
}

std::string as_sentence(std::string text) {
  if (!text.ends_with('.')) text += '.';
  return text;
}

}  // namespace

std::string unsaved_copy_name(const std::optional<std::string>& name) {
  return bounded_file_name("", last_component(name), ".unsaved." + unique_suffix() + ".bak");
}

std::string replaced_copy_name(const std::optional<std::string>& name) {
  return previous_version_name(last_component(name));
}

Result<stdfs::path> data_recovery_folder() {
  auto data = HM_TRY(sys::app_data_folder(identity::identifier));
  return data / "recovery";
}

std::optional<UnsavedKeeper::Copy> UnsavedKeeper::held(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto found = copies_.find(key);
  if (found == copies_.end()) return std::nullopt;
  return found->second;
}

void UnsavedKeeper::hold(const std::string& key, Copy copy) {
  std::lock_guard lock(mutex_);
  copies_.insert_or_assign(key, std::move(copy));
}

std::vector<UnsavedKeeper::File> UnsavedKeeper::remove_unchanged(std::vector<File> files) {
  std::vector<File> left;
  for (auto& file : files)
    if (!remove_if_unchanged(file.path, file.revision)) left.push_back(std::move(file));
  return left;
}

Result<KeptText> UnsavedKeeper::keep(const Result<stdfs::path>& root, const std::string& key,
                                     const std::optional<std::string>& name, std::string_view content) {
  std::lock_guard work(work_mutex_);
  const auto before = held(key);
  // The same text where this keep would put it, and still there as kept: nothing to write.
  if (before && before->file.revision == content_revision(content) && holds_revision(before->file)) {
    if (root && before->workspace == *root) return KeptText{workspace_relative_text(*root, before->file.path), true};
    if (!root && !before->workspace) return KeptText{path_text(before->file.path), false};
  }
  return write(root, key, name, content, before);
}

void UnsavedKeeper::keep_again(const Result<stdfs::path>& root, AfterFailure after_failure,
                               const std::function<void(const KeptAgain&)>& tell) {
  std::lock_guard work(work_mutex_);
  std::vector<std::pair<std::string, Copy>> copies;
  {
    std::lock_guard lock(mutex_);
    copies.assign(copies_.begin(), copies_.end());
  }
  for (auto& [key, copy] : copies) {
    if (copy.unwritten && after_failure == AfterFailure::leave) continue;
    // A copy of a Workspace left behind (a switch under way) is no longer this keeper's to write.
    if (copy.workspace && root && *copy.workspace != *root) continue;
    if (holds_revision(copy.file)) continue;
    const std::string was =
        copy.workspace ? workspace_relative_text(*copy.workspace, copy.file.path) : path_text(copy.file.path);
    auto kept = write(root, key, copy.name, copy.content, copy);
    if (!kept) {
      std::lock_guard lock(mutex_);
      if (auto found = copies_.find(key); found != copies_.end()) found->second.unwritten = true;
    } else if (kept->path == was && kept->in_workspace == copy.workspace.has_value()) {
      continue;  // where the editor says it is
    }
    tell(KeptAgain{key, std::move(kept)});
  }
}

Result<KeptText> UnsavedKeeper::write(const Result<stdfs::path>& root, const std::string& key,
                                      const std::optional<std::string>& name, std::string_view content,
                                      const std::optional<Copy>& before) {
  const std::string revision = content_revision(content);
  // What the new copy leaves behind: earlier copies, and the one it replaces when that lies elsewhere.
  const auto settle = [&](const stdfs::path& kept, const std::optional<stdfs::path>& workspace) {
    std::vector<File> earlier = before ? before->earlier : std::vector<File>{};
    if (before && before->file.path != kept) earlier.push_back(before->file);
    hold(key, Copy{File{kept, revision}, workspace, remove_unchanged(std::move(earlier)), std::string(content), name});
  };

  std::string workspace_failure;
  if (root) {
    const bool same_place = before && before->workspace == *root;
    const stdfs::path target = same_place ? before->file.path : recovery_folder(*root) / unsaved_copy_name(name);
    auto kept =
        keep_in_workspace(*root, target, content, same_place ? std::optional(before->file.revision) : std::nullopt);
    if (kept) {
      settle(*kept, *root);
      return KeptText{workspace_relative_text(*root, *kept), true};
    }
    workspace_failure = kept.error().text;
  } else {
    workspace_failure = root.error().text;
  }

  const auto failed = [&](const Error& error, const std::string& where) {
    return fail(error.kind, "The text could not be kept in a recovery copy. The Workspace: " +
                                as_sentence(workspace_failure) + " " + where + ": " + as_sentence(error.text));
  };
  auto folder = data_recovery_folder();
  if (!folder) return failed(folder.error(), "The program's data folder");
  const bool in_data = before && !before->workspace;
  const stdfs::path target = in_data ? before->file.path : *folder / unsaved_copy_name(name);
  auto kept = keep_in_data_folder(target, content);
  if (!kept) return failed(kept.error(), path_text(*folder));
  settle(*kept, std::nullopt);
  return KeptText{path_text(*kept), false};
}

Status UnsavedKeeper::drop(const std::string& key) {
  std::lock_guard work(work_mutex_);
  std::optional<Copy> copy;
  {
    std::lock_guard lock(mutex_);
    auto found = copies_.find(key);
    if (found == copies_.end()) return {};
    copy = std::move(found->second);
    copies_.erase(found);
  }
  (void)remove_unchanged(std::move(copy->earlier));
  return remove_if_unchanged(copy->file.path, copy->file.revision);
}

void UnsavedKeeper::forget_all() {
  std::lock_guard work(work_mutex_);
  std::unordered_map<std::string, Copy> copies;
  {
    std::lock_guard lock(mutex_);
    copies.swap(copies_);
  }
  // The page names these copies as what the Workspace left behind keeps: each is looked at once
  // more, and one removed since is written again in its place, while that place is there.
  for (const auto& [key, copy] : copies) {
    // The Workspace left behind is no longer the active one, whose calls are kept beneath it.
    sys::ConfinedRoot confined;
    if (copy.workspace) confined = sys::ConfinedRoot(*copy.workspace);
    if (holds_revision(copy.file)) continue;
    const stdfs::path folder = copy.file.path.parent_path();
    if (copy.workspace) {
      auto root = sys::stat_if_present(*copy.workspace);
      if (!root || !*root || !(*root)->is_directory()) continue;
      (void)keep_in_workspace(*copy.workspace, copy.file.path, copy.content, copy.file.revision);
    } else if (auto there = sys::stat_if_present(folder.parent_path()); there && *there) {
      (void)keep_in_data_folder(copy.file.path, copy.content);
    }
  }
}

}  // namespace hm
