#pragma once
// Where a note's drawing lives, and moving drawings along with their notes and folders.
// The drawing is the page's own JSON text; nothing here reads inside it.
#include <filesystem>
#include <string_view>

#include "platform/error.hpp"

namespace hm {

// hidden folder / "ink" / the note's relative text + ".ink.json", the note's folders repeated
// under "ink". The text must pass the note path rules; the note itself need not exist.
Result<std::filesystem::path> note_ink_path(const std::filesystem::path& root, std::string_view relative);

// Moves the drawing of note `from` to that of note `to`. No drawing (or something other than
// a file in its place) is success; an existing drawing at `to` is never replaced.
Status move_note_ink(const std::filesystem::path& root, std::string_view from, std::string_view to);

// Moves the ink folder that mirrors Workspace folder `old_relative` to mirror `new_relative`
// ("/"-separated texts). No such ink folder is success.
Status move_ink_folder(const std::filesystem::path& root, std::string_view old_relative,
                       std::string_view new_relative);

}  // namespace hm
