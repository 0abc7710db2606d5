#include "workspace/reading/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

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
  // Called with each folder's canonical path before it is read; false ends the walk with an error.
  const std::function<bool(const std::string&)>* before_reading = nullptr;
};

// Depth-first over `start` and the visible folders below it. `on_folder(relative)` is called
// for each folder found (before it is walked); `on_file(folder, reader, entry, relative)` for
// each entry that is not a folder (links to files included), with `reader` listing its folder.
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

    if (options.before_reading && !(*options.before_reading)(folder.canonical))
      return fail(ErrorKind::other, "The listing was given up.");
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
    auto self = sys::stat_open(*opened);
    if (!self || !visited.insert(self->st_dev, self->st_ino)) continue;
    auto reader = sys::DirectoryReader::open(std::move(*opened));
    if (!reader) continue;

    // A folder that fails part-way is walked as far as it could be read.
    for (auto entry = reader->next(); entry && *entry; entry = reader->next()) {
      const sys::DirEntryView& view = **entry;
      const std::string_view name = view.name;
      unsigned char type = view.type;
      if (type == DT_UNKNOWN) {
        auto st = sys::stat_entry(*reader, view, sys::LastLink::itself);
        if (!st) continue;
        type = IFTODT(st->st_mode);
      }
      const bool hidden = name.front() == '.';
      if (hidden && type == DT_DIR && options.hidden_folders_as_entries) {
        on_file(std::as_const(folder), std::as_const(*reader), view, sys::join_relative_name(folder.relative, name));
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
        on_file(std::as_const(folder), std::as_const(*reader), view, std::move(relative));
      }
    }
  }
  return {};
}

// `extension` is the name's lowered_extension.
bool listable_note(const Folder& folder, std::string_view name, std::string_view extension) {
  return is_note_extension(extension) && folder.names_valid && name_passes_path_rules(name);
}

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

// The notes of one folder, listed by the walk; their size and time are looked at later, on a
// few threads, through a copy of the folder's descriptor. A stat is most of a listing's time
// (a third of a second at 100,000 notes), and the walk itself need not wait for it.
struct FolderNotes {
  enum State : unsigned char { unseen, regular, other };
  std::string relative;
  std::uint32_t tree_folder = 0;
  sys::File folder;       // closed once its notes have been looked at
  std::string opened_at;  // the path the walk opened it at, for following a link beneath the root
  std::size_t turns_left = 0;  // the looker's, under its lock
  std::vector<FileEntry> entries;  // path, name and extension; size and time once looked at
  std::vector<State> state;
};

// At most this many folders wait to be looked at, each holding a descriptor.
constexpr std::size_t kWaitingFolders = 64;
constexpr std::size_t kNotesPerTurn = 256;

std::size_t helper_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 2, 4) - 1;
}

// Whether note `i` of `folder` is a regular file (links followed beneath the root), and its
// size and time when it is.
void look_at_note(FolderNotes& folder, std::size_t i, int folder_fd) {
  FileEntry& entry = folder.entries[i];
  auto found = sys::stat_entry(folder_fd, folder.opened_at, entry.name, sys::LastLink::follow);
  if (!found || !S_ISREG(found->st_mode)) {
    folder.state[i] = FolderNotes::other;
    return;
  }
  entry.size = static_cast<std::uint64_t>(found->st_size);
  entry.modified_at_ms = time_to_unix_ms(found->st_mtim);
  folder.state[i] = FolderNotes::regular;
}

// Looks at the notes of the folders a walk hands over, on a few threads beside the walk, a
// turn of notes at a time; a folder's descriptor is closed once all its notes are done.
class NoteLooker {
 public:
  NoteLooker() = default;
  NoteLooker(const NoteLooker&) = delete;
  NoteLooker& operator=(const NoteLooker&) = delete;
  ~NoteLooker() { stop(); }

  // `folder` stays where it is until `finish` returns; waits while too many folders wait.
  void hand_over(FolderNotes& folder) {
    if (folder.folder.fd() < 0 || folder.entries.empty()) return;
    if (alone_) {
      for (std::size_t i = 0; i < folder.entries.size(); ++i) look_at_note(folder, i, folder.folder.fd());
      folder.folder = sys::File();
      return;
    }
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return waiting_ < kWaitingFolders; });
    ++waiting_;
    const std::size_t turns = (folder.entries.size() + kNotesPerTurn - 1) / kNotesPerTurn;
    folder.turns_left = turns;
    for (std::size_t t = 0; t < turns; ++t)
      turns_.push_back(Turn{&folder, t * kNotesPerTurn, std::min(folder.entries.size(), (t + 1) * kNotesPerTurn)});
    if (helpers_.empty()) start_helpers();
    if (helpers_.empty()) alone_ = true;  // this walk's thread takes its turns in `finish`
    work_.notify_one();
  }

  // Helps with what is left, waits for the helpers and gives their exception, if any.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    work_.notify_all();
    run();
    stop();
    if (failed_) std::rethrow_exception(failed_);
  }

 private:
  struct Turn {
    FolderNotes* folder;
    std::size_t begin, end;
  };

  void start_helpers() {
    for (std::size_t k = helper_count(); k > 0; --k) {
      try {
        helpers_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        break;  // no thread to be had: `finish` does the rest
      }
    }
  }

  // Takes turns until none is left and the walk has ended.
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return !turns_.empty() || ending_; });
      if (turns_.empty()) return;
      const Turn turn = turns_.front();
      turns_.pop_front();
      lock.unlock();
      try {
        for (std::size_t i = turn.begin; i < turn.end; ++i) look_at_note(*turn.folder, i, turn.folder->folder.fd());
      } catch (...) {
        // An exception cannot cross a thread: `finish` gives it once all have ended.
        std::lock_guard guard(mutex_);
        if (!failed_) failed_ = std::current_exception();
      }
      lock.lock();
      if (--turn.folder->turns_left == 0) {
        turn.folder->folder = sys::File();
        --waiting_;
        room_.notify_one();
      }
    }
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    work_.notify_all();
    helpers_.clear();  // joins them
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable room_;
  std::deque<Turn> turns_;
  std::size_t waiting_ = 0;
  bool ending_ = false;
  bool alone_ = false;  // no helper could be had: folders are looked at as they are handed over
  std::exception_ptr failed_;
  std::vector<std::jthread> helpers_;
};

}  // namespace

Status collect_note_paths(const std::filesystem::path& root, const std::filesystem::path& folder,
                          std::vector<std::string>& out, VisitedFolders& visited) {
  return walk(
      root, folder, visited, WalkOptions{}, [](const std::string&) {},
      [&](const Folder& parent, const sys::DirectoryReader&, const sys::DirEntryView& entry, std::string&& relative) {
        if (listable_note(parent, entry.name, lowered_extension(entry.name))) out.push_back(std::move(relative));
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
      [](const Folder&, const sys::DirectoryReader&, const sys::DirEntryView&, std::string&&) {});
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

Result<std::vector<FileEntry>> list_file_entries(const std::filesystem::path& root,
                                                  const std::function<bool(const std::string&)>& before_reading) {
  std::deque<FolderNotes> folders;  // never moved as more come: the looker holds on to them
  FolderTree tree;
  VisitedFolders visited;
  WalkOptions options;
  if (before_reading) options.before_reading = &before_reading;
  {
    NoteLooker looker;
    HM_TRY(walk(
        root, root, visited, options, [&](const std::string& relative) { tree.add_folder(relative); },
        [&](const Folder& parent, const sys::DirectoryReader& reader, const sys::DirEntryView& listed,
            std::string&& relative) {
          const std::string_view name = listed.name;
          std::string extension = lowered_extension(name);
          if (!listable_note(parent, name, extension)) return;
          if (folders.empty() || folders.back().relative != parent.relative) {
            if (!folders.empty()) looker.hand_over(folders.back());
            FolderNotes& folder = folders.emplace_back();
            folder.relative = parent.relative;
            folder.tree_folder = tree.find(parent.relative);
            folder.opened_at = reader.opened_at();
            if (const int copy = ::fcntl(reader.fd(), F_DUPFD_CLOEXEC, 0); copy >= 0) folder.folder = sys::File(copy);
          }
          FolderNotes& folder = folders.back();
          FileEntry& entry = folder.entries.emplace_back();
          entry.relative_path = std::move(relative);
          entry.name = std::string(name);
          entry.extension = std::move(extension);
          folder.state.push_back(FolderNotes::unseen);
          // Without a descriptor of its own (none left to have), a note is looked at now.
          if (folder.folder.fd() < 0) look_at_note(folder, folder.entries.size() - 1, reader.fd());
        }));
    if (!folders.empty()) looker.hand_over(folders.back());
    looker.finish();
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> files;  // a listed note: its folder and place there
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const FolderNotes& folder = folders[i];
    for (std::size_t j = 0; j < folder.entries.size(); ++j) {
      if (folder.state[j] != FolderNotes::regular) continue;
      tree.add_file(folder.tree_folder, static_cast<std::uint32_t>(files.size()), folder.entries[j].name);
      files.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
    }
  }
  std::vector<FileEntry> out;
  out.reserve(files.size());
  const auto at = [&](std::uint32_t i) -> FileEntry& { return folders[files[i].first].entries[files[i].second]; };
  for (const std::uint32_t i : tree.byte_order([&](std::uint32_t i) -> std::string_view { return at(i).name; }))
    out.push_back(std::move(at(i)));
  return out;
}

Status collect_files_for_sweep(const std::filesystem::path& root, const std::filesystem::path& folder,
                               const std::function<void(std::string_view folder, std::string_view name)>& on_file) {
  VisitedFolders visited;
  WalkOptions options;
  options.hidden_files = true;
  options.only_addressable = false;
  options.unreadable_root_is_error = false;
  options.hidden_folders_as_entries = true;
  return walk(
      root, folder, visited, options, [](const std::string&) {},
      [&](const Folder& parent, const sys::DirectoryReader&, const sys::DirEntryView& entry, std::string&&) {
        on_file(parent.canonical, entry.name);
      });
}

}  // namespace hm
