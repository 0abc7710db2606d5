#include "workspace/ops/drawings_follow.hpp"

#include "filestore/paths.hpp"
#include "filestore/writers.hpp"
#include "workspace/state.hpp"

namespace hm {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view left_drawings_label = "left-behind";

struct Wording {
  std::string_view not_moved;  // "... could not be moved with it: "
  std::string_view moved;      // "The note was renamed to "
  std::string_view but;        // ", but its drawing could not be moved with it ("
  std::string_view kept;       // "); the drawing was kept in the recovery folder as "
  std::string_view stays;      // ") and stays under the note's old name."
};

constexpr Wording note_wording{
    "The note was not renamed because its drawing could not be moved with it: ",
    "The note was renamed to ",
    ", but its drawing could not be moved with it (",
    "); the drawing was kept in the recovery folder as ",
    ") and stays under the note's old name.",
};

constexpr Wording folder_wording{
    "The folder was not moved because the drawings of its notes could not be moved with it: ",
    "The folder was moved to ",
    ", but the drawings of its notes could not be moved with it (",
    "); they were kept in the recovery folder as ",
    ") and stay under the folder's old name.",
};

}  // namespace

std::vector<stdfs::path> missing_folders(const stdfs::path& folder) {
  std::vector<stdfs::path> missing;
  for (stdfs::path at = folder; at.has_relative_path(); at = at.parent_path()) {
    auto info = sys::stat_if_present(at);
    if (!info || info->has_value()) break;
    missing.push_back(at);
  }
  return missing;
}

Error drawings_did_not_follow(WorkspaceState& service, const stdfs::path& root, const UnfollowedMove& move,
                              const Error& why) {
  const Wording& words = move.kind == MovedKind::note ? note_wording : folder_wording;
  OwnRename back(service, move.target, move.source, move.entry);
  back();
  if (back.settle(move.put_back())) {
    // Only folders this move made, and only while empty: anything put there since stays.
    for (const auto& folder : move.made_folders)
      if (!sys::remove_directory(folder)) break;
    return Error{why.kind, std::string(words.not_moved) + why.text, why.os_code};
  }
  std::string text = std::string(words.moved) + move.target_text + std::string(words.but) + why.text;
  if (auto kept = move_to_recovery(root, move.left_drawings, left_drawings_label))
    return Error{why.kind, text + std::string(words.kept) + workspace_relative_text(root, *kept) + ".", why.os_code};
  return Error{why.kind, text + std::string(words.stays), why.os_code};
}

}  // namespace hm
