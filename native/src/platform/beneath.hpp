#pragma once
// Confinement beneath a Workspace root. Checking a path by its name and then following it is
// a race: a folder exchanged for a link to somewhere else between the two steps would lead the
// call outside. So while a root is confined, every call of this layer on a path under it
// (by its text) is made relative to a descriptor of that root: the folders on the way are
// resolved beneath it (openat2 with RESOLVE_BENEATH, or a walk one name at a time with
// O_NOFOLLOW where the kernel lacks openat2), and the last step is the *at call on the folder
// found. A link on the way is followed only while it leads to a place inside the root.
//
// The root's own path is trusted by its name: a call on the root itself goes by its name, and a
// root folder deleted and made again at the same path is taken up again (see
// refresh_confined_root).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace hm::sys {

// The refusal when a path would lead outside its root; the path follows the text.
inline constexpr std::string_view outside_root_message = "Path resolves outside the active Workspace: ";

// Whether an error is that refusal.
bool is_outside_root(const Error& error);

// Confines every call on a path under `canonical_root` while the object lives. Roots may
// nest or repeat; the longest confined root that holds a path is the one used.
class ConfinedRoot {
 public:
  ConfinedRoot() = default;
  explicit ConfinedRoot(std::filesystem::path canonical_root);
  ConfinedRoot(ConfinedRoot&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  ConfinedRoot& operator=(ConfinedRoot&& other) noexcept;
  ConfinedRoot(const ConfinedRoot&) = delete;
  ConfinedRoot& operator=(const ConfinedRoot&) = delete;
  ~ConfinedRoot();

 private:
  std::uint64_t id_ = 0;
};

// The descriptor of a confined root is held open; when the folder now at the root's path is
// another one (dev and ino, as just read by name), later calls use a descriptor of that one.
void refresh_confined_root(const std::filesystem::path& canonical_root, dev_t dev, ino_t ino);

// Whether calls on `p` are made beneath a confined root that lies at or under `root`, so
// that whatever such a call reached is inside `root`.
bool confined_under(const std::filesystem::path& p, const std::filesystem::path& root);

// Where the last step of a call on a path is made: a folder descriptor and a name in it.
// Outside every confined root the folder is AT_FDCWD and the name is the whole path.
struct AtPath {
  File folder;  // owns the descriptor when there is one
  std::shared_ptr<const File> root;  // keeps the root's descriptor open when `dirfd` is it
  int dirfd = AT_FDCWD;
  std::string name;
  const char* c_name() const { return name.c_str(); }
};

// Resolves every name of `p` but the last beneath its confined root; the last name is left for
// the caller's *at call, so a link there is the link itself. Fails with the refusal above when
// the way leads outside.
Result<AtPath> at_path(const std::filesystem::path& p);

// at_path of two paths. When both lie in one folder by their text, that folder is resolved
// once and the second borrows the first's descriptor, so keep the two together.
Result<std::pair<AtPath, AtPath>> at_paths(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether a link met as the last name of a path is followed (beneath the root) or is what the
// call acts on.
enum class LastLink { follow, itself };

// open(2) of `p` with the whole path resolved beneath its confined root (a last link is
// followed unless `flags` holds O_NOFOLLOW, and only while it stays inside).
Result<File> open_beneath(const std::filesystem::path& p, int flags, mode_t mode = 0);

// stat(2) of `p` (a last link followed beneath the root) or lstat(2).
Result<struct stat> stat_beneath(const std::filesystem::path& p, LastLink last_link);

// fstat(2) of an open file or folder.
Result<struct stat> stat_open(const File& file);

// The entry a reader just gave, looked at through the folder it lists: lstat(2), or stat(2)
// with a link followed beneath the root by the folder's path. Not counted by the fault seam:
// a walk looks at many entries, and counting them would move every stat fault a test aims.
Result<struct stat> stat_entry(const DirectoryReader& folder, const DirEntryView& entry, LastLink last_link);
// The same through a descriptor of the folder that outlives its reader (`opened_at`: the path
// it was opened at, or empty), for looks taken after the listing has moved on.
Result<struct stat> stat_entry(int folder_fd, const std::string& opened_at, const std::string& name, LastLink last_link);

// chmod(2) of `p`, a last link followed beneath the root.
Status chmod_beneath(const std::filesystem::path& p, mode_t mode);

// The canonical path of `p`, found beneath its confined root; realpath(3) elsewhere.
Result<std::filesystem::path> canonical_beneath(const std::filesystem::path& p);

// Tests force the walk one name at a time, as on a kernel without openat2.
void use_name_walk_for_tests(bool on);

}  // namespace hm::sys
