/*
 * Wraps each file-system call the native side makes: most wrappers first run enter(), which
 * rejects a path holding a NUL byte and then asks the fault seam whether this call must fail, and
 * only then call the beneath helpers (stat_beneath, open_beneath, at_paths) or the system, turning
 * errno into an Error. File and DirectoryReader own a descriptor or DIR stream and close it when
 * destroyed. open_file records the path on the File, so later read, write and flush calls on it
 * reach the seam with that path. The peek functions, set_file_mode and change_mode skip the seam.
 */
#include "platform/fs.hpp"

#include "platform/beneath.hpp"
#include "platform/fault_seam.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

namespace hm::sys {
namespace {

// Reads errno at once, so it must be called straight after the failing call, before anything else
// can overwrite errno.
std::unexpected<Error> last_error() { return fail_os(errno); }

// Copies the stat fields the layer uses; the signed size is stored as unsigned.
Result<FileInfo> to_info(const struct stat& st) {
  FileInfo info;
  info.mode = st.st_mode;
  info.dev = st.st_dev;
  info.ino = st.st_ino;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.mtime = st.st_mtim;
  return info;
}

}  // namespace

// Without this, "a\0b" would reach the kernel as "a" and act on another name.
Status check_path_bytes(std::string_view text) {
  if (text.find('\0') != std::string_view::npos)
    return fail(ErrorKind::invalid_input, std::string(nul_in_path_message));
  return {};
}

namespace {
// Every wrapper starts here: the NUL test, then the fault seam.
Status enter(Op op, const path& p) {
  HM_TRY(check_path_bytes(p.native()));
  // The path goes to the seam so that a fault aimed at a name's end or at a folder can match this
  // call.
  if (auto f = take_fault(op, p.native())) return std::unexpected(*f);
  return {};
}
Status enter(Op op, const path& a, const path& b) {
  HM_TRY(check_path_bytes(a.native()));
  HM_TRY(check_path_bytes(b.native()));
  if (auto f = take_fault(op, a.native(), b.native())) return std::unexpected(*f);
  return {};
}
Status enter(Op op, const File& file) {
  // An open file has no path of its own; the one it was opened at stands in, so faults aimed at a
  // folder also hit reads and writes inside it.
  if (auto f = take_fault(op, file.opened_at())) return std::unexpected(*f);
  return {};
}
}  // namespace

bool is_absent(const Error& error) { return error.os_code == ENOENT || error.os_code == ENOTDIR; }

Result<FileInfo> stat_path(const path& p) {
  HM_TRY(enter(Op::stat, p));
  auto st = HM_TRY(stat_beneath(p, LastLink::follow));
  return to_info(st);
}

Result<FileInfo> lstat_path(const path& p) {
  HM_TRY(enter(Op::stat, p));
  auto st = HM_TRY(stat_beneath(p, LastLink::itself));
  return to_info(st);
}

// An injected ENOENT or ENOTDIR fault also comes out here as absence, not as an error.
Result<std::optional<FileInfo>> stat_if_present(const path& p) {
  auto info = stat_path(p);
  if (info) return std::optional<FileInfo>(*info);
  if (is_absent(info.error())) return std::optional<FileInfo>();
  return std::unexpected(info.error());  // pass-up: after absence
}

Result<std::optional<FileInfo>> lstat_if_present(const path& p) {
  auto info = lstat_path(p);
  if (info) return std::optional<FileInfo>(*info);
  if (is_absent(info.error())) return std::optional<FileInfo>();
  return std::unexpected(info.error());  // pass-up: after absence
}

// Closes its own descriptor before taking the other's; the self-check keeps a self-move from
// closing the descriptor it would then keep.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    opened_at_ = std::move(other.opened_at_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Result<File> open_file(const path& p, int flags, mode_t mode) {
  HM_TRY(enter(Op::open, p));
  auto file = HM_TRY(open_beneath(p, flags, mode));
  // Must follow a successful open: every later seam call on this File matches against this text.
  file.set_opened_at(p.native());
  return file;
}

Result<File> create_new_file(const path& p, mode_t mode) {
  // O_EXCL with O_CREAT fails with EEXIST for anything at the path, a symlink included, since
  // O_EXCL never follows it.
  return open_file(p, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

Status write_all(File& file, std::string_view bytes) {
  while (!bytes.empty()) {
    // Inside the loop, so each attempt counts as a separate write: a 10-byte buffer taken as 4
    // then 6 bytes makes two write calls, and an EINTR retry makes another.
    HM_TRY(enter(Op::write, file));
    const ssize_t n = ::write(file.fd(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // A write that accepts nothing would otherwise loop forever.
    if (n == 0) return fail(ErrorKind::other, "failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status flush_file(File& file) {
  HM_TRY(enter(Op::flush, file));
  if (::fsync(file.fd()) != 0) return last_error();
  return {};
}

Status close_file(File& file) {
  // Released first, so the destructor cannot close the number again, even when close fails.
  const int fd = file.release();
  if (fd < 0) return {};
  // Not retried on EINTR: on Linux the descriptor is released anyway.
  if (::close(fd) != 0 && errno != EINTR) return last_error();
  return {};
}

Status set_file_mode(File& file, mode_t mode) {
  // The mask keeps permission, setuid, setgid and sticky bits and drops the type bits: st_mode
  // 0100644 becomes 0644.
  if (::fchmod(file.fd(), mode & 07777) != 0) return last_error();
  return {};
}

Status change_mode(const path& p, mode_t mode) {
  HM_TRY(check_path_bytes(p.native()));
  return chmod_beneath(p, mode & 07777);
}

namespace {
// Reads straight into the result, sized from the file's length plus one spare byte (so the
// end shows without growing when the file did not grow): a note can be megabytes, and a
// bounce buffer would copy all of it once more.
Result<std::string> read_all_sized(File& file, off_t size) {
  // A size of 0 (empty, or a file that reports no length) starts at 64 KiB; a 1000-byte file gets
  // 1001, so the read that returns 0 still has room and no second growth happens.
  std::size_t capacity = 64 * 1024;
  if (size > 0) capacity = static_cast<std::size_t>(size) + 1;
  std::string out;
  std::optional<Error> failure;
  bool at_end = false;
  while (!at_end && !failure) {
    const std::size_t used = out.size();
    // Each round at least doubles the room: a file that grew past 1001 bytes makes the next round
    // 2002. The lambda returns the bytes filled, so the string never holds unread space.
    out.resize_and_overwrite(std::max(capacity, used * 2), [&](char* data, std::size_t size) {
      std::size_t filled = used;
      while (filled < size) {
        // Each read attempt, retries included, counts at the seam.
        if (auto ok = enter(Op::read, file); !ok) {
          failure = ok.error();
          break;
        }
        const ssize_t n = ::read(file.fd(), data + filled, size - filled);
        if (n < 0) {
          if (errno == EINTR) continue;
          failure = os_error(errno);
          break;
        }
        if (n == 0) {
          at_end = true;
          break;
        }
        filled += static_cast<std::size_t>(n);
      }
      return filled;
    });
  }
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}
}  // namespace

namespace {

// The open file and its size.
Result<std::pair<File, off_t>> open_regular(const path& p) {
  // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer.
  auto file = open_file(p, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file) {
    // An open refused with ENXIO is reported as a non-regular file rather than as the system's
    // message.
    if (file.error().os_code == ENXIO) return fail(ErrorKind::invalid_input, std::string(not_regular_file_message) + p.native());
    return std::unexpected(file.error());  // pass-up: after the pipe case
  }
  struct stat st {};
  // The type is checked on the open descriptor, so it describes the file actually opened, not
  // whatever the path names later.
  if (::fstat(file->fd(), &st) != 0) return last_error();
  if (S_ISDIR(st.st_mode)) return fail_os(EISDIR);
  if (!S_ISREG(st.st_mode)) return fail(ErrorKind::invalid_input, std::string(not_regular_file_message) + p.native());
  return std::pair<File, off_t>(std::move(*file), st.st_size);
}

}  // namespace

Result<std::string> read_file(const path& p) {
  auto [file, size] = HM_TRY(open_regular(p));
  return read_all_sized(file, size);
}

Result<File> open_regular_file(const path& p) {
  auto opened = HM_TRY(open_regular(p));
  return std::move(opened.first);
}

// Reads until the buffer is full; any later short read stops only at end of file, so a smaller
// count means the end was reached.
Result<std::size_t> read_up_to(File& file, std::span<char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    HM_TRY(enter(Op::read, file));
    const ssize_t n = ::read(file.fd(), buffer.data() + filled, buffer.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

Result<std::optional<FileInfo>> peek_entry(const path& p) {
  struct stat st {};
  // lstat straight to the system: no NUL test, no seam and no beneath helper.
  if (::lstat(p.c_str(), &st) != 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return std::optional<FileInfo>();
    return fail_os(err);
  }
  return std::optional<FileInfo>(*to_info(st));
}

Result<PeekedFile> peek_file(const path& p) {
  // O_NOFOLLOW fails on a symlink at the last step; O_NONBLOCK keeps a FIFO from waiting for a
  // writer.
  const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail_os(errno);
  // Owning the descriptor closes it on every return below.
  const File file(fd);
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return last_error();
  if (!S_ISREG(st.st_mode)) return fail(ErrorKind::invalid_input, std::string(not_regular_file_message) + p.native());
  PeekedFile out{*to_info(st), {}};
  // The reserve is only a hint: reading runs in 64 KiB pieces until the end, so a file that grew
  // since the fstat is still read whole.
  out.bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    out.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

Status flush_directory(const path& p) {
  // Counts at the seam as an open and then as a flush.
  auto dir = HM_TRY(open_file(p, O_RDONLY | O_DIRECTORY));
  return flush_file(dir);
}

Status link_path(const path& existing, const path& new_name) {
  HM_TRY(enter(Op::link, existing, new_name));
  auto [from, to] = HM_TRY(at_paths(existing, new_name));
  if (::linkat(from.dirfd, from.c_name(), to.dirfd, to.c_name(), 0) != 0) return last_error();
  return {};
}

Status rename_noreplace(const path& from, const path& to) {
  HM_TRY(enter(Op::rename, from, to));
  auto [a, b] = HM_TRY(at_paths(from, to));
  if (::syscall(SYS_renameat2, a.dirfd, a.c_name(), b.dirfd, b.c_name(), RENAME_NOREPLACE) == 0) return {};
  // Only EINVAL and ENOSYS are taken as a missing flag; EEXIST and every other error go back
  // unchanged.
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  // Some file systems (network and user-space ones) lack the flag; a hard link refuses an
  // existing name the same way. Folders cannot be linked and keep the original error.
  if (::linkat(a.dirfd, a.c_name(), b.dirfd, b.c_name(), 0) != 0) return fail_os(errno == EPERM ? EINVAL : errno);
  // Between the link and this unlink both names exist. When the unlink fails, the new name is
  // removed again so only the old one stays, and the unlink's error is returned.
  if (::unlinkat(a.dirfd, a.c_name(), 0) != 0) {
    const int err = errno;
    (void)::unlinkat(b.dirfd, b.c_name(), 0);
    return fail_os(err);
  }
  return {};
}

Status exchange_paths(const path& a, const path& b) {
  HM_TRY(enter(Op::exchange, a, b));
  auto [first, second] = HM_TRY(at_paths(a, b));
  if (::syscall(SYS_renameat2, first.dirfd, first.c_name(), second.dirfd, second.c_name(), RENAME_EXCHANGE) != 0)
    return last_error();
  return {};
}

Status rename_replace(const path& from, const path& to) {
  HM_TRY(enter(Op::rename, from, to));
  auto [a, b] = HM_TRY(at_paths(from, to));
  if (::renameat(a.dirfd, a.c_name(), b.dirfd, b.c_name()) != 0) return last_error();
  return {};
}

Status remove_file(const path& p) {
  HM_TRY(enter(Op::remove, p));
  auto at = HM_TRY(at_path(p));
  if (::unlinkat(at.dirfd, at.c_name(), 0) != 0) return last_error();
  return {};
}

Status remove_directory(const path& p) {
  HM_TRY(enter(Op::remove, p));
  auto at = HM_TRY(at_path(p));
  // AT_REMOVEDIR removes only an empty folder.
  if (::unlinkat(at.dirfd, at.c_name(), AT_REMOVEDIR) != 0) return last_error();
  return {};
}

Status make_directory(const path& p, mode_t mode) {
  HM_TRY(enter(Op::mkdir, p));
  auto at = HM_TRY(at_path(p));
  if (::mkdirat(at.dirfd, at.c_name(), mode) != 0) return last_error();
  return {};
}

Status create_directories(const path& p) {
  // Ends the recursion on a relative path: "a/b" climbs to "a", whose parent is "".
  if (p.empty()) return {};
  auto info = HM_TRY(stat_if_present(p));
  if (info) {
    if (info->is_directory()) return {};
    // stat follows links, so a link to a folder passes above; any other entry in the way gives
    // EEXIST.
    return fail_os(EEXIST);
  }
  const path parent = p.parent_path();
  // The second test stops at the root, since "/" is its own parent.
  if (!parent.empty() && parent != p) {
    HM_TRY(sys::create_directories(parent));
  }
  auto made = make_directory(p);
  // Another process may create the folder between the stat and this mkdir.
  if (!made && made.error().os_code == EEXIST) {
    // Someone else made it meanwhile; fine as long as it is a folder.
    auto again = stat_path(p);
    if (again && again->is_directory()) return {};
  }
  return made;
}

Result<path> canonicalize(const path& p) {
  HM_TRY(enter(Op::canonicalize, p));
  return canonical_beneath(p);
}

Status enter_directory_listing(const path& p) { return enter(Op::readdir, p); }

Status enter_watch(const path& p) { return enter(Op::watch, p); }

// ("", "x") gives "x"; ("d", "x") gives "d/x".
std::string join_relative_name(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out += folder;
  if (!folder.empty()) out += '/';
  out += name;
  return out;
}

std::string join_absolute_name(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out += folder;
  // ("/", "x") gives "/x", ("/ws", "x") gives "/ws/x", and an empty folder also gives "/x".
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

Result<DirectoryReader> DirectoryReader::open(File folder) {
  // fdopendir takes over the descriptor only on success; the release comes after, so on failure
  // the File still closes it.
  DIR* dir = ::fdopendir(folder.fd());
  if (!dir) return last_error();
  folder.release();
  return DirectoryReader(dir);
}

DirectoryReader& DirectoryReader::operator=(DirectoryReader&& other) noexcept {
  if (this != &other) {
    if (dir_) ::closedir(dir_);
    dir_ = other.dir_;
    other.dir_ = nullptr;
  }
  return *this;
}

DirectoryReader::~DirectoryReader() {
  if (dir_) ::closedir(dir_);
}

int DirectoryReader::fd() const { return ::dirfd(dir_); }

Result<std::optional<DirEntryView>> DirectoryReader::next() {
  for (;;) {
    // readdir returns null both at the end and on error; only a reset errno tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir_);
    if (!entry) {
      if (errno != 0) return last_error();
      return std::nullopt;
    }
    // The view points into the DIR stream's buffer and is overwritten by the next readdir.
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    return DirEntryView{name, entry->d_type};
  }
}

Result<std::vector<DirEntry>> read_directory(const path& p) {
  HM_TRY(enter(Op::readdir, p));
  // open_beneath is called directly, so the listing counts at the seam only as readdir, not as
  // open.
  auto folder = HM_TRY(open_beneath(p, O_RDONLY | O_DIRECTORY));
  auto reader = HM_TRY(DirectoryReader::open(std::move(folder)));
  std::vector<DirEntry> entries;
  while (auto entry = HM_TRY(reader.next())) entries.push_back(DirEntry{std::string(entry->name), entry->type});
  return entries;
}

}  // namespace hm::sys
