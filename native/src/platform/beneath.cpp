#include "platform/beneath.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace hm::sys {
namespace {

// Our own declarations of openat2(2), which older C libraries do not wrap: the call number is
// one for every architecture, and the structure is the kernel's first version of it.
#ifdef SYS_openat2
constexpr long openat2_call = SYS_openat2;
#else
constexpr long openat2_call = 437;
#endif
struct OpenHow {
  std::uint64_t flags;
  std::uint64_t mode;
  std::uint64_t resolve;
};
constexpr std::uint64_t resolve_no_magiclinks = 0x02;
constexpr std::uint64_t resolve_beneath = 0x08;

// A link chain longer than this is a loop, as the kernel judges it.
constexpr int max_links = 40;
// openat2 answers EAGAIN when a rename elsewhere raced its ".." steps; it is worth asking again.
constexpr int openat2_retries = 8;

std::atomic<bool> g_openat2_missing{false};
std::atomic<bool> g_walk_forced{false};

// A descriptor of the root is held for as long as it is confined, so that a call costs no
// extra open; `refresh_confined_root` replaces it when the folder at the root's path changed.
struct Entry {
  std::uint64_t id;
  std::string root;
  std::shared_ptr<const File> folder;  // empty when the root could not be opened
};
std::shared_mutex g_roots_mutex;
std::vector<Entry> g_roots;  // one per live ConfinedRoot; a root may repeat
std::atomic<std::size_t> g_root_count{0};
std::atomic<std::uint64_t> g_next_id{1};

struct Confined {
  std::string root;
  std::shared_ptr<const File> folder;
  std::vector<std::string> names;  // the path's names below the root; none is "" or "."
};

// The names of `text` between separators, leaving out empty and "." ones.
std::vector<std::string> names_of(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto slash = text.find('/');
    const std::string_view name = text.substr(0, slash);
    if (!name.empty() && name != ".") out.emplace_back(name);
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  return out;
}

// The text below `root` when `text` lies under it by its text ("/a/bc" is not under "/a/b").
std::optional<std::string_view> below(std::string_view root, std::string_view text) {
  if (root == "/") return text.starts_with('/') ? std::optional(text.substr(1)) : std::nullopt;
  if (!text.starts_with(root)) return std::nullopt;
  if (text.size() == root.size()) return std::string_view{};
  if (text[root.size()] != '/') return std::nullopt;
  return text.substr(root.size() + 1);
}

// The longest confined root that holds `p`, with the names below it. The root itself is not
// confined: it is trusted by its name.
std::optional<Confined> confined(const std::filesystem::path& p) {
  if (g_root_count.load(std::memory_order_acquire) == 0) return std::nullopt;
  const std::string_view text = p.native();
  std::shared_lock lock(g_roots_mutex);
  const Entry* best = nullptr;
  std::string_view rest;
  for (const auto& entry : g_roots) {
    if (best && entry.root.size() <= best->root.size()) continue;
    if (auto under = below(entry.root, text)) {
      best = &entry;
      rest = *under;
    }
  }
  if (!best) return std::nullopt;
  Confined out{best->root, best->folder, names_of(rest)};
  if (out.names.empty()) return std::nullopt;
  return out;
}

Error outside_root(const std::filesystem::path& p) {
  // No system error number: callers must not take this refusal for one they work around.
  return Error{ErrorKind::permission_denied, std::string(outside_root_message) + p.native(), 0};
}

bool use_walk() {
  return g_walk_forced.load(std::memory_order_relaxed) || g_openat2_missing.load(std::memory_order_relaxed);
}

Result<File> open_root_folder(const std::string& root) {
  int fd;
  do {
    fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail_os(errno);
  return File(fd);
}

// The held descriptor of the root, or one opened now when none could be held.
Result<std::shared_ptr<const File>> root_folder(const Confined& where) {
  if (where.folder) return where.folder;
  auto opened = HM_TRY(open_root_folder(where.root));
  return std::make_shared<const File>(std::move(opened));
}

std::string joined(const std::vector<std::string>& names, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += '/';
    out += names[i];
  }
  return out;
}

// openat2 beneath `dirfd`; the descriptor, or -1 with errno set. EXDEV (the way leaves the
// root, or passes an absolute link) and ENOSYS are for the caller to settle with the walk.
int openat2_beneath(int dirfd, const std::string& relative, int flags, mode_t mode) {
  OpenHow how{};
  how.flags = static_cast<std::uint64_t>(static_cast<unsigned>(flags | O_CLOEXEC));
  // openat2 refuses a mode that nothing would be created with.
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) how.mode = mode;
  how.resolve = resolve_beneath | resolve_no_magiclinks;
  int fd = -1;
  for (int tries = 0;; ++tries) {
    fd = static_cast<int>(::syscall(openat2_call, dirfd, relative.c_str(), &how, sizeof how));
    if (fd >= 0 || (errno != EINTR && !(errno == EAGAIN && tries < openat2_retries))) break;
  }
  if (fd < 0 && errno == ENOSYS) g_openat2_missing.store(true, std::memory_order_relaxed);
  return fd;
}

bool settle_by_walk(int err) { return err == EXDEV || err == ENOSYS || err == EAGAIN; }

Result<std::string> read_link_at(int dirfd, const std::string& name) {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dirfd, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return fail_os(errno);
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Walks `names` one at a time from the root, each step with O_NOFOLLOW. A link met on the way
// (or as the last name, when `last_link` says so) is read and its target walked in its place: a
// relative one from where it stands, an absolute one only when its text lies under the root.
// ".." never climbs above the root. Gives the folder that holds the last name and that name
// ("." when the names end in a folder).
Result<AtPath> walk(std::shared_ptr<const File> root, const std::string& root_text, std::vector<std::string> names,
                    LastLink last_link, const std::filesystem::path& shown) {
  std::vector<File> folders;  // below the root
  std::reverse(names.begin(), names.end());  // a stack: the next name at the back
  int links = 0;
  auto result = [&](std::string name) {
    AtPath out;
    if (folders.empty()) {
      out.dirfd = root->fd();
      out.root = root;
    } else {
      out.folder = std::move(folders.back());
      out.dirfd = out.folder.fd();
    }
    out.name = std::move(name);
    return out;
  };
  while (!names.empty()) {
    std::string name = std::move(names.back());
    names.pop_back();
    if (name == "..") {
      if (folders.empty()) return std::unexpected(outside_root(shown));
      folders.pop_back();
      continue;
    }
    const int at = folders.empty() ? root->fd() : folders.back().fd();
    const bool last = names.empty();
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (last && errno == ENOENT) return result(std::move(name));
      return fail_os(errno);
    }
    if (S_ISLNK(st.st_mode) && (!last || last_link == LastLink::follow)) {
      if (++links > max_links) return fail_os(ELOOP);
      auto target = HM_TRY(read_link_at(at, name));
      std::vector<std::string> more;
      if (target.starts_with('/')) {
        auto under = below(root_text, target);
        if (!under) return std::unexpected(outside_root(shown));
        folders.clear();
        more = names_of(*under);
      } else {
        more = names_of(target);
      }
      names.insert(names.end(), more.rbegin(), more.rend());
      continue;
    }
    if (last) return result(std::move(name));
    const int fd = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail_os(errno);
    folders.emplace_back(fd);
  }
  return result(".");
}

}  // namespace

ConfinedRoot::ConfinedRoot(std::filesystem::path canonical_root) {
  std::string root = canonical_root.native();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty()) return;
  std::shared_ptr<const File> folder;
  if (auto opened = open_root_folder(root)) folder = std::make_shared<const File>(std::move(*opened));
  id_ = g_next_id.fetch_add(1, std::memory_order_relaxed);
  std::unique_lock lock(g_roots_mutex);
  g_roots.push_back(Entry{id_, std::move(root), std::move(folder)});
  g_root_count.store(g_roots.size(), std::memory_order_release);
}

ConfinedRoot& ConfinedRoot::operator=(ConfinedRoot&& other) noexcept {
  if (this != &other) {
    ConfinedRoot dropped(std::move(*this));
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

ConfinedRoot::~ConfinedRoot() {
  if (id_ == 0) return;
  std::shared_ptr<const File> closed_after_unlock;
  std::unique_lock lock(g_roots_mutex);
  auto it = std::find_if(g_roots.begin(), g_roots.end(), [&](const Entry& e) { return e.id == id_; });
  if (it == g_roots.end()) return;
  closed_after_unlock = std::move(it->folder);
  g_roots.erase(it);
  g_root_count.store(g_roots.size(), std::memory_order_release);
}

void refresh_confined_root(const std::filesystem::path& canonical_root, dev_t dev, ino_t ino) {
  if (g_root_count.load(std::memory_order_acquire) == 0) return;
  const std::string& root = canonical_root.native();
  bool stale = false;
  {
    std::shared_lock lock(g_roots_mutex);
    for (const auto& entry : g_roots) {
      if (entry.root != root) continue;
      struct stat st {};
      if (!entry.folder || ::fstat(entry.folder->fd(), &st) != 0 || st.st_dev != dev || st.st_ino != ino) stale = true;
    }
  }
  if (!stale) return;
  auto opened = open_root_folder(root);
  std::shared_ptr<const File> folder;
  if (opened) folder = std::make_shared<const File>(std::move(*opened));
  std::vector<std::shared_ptr<const File>> closed_after_unlock;
  std::unique_lock lock(g_roots_mutex);
  for (auto& entry : g_roots) {
    if (entry.root != root) continue;
    closed_after_unlock.push_back(std::exchange(entry.folder, folder));
  }
}

Result<AtPath> at_path(const std::filesystem::path& p) {
  auto where = confined(p);
  if (!where) {
    AtPath out;
    out.name = p.native();
    return out;
  }
  auto root = HM_TRY(root_folder(*where));
  const std::string& last = where->names.back();
  if (!use_walk() && last != "..") {
    AtPath out;
    out.name = last;
    if (where->names.size() == 1) {
      out.dirfd = root->fd();
      out.root = std::move(root);
      return out;
    }
    const int fd =
        openat2_beneath(root->fd(), joined(where->names, where->names.size() - 1), O_PATH | O_DIRECTORY, 0);
    if (fd >= 0) {
      out.folder = File(fd);
      out.dirfd = fd;
      return out;
    }
    if (!settle_by_walk(errno)) return fail_os(errno);
  }
  return walk(std::move(root), where->root, std::move(where->names), LastLink::itself, p);
}

Result<std::pair<AtPath, AtPath>> at_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto first = HM_TRY(at_path(a));
  const std::string last = b.filename().native();
  if (first.dirfd != AT_FDCWD && a.parent_path() == b.parent_path() && !last.empty() && last != "." && last != "..") {
    AtPath second;
    second.dirfd = first.dirfd;
    second.root = first.root;
    second.name = last;
    return std::pair(std::move(first), std::move(second));
  }
  auto second = HM_TRY(at_path(b));
  return std::pair(std::move(first), std::move(second));
}

Result<File> open_beneath(const std::filesystem::path& p, int flags, mode_t mode) {
  auto where = confined(p);
  if (!where) {
    int fd;
    do {
      fd = ::open(p.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail_os(errno);
    return File(fd);
  }
  auto root = HM_TRY(root_folder(*where));
  if (!use_walk()) {
    const int fd = openat2_beneath(root->fd(), joined(where->names, where->names.size()), flags, mode);
    if (fd >= 0) return File(fd);
    if (!settle_by_walk(errno)) return fail_os(errno);
  }
  const bool creates_new = (flags & O_CREAT) && (flags & O_EXCL);
  const LastLink last_link = !(flags & O_NOFOLLOW) && !creates_new ? LastLink::follow : LastLink::itself;
  auto at = HM_TRY(walk(std::move(root), where->root, std::move(where->names), last_link, p));
  int fd;
  do {
    // The walk settled every link; one that appeared since is not followed.
    fd = ::openat(at.dirfd, at.c_name(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail_os(errno);
  File file(fd);
  if (last_link == LastLink::follow && (flags & O_PATH)) {
    // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) return fail_os(ELOOP);
  }
  return file;
}

Result<struct stat> stat_open(const File& file) {
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return fail_os(errno);
  return st;
}

namespace {

// `name` ends with a NUL.
Result<struct stat> stat_named_entry(int folder_fd, const std::string& opened_at, std::string_view name,
                                     LastLink last_link) {
  struct stat st {};
  if (::fstatat(folder_fd, name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail_os(errno);
  if (last_link == LastLink::itself || !S_ISLNK(st.st_mode)) return st;
  if (opened_at.empty()) {
    if (::fstatat(folder_fd, name.data(), &st, 0) != 0) return fail_os(errno);
    return st;
  }
  return stat_beneath(join_absolute_name(opened_at, name), LastLink::follow);
}

}  // namespace

Result<struct stat> stat_entry(const DirectoryReader& folder, const DirEntryView& entry, LastLink last_link) {
  // The view's name ends where the system's entry does, with a NUL.
  return stat_named_entry(folder.fd(), folder.opened_at(), entry.name, last_link);
}

Result<struct stat> stat_entry(int folder_fd, const std::string& opened_at, const std::string& name, LastLink last_link) {
  return stat_named_entry(folder_fd, opened_at, name, last_link);
}

Result<struct stat> stat_beneath(const std::filesystem::path& p, LastLink last_link) {
  struct stat st {};
  if (last_link == LastLink::follow) {
    if (!confined(p)) {
      if (::stat(p.c_str(), &st) != 0) return fail_os(errno);
      return st;
    }
    // Most names are no link, and then lstat is stat: one call on the folder resolved beneath
    // the root (none for a name right under it) instead of opening the file to look at it.
    auto at = HM_TRY(at_path(p));
    if (::fstatat(at.dirfd, at.c_name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail_os(errno);
    if (!S_ISLNK(st.st_mode)) return st;
    auto file = HM_TRY(open_beneath(p, O_PATH));
    if (::fstat(file.fd(), &st) != 0) return fail_os(errno);
    return st;
  }
  auto at = HM_TRY(at_path(p));
  if (::fstatat(at.dirfd, at.c_name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail_os(errno);
  return st;
}

namespace {
std::string descriptor_path(const File& file) { return "/proc/self/fd/" + std::to_string(file.fd()); }
}  // namespace

Status chmod_beneath(const std::filesystem::path& p, mode_t mode) {
  if (!confined(p)) {
    if (::chmod(p.c_str(), mode) != 0) return fail_os(errno);
    return {};
  }
  // A descriptor opened with O_PATH takes no fchmod; its name under /proc leads to the file it holds.
  auto file = HM_TRY(open_beneath(p, O_PATH));
  if (::chmod(descriptor_path(file).c_str(), mode) != 0) return fail_os(errno);
  return {};
}

Result<std::filesystem::path> canonical_beneath(const std::filesystem::path& p) {
  if (!confined(p)) {
    char* resolved = ::realpath(p.c_str(), nullptr);
    if (!resolved) return fail_os(errno);
    std::filesystem::path out(resolved);
    std::free(resolved);
    return out;
  }
  auto file = HM_TRY(open_beneath(p, O_PATH));
  const std::string link = descriptor_path(file);
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) return fail_os(errno);
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return std::filesystem::path(std::move(buffer));
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool confined_under(const std::filesystem::path& p, const std::filesystem::path& root) {
  auto where = confined(p);
  if (!where) return false;
  std::string_view outer = root.native();
  while (outer.size() > 1 && outer.back() == '/') outer.remove_suffix(1);
  return where->root == outer || below(outer, where->root).has_value();
}

bool is_outside_root(const Error& error) {
  return error.kind == ErrorKind::permission_denied && error.os_code == 0 && error.text.starts_with(outside_root_message);
}

void use_name_walk_for_tests(bool on) { g_walk_forced.store(on, std::memory_order_relaxed); }

}  // namespace hm::sys
