#include "workspace/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unordered_map>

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

bool is_note_extension(std::string_view lowered) { return lowered == "md" || lowered == "markdown" || lowered == "txt"; }

// Whether one entry name can be named by the page. Everything a walk finds exists, so a
// reserved device name (CON, NUL, ...) is a name like any other here; only a name with a ":"
// can be taken for a drive prefix, so the full parse is kept for those few.
bool name_passes_path_rules(std::string_view name) {
  if (name.find(':') == std::string_view::npos) return true;
  return validate_relative_path(name, ReservedNames::allowed).has_value();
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
  stack.back().names_valid = validate_relative_path(stack.back().relative, ReservedNames::allowed).has_value();

  while (!stack.empty()) {
    Folder folder = std::move(stack.back());
    stack.pop_back();

    const std::filesystem::path folder_path(folder.canonical);  // taken apart once, for both calls
    auto opened = sys::open_file(folder_path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (opened) {
      if (auto listing = sys::enter_directory_listing(folder_path); !listing) opened = std::unexpected(listing.error());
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

// `extension` is the name's lowered_extension.
bool listable_note(const Folder& folder, std::string_view name, std::string_view extension) {
  return is_note_extension(extension) && folder.names_valid && name_passes_path_rules(name);
}

std::optional<TimeMs> modified_ms(const struct timespec& mtime) { return time_to_unix_ms(mtime); }

// The folders of one walk as a tree, for putting its notes in byte order of their relative
// paths. All paths below one folder share its path and a "/", so they stand together in that
// order; the order is therefore found folder by folder, among each folder's notes and
// subfolders by name, where a subfolder's name counts with the "/" that follows it. That sorts
// a few dozen short names at a time instead of all paths at once, which share most of their
// bytes and made the sort a third of a listing's own work.
class FolderTree {
 public:
  FolderTree() {
    folders_.push_back(Node{});
    index_.emplace(std::string(), 0);
  }

  // A folder the walk found: `relative` is its parent's path, a "/" and its name.
  void add_folder(const std::string& relative) {
    const auto slash = relative.rfind('/');
    const std::string_view parent = slash == std::string::npos ? std::string_view() : std::string_view(relative).substr(0, slash);
    const std::uint32_t parent_index = find(parent);
    const auto index = static_cast<std::uint32_t>(folders_.size());
    folders_.push_back(Node{relative, relative.substr(slash == std::string::npos ? 0 : slash + 1), {}});
    index_.emplace(relative, index);
    folders_[parent_index].items.push_back(Item{head(folders_.back().name, true), index, true});
  }

  // The folder with this path ("" for the walk's start); the start when it is unknown.
  std::uint32_t find(std::string_view relative) const {
    auto it = index_.find(std::string(relative));
    return it == index_.end() ? 0 : it->second;
  }
  const std::string& path_of(std::size_t folder) const { return folders_[folder].path; }

  void add_file(std::size_t folder, std::uint32_t file, std::string_view name) {
    folders_[folder].items.push_back(Item{head(name, false), file, false});
    ++files_;
  }

  // The files in byte order of their paths, given each file's name.
  template <class NameOf>
  std::vector<std::uint32_t> byte_order(NameOf&& name_of) {
    std::vector<std::uint32_t> order;
    order.reserve(files_);
    const auto name = [&](const Item& item) -> std::string_view {
      return item.folder ? std::string_view(folders_[item.index].name) : name_of(item.index);
    };
    for (Node& node : folders_) {
      std::sort(node.items.begin(), node.items.end(), [&](const Item& a, const Item& b) {
        if (a.head != b.head) return a.head < b.head;
        return name_before(name(a), a.folder, name(b), b.folder);
      });
    }
    // Depth first without recursion: a folder's position in its items is kept on the stack.
    std::vector<std::pair<std::uint32_t, std::size_t>> stack{{0, 0}};
    while (!stack.empty()) {
      auto& [folder, next] = stack.back();
      const std::vector<Item>& items = folders_[folder].items;
      if (next == items.size()) {
        stack.pop_back();
        continue;
      }
      const Item item = items[next++];
      if (item.folder)
        stack.emplace_back(item.index, 0);
      else
        order.push_back(item.index);
    }
    return order;
  }

 private:
  struct Item {
    std::uint64_t head;   // see head()
    std::uint32_t index;  // of a file, or of a folder in folders_
    bool folder;
  };
  struct Node {
    std::string path;
    std::string name;
    std::vector<Item> items;
  };

  // The first eight bytes of the name (a folder's with its "/") as a number that compares like
  // them, zeros after a shorter name. Names hold no zero byte, so names whose heads differ
  // compare like their heads, and most pairs are told apart without reading the names.
  static std::uint64_t head(std::string_view name, bool folder) {
    std::uint64_t out = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      const unsigned char c = i < name.size() ? static_cast<unsigned char>(name[i]) : i == name.size() && folder ? '/' : 0;
      out = out << 8 | c;
    }
    return out;
  }

  // Byte order of two names of one folder, a folder's name followed by "/".
  static bool name_before(std::string_view a, bool a_folder, std::string_view b, bool b_folder) {
    const std::size_t common = std::min(a.size(), b.size());
    if (const int c = common ? std::memcmp(a.data(), b.data(), common) : 0; c != 0) return c < 0;
    if (a.size() == b.size()) return !a_folder && b_folder;
    if (a.size() < b.size()) return !a_folder || '/' < static_cast<unsigned char>(b[common]);
    return b_folder && static_cast<unsigned char>(a[common]) < '/';
  }

  std::vector<Node> folders_;
  std::size_t files_ = 0;
  std::unordered_map<std::string, std::uint32_t> index_;
};

}  // namespace

Status collect_note_paths(const std::filesystem::path& root, const std::filesystem::path& folder,
                          std::vector<std::string>& out, VisitedFolders& visited) {
  return walk(
      root, folder, visited, WalkOptions{}, [](const std::string&) {},
      [&](const Folder& parent, int, std::string_view name, std::string&& relative) {
        if (listable_note(parent, name, lowered_extension(name))) out.push_back(std::move(relative));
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
  // The entries are made where their metadata is read, in blocks that are never moved as
  // more come, and each is moved once, into the result in order. A single growing vector
  // moved every entry made so far at each growth, and then again to sort them.
  constexpr std::size_t kBlock = 1024;
  std::vector<std::vector<FileEntry>> blocks;
  std::size_t count = 0;
  const auto at = [&](std::size_t i) -> FileEntry& { return blocks[i / kBlock][i % kBlock]; };
  FolderTree tree;
  VisitedFolders visited;
  std::size_t current = 0;  // the tree's folder whose notes the walk reports now
  HM_TRY(walk(
      root, root, visited, WalkOptions{}, [&](const std::string& relative) { tree.add_folder(relative); },
      [&](const Folder& parent, int dfd, std::string_view name, std::string&& relative) {
        std::string extension = lowered_extension(name);
        if (!listable_note(parent, name, extension)) return;
        struct stat info;
        if (::fstatat(dfd, name.data(), &info, 0) != 0 || !S_ISREG(info.st_mode)) return;
        if (tree.path_of(current) != parent.relative) current = tree.find(parent.relative);
        tree.add_file(current, static_cast<std::uint32_t>(count), name);
        if (count++ % kBlock == 0) blocks.emplace_back().reserve(kBlock);
        FileEntry& entry = blocks.back().emplace_back();
        entry.relative_path = std::move(relative);
        entry.name = std::string(name);
        entry.extension = std::move(extension);
        entry.size = static_cast<std::uint64_t>(info.st_size);
        entry.modified_at_ms = modified_ms(info.st_mtim);
      }));
  std::vector<FileEntry> out;
  out.reserve(count);
  for (const std::uint32_t i : tree.byte_order([&](std::uint32_t i) -> std::string_view { return at(i).name; }))
    out.push_back(std::move(at(i)));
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
