#pragma once
// The walks that find a Workspace's notes and folders. They never leave the Workspace through
// a link, end on link loops (each folder is walked once), skip hidden names and names the page
// could not address (a "\" or bytes that are not UTF-8), and lose only the contents of a
// subfolder that cannot be read.
//
// They read folders relative to open descriptors and take each entry's kind from the listing
// itself, so a walk costs little more than the system's own listing: only links are resolved,
// and whether a folder lies inside the Workspace is settled once per folder, not per file.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "records/records.hpp"

namespace hm {

// The folders already walked in one listing, by device and inode (one entry per folder,
// whatever path led to it).
class VisitedFolders {
 public:
  // False when the folder was walked already.
  bool insert(dev_t dev, ino_t ino) { return set_.emplace(dev, ino).second; }
  std::size_t size() const { return set_.size(); }

 private:
  struct Hash {
    std::size_t operator()(const std::pair<dev_t, ino_t>& k) const noexcept {
      return std::hash<ino_t>{}(k.second) * 31u ^ std::hash<dev_t>{}(k.first);
    }
  };
  std::unordered_set<std::pair<dev_t, ino_t>, Hash> set_;
};

// Appends the relative path text ("/"-separated) of every note below `folder` (the canonical
// root itself or a folder inside it). A folder that is not inside the root gives nothing.
// Fails when `folder` cannot be canonicalized, or when it is the root and cannot be listed.
Status collect_note_paths(const std::filesystem::path& root, const std::filesystem::path& folder,
                          std::vector<std::string>& out, VisitedFolders& visited);

// Every note of the Workspace, sorted by byte order.
Result<std::vector<std::string>> list_note_paths(const std::filesystem::path& root);

// Appends every visible folder below `folder` (a folder reached again through a link is
// listed under that path too, but walked once). Fails as `collect_note_paths`.
Status collect_folder_paths(const std::filesystem::path& root, const std::filesystem::path& folder,
                            std::vector<std::string>& out, VisitedFolders& visited);

// Every visible folder of the Workspace, sorted by byte order.
Result<std::vector<std::string>> list_folder_paths(const std::filesystem::path& root);

// The entry of one note (links followed); nullopt when its metadata cannot be read.
std::optional<FileEntry> file_entry_for_path(const std::filesystem::path& root, std::string_view relative);

// What `list_note_paths` and `file_entry_for_path` together give, in one walk: each note's
// metadata is read beside its folder's listing instead of by its full path afterwards.
// `before_reading`, when given, is called with each folder's canonical path before the folder
// is read; its false ends the listing with an error.
Result<std::vector<FileEntry>> list_file_entries(const std::filesystem::path& root,
                                                  const std::function<bool(const std::string&)>& before_reading = {});

// For the sweeps after interrupted writes and renames: every regular file below `folder`, and
// every hidden folder (reported, not entered), hidden names and names that are not text
// included, as the absolute path of its folder and its name, with links followed only inside
// the root and each folder walked once. Folders that cannot be read are skipped, `folder`
// included. A sweep wants a few names of a whole Workspace, so it makes a path only for those.
Status collect_files_for_sweep(const std::filesystem::path& root, const std::filesystem::path& folder,
                               const std::function<void(std::string_view folder, std::string_view name)>& on_file);

}  // namespace hm
