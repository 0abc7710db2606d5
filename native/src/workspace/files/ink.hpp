#pragma once
// Where a note's drawing lives, and moving drawings along with their notes and folders.
// The drawing is the page's own JSON text; nothing here reads inside it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace hm {

// A drawing file larger than this is not read: the page would have to parse and draw all of it
// at once. Nor is one written, or a drawing saved past it could never be opened again. Both
// refusals start with `ink_too_large_code`, which the page tells apart.
inline constexpr std::uint64_t max_note_ink_bytes = 8 * 1024 * 1024;
inline constexpr std::string_view ink_too_large_code = "INK_TOO_LARGE|";
// "INK_TOO_LARGE|This note's drawing file is 76.2 MB, larger than the 8 MB a drawing may be."
std::string ink_too_large_message(std::uint64_t size);
// "INK_TOO_LARGE|This drawing is 8.0004 MB, larger than the 8 MB a drawing may be. It was not saved."
std::string ink_save_too_large_message(std::uint64_t size);
// `size` (larger than `limit`) in MB with one decimal, or as many more as it takes not to read
// as the limit itself: 8,389,008 bytes against 8 MB is "8.0004", never "8.0".
std::string megabytes_above(std::uint64_t size, std::uint64_t limit);

// hidden folder / "ink" / the note's relative text + ".ink.json", the note's folders repeated
// under "ink". The text must pass the note path rules; the note itself need not exist (it may
// have moved already), so a name Windows reserves counts as the note's own.
Result<std::filesystem::path> note_ink_path(const std::filesystem::path& root, std::string_view relative);

// Writes `content` as the drawing at `ink` (from `note_ink_path`) in place of the version of
// revision `expected` (none: the page saw no drawing there). Any other version the write
// displaces (another program's, a sync tool's) is kept in the recovery folder first, under the
// name the verified writer gives a kept prior version; its path is given.
Result<std::optional<std::filesystem::path>> write_note_ink(const std::filesystem::path& root,
                                                            const std::filesystem::path& ink, std::string_view content,
                                                            const std::optional<std::string>& expected);

// Removes the drawing at `ink`, the version of revision `expected`. Any other version found there
// is kept in the recovery folder instead, and its path given. No drawing is success.
Result<std::optional<std::filesystem::path>> remove_note_ink(const std::filesystem::path& root,
                                                             const std::filesystem::path& ink,
                                                             const std::optional<std::string>& expected);

// Moves the drawing of note `from` to that of note `to`. No drawing (or something other than
// a file in its place) is success; an existing drawing at `to` is never replaced.
Status move_note_ink(const std::filesystem::path& root, std::string_view from, std::string_view to);

// Moves a note into the recovery folder and its drawing with it: both under `label` and one
// suffix ("Plan.md.label.S.bak" beside "Plan.md.ink.json.label.S.bak"), so the pair can be found
// again. Gives the note's new path; a drawing that cannot follow stays where it was.
Result<std::filesystem::path> move_note_to_recovery(const std::filesystem::path& root, std::string_view relative,
                                                    const std::filesystem::path& note, std::string_view label);

// The recovery label of a drawing found under the name a note or folder is about to take.
inline constexpr std::string_view orphaned_ink_label = "orphaned";

// A drawing at `relative` whose note is absent belongs to a note that is gone: it goes to the
// recovery folder under `label`, so that a note written there next does not inherit it.
Status retire_orphan_ink(const std::filesystem::path& root, std::string_view relative, std::string_view label);

// The ink folder that mirrors Workspace folder `relative` ("/"-separated).
std::filesystem::path ink_folder_of(const std::filesystem::path& root, std::string_view relative);

// Before a folder takes the name `relative` (absent until now): drawings already under that name
// belong to notes that are gone, and go to the recovery folder under `label`.
Status retire_orphan_ink_folder(const std::filesystem::path& root, std::string_view relative, std::string_view label);

// Moves the ink folder that mirrors Workspace folder `old_relative` to mirror `new_relative`
// ("/"-separated texts). No such ink folder is success.
Status move_ink_folder(const std::filesystem::path& root, std::string_view old_relative,
                       std::string_view new_relative);

}  // namespace hm
