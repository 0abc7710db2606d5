#include "workspace/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "json/utf8.hpp"
#include "platform/beneath.hpp"
#include "platform/fs.hpp"

namespace hm {

namespace {

struct Folder {
  std::string relative;   // "/"-separated, as the walk reached it ("" for the root)
  std::string canonical;  // where it really is, links resolved
  bool names_valid;       // every component of `relative` passes the relative-path rules
};

bool inside_root(std::string_view canonical, std::string_view root) {
  if (!canonical.starts_with(root)) return false;
  if (canonical.size() == root.size()) return true;
  return root.ends_with('/') || canonical[root.size()] == '/';
}

// A name the page can send back: "\" would split it, and bytes that are not UTF-8 have no
// exact text. Such entries are left out rather than shown under a name that names nothing.
bool is_addressable_name(std::string_view name) {
  return name.find('\\') == std::string_view::npos && is_valid_utf8(name);
}

// The extension after the last "." of a name, ASCII letters lower-cased; "" when the name
// has none or its only "." comes first.
std::string lowered_extension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool is_note_name(std::string_view name) {
  std::string ext = lowered_extension(name);
  return ext == "md" || ext == "markdown" || ext == "txt";
}

// Whether one entry name passes the relative-path rules. Only a name with a ":" (a drive
// prefix) or whose stem has the length of a reserved device name (CON, COM1, CLOCK$, ...) can
// fail them, so the full parse is kept for those few.
bool name_passes_path_rules(std::string_view name) {
  if (name.find(':') == std::string_view::npos) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
    if (stem.size() != 3 && stem.size() != 4 && stem.size() != 6) return true;
  }
  return validate_relative_path(name).has_value();
}

struct WalkOptions {
  bool hidden_files = false;            // report files whose names begin with "."
  bool only_addressable = true;         // leave out names with "\" or bytes that are not UTF-8
  bool unreadable_root_is_error = true;
  bool hidden_folders_as_entries = false;  // report hidden folders like files, never entering them
};

// Depth-first over `start` and the visible folders below it. `on_folder(relative)` is called
// for each folder found (before it is walked); `on_file(folder, dfd, name, relative)` for each
// entry that is not a folder (links to files included), with `dfd` open on its folder.
template <class OnFolder, class OnFile>
Status walk(const std::filesystem::path& root, const std::filesystem::path& start, VisitedFolders& visited,
            const WalkOptions& options, OnFolder&& on_folder, OnFile&& on_file) {
  const std::string& root_text = root.native();
  auto start_canonical = HM_TRY(sys::canonicalize(start));
  if (!inside_root(start_canonical.native(), root_text)) return {};

  std::string start_relative;
  if (start.lexically_normal() != root.lexically_normal()) start_relative = workspace_relative_text(root, start);
  std::vector<Folder> stack;
  stack.push_back(Folder{std::move(start_relative), start_canonical.native(), false});
  stack.back().names_valid = validate_relative_path(stack.back().relative).has_value();

  while (!stack.empty()) {
    Folder folder = std::move(stack.back());
    stack.pop_back();

    auto opened = sys::open_file(folder.canonical, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (opened) {
      if (auto listing = sys::enter_directory_listing(folder.canonical); !listing) opened = std::unexpected(listing.error());
    }
    if (!opened) {
      if (options.unreadable_root_is_error && folder.canonical == root_text) {
        return std::unexpected(opened.error());  // pass-up: only for the root
      }
      continue;
    }
    struct stat self;
    if (::fstat(opened->fd(), &self) != 0 || !visited.insert(self.st_dev, self.st_ino)) continue;
    auto reader = sys::DirectoryReader::open(std::move(*opened));
    if (!reader) continue;
    const int dfd = reader->fd();

    // A folder that fails part-way is walked as far as it could be read.
    for (auto entry = reader->next(); entry && *entry; entry = reader->next()) {
      const std::string_view name = (*entry)->name;
      unsigned char type = (*entry)->type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(dfd, name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = IFTODT(st.st_mode);
      }
      const bool hidden = name.front() == '.';
      if (hidden && type == DT_DIR && options.hidden_folders_as_entries) {
        on_file(std::as_const(folder), dfd, name, sys::join_relative_name(folder.relative, name));
        continue;
      }
      if (hidden && (type == DT_DIR || type == DT_LNK || !options.hidden_files)) continue;
      if (options.only_addressable && !is_addressable_name(name)) continue;

      std::string relative = sys::join_relative_name(folder.relative, name);
      std::string canonical_child;
      bool is_folder = type == DT_DIR;
      bool is_regular = type == DT_REG;
      if (type == DT_LNK) {
        // Followed only while it stays inside the Workspace.
        auto target = sys::canonicalize(sys::join_absolute_name(folder.canonical, name));
        if (!target || !inside_root(target->native(), root_text)) continue;
        auto st = sys::stat_beneath(*target, sys::LastLink::follow);
        if (!st) continue;
        is_folder = S_ISDIR(st->st_mode);
        is_regular = S_ISREG(st->st_mode);
        if (is_folder) canonical_child = target->native();
      } else if (is_folder) {
        canonical_child = sys::join_absolute_name(folder.canonical, name);
      }
      // Pipes, sockets and devices are never notes, nor anything the sweeps may move.
      if (!is_folder && !is_regular) continue;

      if (is_folder) {
        const bool names_valid = folder.names_valid && name_passes_path_rules(name);
        on_folder(std::as_const(relative));
        stack.push_back(Folder{std::move(relative), std::move(canonical_child), names_valid});
      } else {
        on_file(std::as_const(folder), dfd, name, std::move(relative));
      }
    }
  }
  return {};
}

bool listable_note(const Folder& folder, std::string_view name) {
  return is_note_name(name) && folder.names_valid && name_passes_path_rules(name);
}

std::optional<TimeMs> modified_ms(const struct timespec& mtime) { return time_to_unix_ms(mtime); }

}  // namespace

Status collect_note_paths(const std::filesystem::path& root, const std::filesystem::path& folder,
                          std::vector<std::string>& out, VisitedFolders& visited) {
  return walk(
      root, folder, visited, WalkOptions{}, [](const std::string&) {},
      [&](const Folder& parent, int, std::string_view name, std::string&& relative) {
        if (listable_note(parent, name)) out.push_back(std::move(relative));
      });
}

Result<std::vector<std::string>> list_note_paths(const std::filesystem::path& root) {
  std::vector<std::string> out;
  VisitedFolders visited;
  HM_TRY(collect_note_paths(root, root, out, visited));
  std::sort(out.begin(), out.end());
  return out;
}

Status collect_folder_paths(const std::filesystem::path& root, const std::filesystem::path& folder,
                            std::vector<std::string>& out, VisitedFolders& visited) {
  return walk(
      root, folder, visited, WalkOptions{}, [&](const std::string& relative) { out.push_back(relative); },
      [](const Folder&, int, std::string_view, std::string&&) {});
}

Result<std::vector<std::string>> list_folder_paths(const std::filesystem::path& root) {
  std::vector<std::string> out;
  VisitedFolders visited;
  HM_TRY(collect_folder_paths(root, root, out, visited));
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<FileEntry> file_entry_for_path(const std::filesystem::path& root, std::string_view relative) {
  std::string path = sys::join_absolute_name(root.native(), relative);
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(root.native().size()), path.end(), '\\', '/');
  auto info = sys::stat_path(path);
  if (!info) return std::nullopt;
  FileEntry entry;
  entry.relative_path = std::string(relative);
  std::string_view name(path);
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (is_valid_utf8(name)) {
    entry.name = std::string(name);
    entry.extension = lowered_extension(name);
  }
  entry.size = info->size;
  entry.modified_at_ms = time_to_unix_ms(info->mtime);
  return entry;
}

Result<std::vector<FileEntry>> list_file_entries(const std::filesystem::path& root) {
  // Each entry is made once, where its metadata is read: building a second, sorted set of
  // entries from a first one costs a listing of ten thousand notes a fifth of its time, mostly
  // in touching the fresh memory of both.
  std::vector<FileEntry> out;
  VisitedFolders visited;
  HM_TRY(walk(
      root, root, visited, WalkOptions{}, [](const std::string&) {},
      [&](const Folder& parent, int dfd, std::string_view name, std::string&& relative) {
        if (!listable_note(parent, name)) return;
        struct stat info;
        if (::fstatat(dfd, name.data(), &info, 0) != 0 || !S_ISREG(info.st_mode)) return;
        FileEntry& entry = out.emplace_back();
        entry.relative_path = std::move(relative);
        entry.name = std::string(name);
        entry.extension = lowered_extension(name);
        entry.size = static_cast<std::uint64_t>(info.st_size);
        entry.modified_at_ms = modified_ms(info.st_mtim);
      }));
  std::sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) { return a.relative_path < b.relative_path; });
  return out;
}

Status collect_files_for_sweep(const std::filesystem::path& root, const std::filesystem::path& folder,
                               const std::function<void(const std::filesystem::path&, std::string_view)>& on_file) {
  VisitedFolders visited;
  WalkOptions options;
  options.hidden_files = true;
  options.only_addressable = false;
  options.unreadable_root_is_error = false;
  options.hidden_folders_as_entries = true;
  return walk(
      root, folder, visited, options, [](const std::string&) {},
      [&](const Folder& parent, int, std::string_view name, std::string&&) {
        on_file(std::filesystem::path(sys::join_absolute_name(parent.canonical, name)), name);
      });
}

}  // namespace hm
