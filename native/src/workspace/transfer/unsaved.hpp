#pragma once
// The one recovery copy of each editor's text that cannot be saved (a conflict, a removed
// note, a read-only turn, a failed save): kept from the moment the editor cannot save it,
// replaced as the text changes and removed once it is saved or the user drops it, so that
// ending the program never has to wait for the page to keep it. The copy lies in the
// Workspace's recovery folder; where the Workspace cannot take it (a full disk, a drive gone),
// in the program's own data folder. The page names an editor by a key; every file name is
// built here, and only files kept here are ever replaced or removed.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error.hpp"
#include "records/records.hpp"

namespace hm {

// The name copies take: the note's file name (only the last component of `name` counts;
// "Untitled.md" without one) + ".unsaved." + a unique suffix + ".bak".
std::string unsaved_copy_name(const std::optional<std::string>& name);
// The name a version that the user's text replaced takes, as a note's replaced version does:
// the same file name + ".previous-" + a unique suffix + ".bak", so that it never reads as the
// user's own unsaved text.
std::string replaced_copy_name(const std::optional<std::string>& name);

// The folder of the program's own recovery copies: the data folder's "recovery".
Result<std::filesystem::path> data_recovery_folder();

class UnsavedKeeper {
 public:
  // Keeps `content` as the editor's one copy, replacing the copy kept before. `root` is the
  // active Workspace's canonical root, or the error that stands for it.
  Result<KeptText> keep(const Result<std::filesystem::path>& root, const std::string& key,
                        const std::optional<std::string>& name, std::string_view content);
  // Removes the editor's copy when it still holds what was kept. A key without a copy is no error.
  Status drop(const std::string& key);
  // Another Workspace is active: the copies stay as they are, and no later keep or drop of
  // a key touches them.
  void forget_all();

 private:
  struct File {
    std::filesystem::path path;
    std::string revision;
  };
  struct Copy {
    File file;
    // The Workspace the copy lies in; none for a copy in the data folder.
    std::optional<std::filesystem::path> workspace;
    // Earlier copies of the editor elsewhere that could not be removed yet (a drive gone).
    std::vector<File> earlier;
  };
  std::optional<Copy> held(const std::string& key) const;
  void hold(const std::string& key, Copy copy);
  // Removes each file that still holds what was kept; gives those that could not be removed.
  static std::vector<File> remove_unchanged(std::vector<File> files);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Copy> copies_;
};

}  // namespace hm
