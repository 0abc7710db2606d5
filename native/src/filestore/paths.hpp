#pragma once
// Path rules. Texts from the page are judged by Windows rules on every platform ("/" and
// "\" both separate, drive/UNC/device prefixes, reserved device names), so a Workspace
// made here stays usable everywhere. Functions whose comment says "reads the file system"
// look at existing paths; the others are pure.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace hm {

inline constexpr std::string_view hidden_folder_name = ".harrowmere";
inline constexpr std::string_view legacy_hidden_folder_name = ".vexo-daily";

// One component of a text parsed by Windows rules.
enum class PathPart { prefix, root, current, parent, name };
struct PathComponent {
  PathPart kind;
  std::string_view text;
};
std::vector<PathComponent> windows_components(std::string_view text);
// A prefix other than a bare drive, or a drive followed by a separator.
bool is_windows_absolute(std::string_view text);

// The path's bytes as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& p);

// Refuses a text holding U+0000 ("Path contains characters that are not allowed.", invalid
// input). Every text that becomes a path passes here before any file operation.
Status check_path_text(std::string_view text);

// Windows reserves device names (CON, NUL, COM1, ...) but they are ordinary names here, and
// files already named so are notes like any other: only a new such name is refused, so that a
// Workspace never gains names it could not keep on Windows.
enum class ReservedNames {
  refused,         // never
  where_existing,  // for an entry that already exists under that name (needs a root to look in)
  allowed,         // always: a path made from a name that passed already (a drawing's, a note's old name)
};

// Whether a Workspace-relative text may name anything: no NUL, not absolute, no prefix,
// root, leading "." or "..", and (unless allowed) no reserved device name. The empty text
// passes. With no root to look in, `where_existing` refuses.
Status validate_relative_path(std::string_view text, ReservedNames reserved = ReservedNames::refused);
// The same for a text naming something in the Workspace at `root`, where `where_existing`
// reads the file system for the reserved names the text holds.
Status validate_workspace_relative_path(const std::filesystem::path& root, std::string_view text,
                                        ReservedNames reserved = ReservedNames::where_existing);

// Whether an absolute target lies in the canonical root, by its text (as
// validate_workspace_relative_path judges the part below the root) and, once links are
// followed, by its deepest existing ancestor. Reads the file system.
Status ensure_inside_workspace(const std::filesystem::path& root, const std::filesystem::path& target,
                               ReservedNames reserved = ReservedNames::where_existing);

// The absolute path of a note named by the page: path rules, no hidden component, a note
// extension, inside the root. Reads the file system (through ensure_inside_workspace).
Result<std::filesystem::path> resolve_note_path(const std::filesystem::path& root, std::string_view relative,
                                                ReservedNames reserved = ReservedNames::where_existing);

// True when a name component begins with "." (prefixes, roots, "." and ".." do not count).
bool has_hidden_component(std::string_view text);
inline bool has_hidden_component(const std::filesystem::path& p) { return has_hidden_component(std::string_view(p.native())); }

// .md, .markdown or .txt, in any ASCII letter case.
bool is_supported_note_extension(const std::filesystem::path& p);

// The text of a relative path with "/" between components.
std::string relative_path_text(const std::filesystem::path& relative);
// relative_path_text of `absolute` taken relative to `root` (component by component).
std::string workspace_relative_text(const std::filesystem::path& root, const std::filesystem::path& absolute);

// Joins each non-empty "/"-separated piece onto the base. Does not validate the pieces.
std::filesystem::path join_relative_text(const std::filesystem::path& base, std::string_view text);

// Component-wise prefix test ("/a/bc" does not begin with "/a/b"); "." and empty
// components are ignored, ".." is kept as a component.
bool path_starts_with(const std::filesystem::path& p, const std::filesystem::path& base);

// The text lower-cased by the full Unicode rules; bytes that are not UTF-8 become U+FFFD first.
std::string lowercase_text(std::string_view text);

// Whether two paths name one location. When both exist they are the same file (device
// and inode); otherwise their canonical (or given) texts are compared after full Unicode
// lower-casing. Reads the file system; never fails.
bool same_canonical_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether both paths exist (links followed) and lead to one entry: same device and inode.
// Names that differ only in letter case are one entry only where the file system says so.
bool same_existing_entry(const std::filesystem::path& a, const std::filesystem::path& b);

// The display form: "\\?\UNC\" becomes "\\", a leading "\\?\" is dropped.
std::string strip_verbatim_prefix(const std::filesystem::path& p);

// The Workspace's hidden folder: ".harrowmere", or an existing ".vexo-daily" when there is
// no ".harrowmere" folder. Reads the file system; creates nothing.
std::filesystem::path hidden_app_folder(const std::filesystem::path& root);

}  // namespace hm
