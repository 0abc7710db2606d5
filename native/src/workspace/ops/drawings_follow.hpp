#pragma once
// A note or folder moves with its drawings or not at all. When the drawings cannot follow, the
// entry is put back where it was, so the pair stays together and nothing is left under the old
// name for a later note of that name to take as its own.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace hm {

class WorkspaceState;

// The folders that creating `folder` with its missing parents would make, deepest first.
// Reads the file system; a folder it cannot look at counts as there.
std::vector<std::filesystem::path> missing_folders(const std::filesystem::path& folder);

enum class MovedKind { note, folder };

struct UnfollowedMove {
  MovedKind kind;
  std::filesystem::path source;  // where the entry was
  std::filesystem::path target;  // where it is now
  sys::FileInfo entry;           // the moved entry, as read before the move
  std::string target_text;       // the target's relative text, for the user
  // Where the drawings still are (the old drawing, or the old ink folder).
  std::filesystem::path left_drawings;
  // The folders made for the target, deepest first: removed again when empty.
  std::vector<std::filesystem::path> made_folders;
  // Renames the entry at `target` back to `source`.
  std::function<Status()> put_back;
};

// After the entry moved and its drawings failed to follow with `why`: puts the entry back
// (recorded as our own write), and when even that fails moves the drawings left behind into the
// recovery folder. Gives the error that tells the user which of these happened.
Error drawings_did_not_follow(WorkspaceState& service, const std::filesystem::path& root, const UnfollowedMove& move,
                              const Error& why);

}  // namespace hm
