#pragma once
// The thin file layer: every file-system call of the native side goes through here, so
// errors read the same everywhere ("... (os error N)") and a test can make any one call
// fail on purpose.
//
// Fault injection: a test (or the environment variable HARROWMERE_FAULT) names an
// operation kind, which call of that kind fails (1 = the next one) and the errno it fails
// with, optionally only among calls on paths that end in a given text (a text that ends in
// "/" names a folder instead: every path inside it counts). Calls on an open file count with
// the path it was opened at. Calls are counted from the moment the fault is set. Examples for
// the variable, several separated by commas:
//   HARROWMERE_FAULT=rename:3:EIO          the third rename fails with EIO
//   HARROWMERE_FAULT=write:1+:ENOSPC       every write from the first on fails
//   HARROWMERE_FAULT=remove:2:13           errno given as a number
//   HARROWMERE_FAULT=stat:1:EACCES:/a.md   the first stat of a path ending in "/a.md"
//   HARROWMERE_FAULT=write:3+:ENOSPC:/ws/  every write into a file inside /ws from the third on
//   HARROWMERE_FAULT=rename:1:HOLD:/a.md   the first rename onto "/a.md" does not fail: it waits
//                                          while the file HARROWMERE_FAULT_HOLD names exists
// Kinds: open, read, write, flush (fsync of files and folders), link, rename, exchange
// (the atomic swap of two names), remove (files and empty folders), stat (stat and lstat),
// mkdir, canonicalize, readdir (listing a folder, in every walk), watch (creating the change
// watcher, and each folder it adds a watch on).
// The seam is linked into the driver and the tests only (platform/fault_seam.hpp): the
// program users run has none, and the four calls below do not exist in it.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace hm::sys {

using std::filesystem::path;

enum class Op { open, read, write, flush, link, rename, exchange, remove, stat, mkdir, canonicalize, readdir, watch };

// Makes the `nth` call of kind `op` from now on (1 = the next) fail with `errnum`, and
// the `count - 1` calls after it too (count 0 = every call from then on). With a
// `path_suffix`, only calls on a path ending in it (or inside it, when it ends in "/") are
// counted. Replaces an earlier fault of the same kind.
void inject_fault(Op op, std::uint64_t nth, int errnum, std::uint64_t count = 1, std::string path_suffix = {});
void clear_faults();
// Reads a fault list in the HARROWMERE_FAULT form; on a malformed text nothing changes.
Status set_faults_from_text(std::string_view text);
// How many calls of this kind were made since the process started (faulted ones included).
std::uint64_t operation_count(Op op);

// Refused before any call: the kernel would silently cut the path at the NUL byte.
inline constexpr std::string_view nul_in_path_message = "Path contains characters that are not allowed.";
Status check_path_bytes(std::string_view text);

struct FileInfo {
  mode_t mode = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  std::uint64_t size = 0;
  struct timespec mtime {};
  bool is_directory() const { return S_ISDIR(mode); }
  bool is_regular() const { return S_ISREG(mode); }
  bool is_symlink() const { return S_ISLNK(mode); }
};

// "Absent" is ENOENT or ENOTDIR and nothing else: any other failure to look at a path
// must not be taken as a licence to write there as if it were new.
bool is_absent(const Error& error);

Result<FileInfo> stat_path(const path& p);   // follows links
Result<FileInfo> lstat_path(const path& p);  // the link itself
// nullopt when absent; every other failure is an error.
Result<std::optional<FileInfo>> stat_if_present(const path& p);
Result<std::optional<FileInfo>> lstat_if_present(const path& p);

// A move-only owner of an open descriptor.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.fd_), opened_at_(std::move(other.opened_at_)) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
  int fd() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // The path the file was opened at (empty when not opened by path): what a fault aimed at a
  // folder matches for the calls on the open file.
  const std::string& opened_at() const { return opened_at_; }
  void set_opened_at(std::string path) { opened_at_ = std::move(path); }

 private:
  int fd_ = -1;
  std::string opened_at_;
};

// open(2) with O_CLOEXEC added.
Result<File> open_file(const path& p, int flags, mode_t mode = 0666);
// Creates the file only when nothing is at the path yet (O_EXCL; a link there fails too).
Result<File> create_new_file(const path& p, mode_t mode = 0666);
// Writes everything, retrying interrupted and short writes; a write that accepts nothing
// fails with "failed to write whole buffer".
Status write_all(File& file, std::string_view bytes);
Status flush_file(File& file);  // fsync
Status close_file(File& file);  // reports the close's own error
Status set_file_mode(File& file, mode_t mode);
Status change_mode(const path& p, mode_t mode);  // chmod, links followed
// Reads the whole file at the path (links followed). Only a regular file is read: a pipe
// would block the caller until some other process wrote to it, and a device could be
// endless, so both are refused (a folder gives the system's "Is a directory").
Result<std::string> read_file(const path& p);
inline constexpr std::string_view not_regular_file_message =
    "This is not a regular file (it may be a pipe or a device), so it was not opened: ";
// Opens the file at the path (links followed) for reading a piece at a time; only a regular
// file, as read_file reads. `size` is the file's size when it was opened.
struct OpenedFile {
  File file;
  std::uint64_t size;
};
Result<OpenedFile> open_regular_file(const path& p);
// Reads into `buffer` until it is full or the file ends; gives how many bytes it holds (fewer
// than its size only at the end of the file).
Result<std::size_t> read_up_to(File& file, std::span<char> buffer);
// Looks taken by a background observer (the change watcher's thread). They go around the
// fault seam, so that such a look never uses up a fault a test aimed at a command, and they
// never follow a link at the last step.
// The entry at `p` itself; nullopt when absent.
Result<std::optional<FileInfo>> peek_entry(const path& p);
// The bytes of the regular file at `p`, with its metadata as of the read (never a pipe or device).
struct PeekedFile {
  FileInfo info;
  std::string bytes;
};
Result<PeekedFile> peek_file(const path& p);
// fsync of a folder, so that a rename or link in it survives a power cut.
Status flush_directory(const path& p);

Status link_path(const path& existing, const path& new_name);
// Fails with EEXIST (kind already exists) when anything is at `to`.
Status rename_noreplace(const path& from, const path& to);
// Swaps the two names in one step (renameat2 RENAME_EXCHANGE): each path then names what
// the other named. Both must exist. A file system without the operation fails with EINVAL.
Status exchange_paths(const path& a, const path& b);
// Plain rename(2): replaces `to`. Only for a target the caller knows it may replace.
Status rename_replace(const path& from, const path& to);
Status remove_file(const path& p);
Status remove_directory(const path& p);
Status make_directory(const path& p, mode_t mode = 0777);
// Creates every missing level; an existing folder (or link to one) is fine, anything
// else in the way is an error.
Status create_directories(const path& p);
// realpath(3): absolute, links resolved; the path must exist.
Result<path> canonicalize(const path& p);

struct DirEntry {
  std::string name;
  unsigned char type = 0;  // DT_* from readdir; DT_UNKNOWN on file systems that do not say
};
// The paths of a walk's entries, joined as plain text with one "/": a walk builds one for
// every entry it finds. Here `folder` is relative to the walk's top, "" at the top itself,
// where the name stands alone.
std::string join_relative_name(std::string_view folder, std::string_view name);
// Here `folder` is absolute, with no second "/" after one that ends in it (the root "/").
std::string join_absolute_name(std::string_view folder, std::string_view name);

// One entry as a DirectoryReader gives it: `name` lasts until the reader's next step.
struct DirEntryView {
  std::string_view name;
  unsigned char type = 0;  // as in DirEntry
};
// Reads a folder one entry at a time, so a caller can stop early or look at an entry through
// the folder's descriptor while the listing is open. Owns the folder and closes it.
class DirectoryReader {
 public:
  // Takes over `folder`, which must be open with O_DIRECTORY.
  static Result<DirectoryReader> open(File folder);
  DirectoryReader(DirectoryReader&& other) noexcept : dir_(other.dir_), opened_at_(std::move(other.opened_at_)) {
    other.dir_ = nullptr;
  }
  DirectoryReader& operator=(DirectoryReader&& other) noexcept;
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;
  ~DirectoryReader();
  // The folder's descriptor, for *at() calls on its entries.
  int fd() const;
  // The next entry but "." and "..", in the order the system gives them; nullopt at the end.
  Result<std::optional<DirEntryView>> next();
  // The path the folder was opened at (empty when not opened by path).
  const std::string& opened_at() const { return opened_at_; }

 private:
  DirectoryReader(DIR* dir, std::string opened_at) : dir_(dir), opened_at_(std::move(opened_at)) {}
  DIR* dir_ = nullptr;
  std::string opened_at_;
};
// Every entry but "." and "..", in the order the system gives them.
Result<std::vector<DirEntry>> read_directory(const path& p);
// For a walk that lists a folder through a descriptor it holds: counts the listing as a
// readdir call and gives the fault injected for it, if any.
Status enter_directory_listing(const path& p);
// For the change watcher, which calls inotify itself: counts the creation of a watcher (no
// path) or a watch on a folder as a watch call, and gives the fault injected for it, if any.
Status enter_watch(const path& p);

}  // namespace hm::sys
