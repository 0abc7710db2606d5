#pragma once
// Renames and name comparisons shared by the note and folder commands. No rename here ever
// replaces an existing entry: a target that exists, or appears in the meantime, fails the
// rename with the "already exists" kind and nothing moves.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace hm {

// Same length and equal once ASCII letters are folded; every other byte compared exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// True when the last names of `a` and `b` differ byte for byte but are equal once both are
// lower-cased by the full Unicode rules.
bool is_case_only_rename(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the folder holding `p` lists another entry whose name differs from p's last name
// only in letter case (full Unicode lower-casing). An unreadable folder lists nothing.
// An entry that is `except` itself (same device and inode) does not count: the entry being
// renamed is no rival to its own new name.
bool has_case_variant_sibling(const std::filesystem::path& p, const std::filesystem::path& except = {});

// Whether a metadata read of `p` (links followed) finds something there. Only ENOENT and
// ENOTDIR count as absent: any other failure is returned as the error.
Result<bool> path_exists(const std::filesystem::path& p);

// The start of the hidden name through which a case-only rename passes: marker, unique
// suffix, ".", the entry's old name.
inline constexpr std::string_view rename_temp_marker = ".harrowmere-rename-";
// The old name carried by such a temporary name; nullopt when the name is not one, or is one
// of the older form that carried none.
std::optional<std::string> interrupted_rename_original(std::string_view name);

// A rename to a name that differs only in letter case, made through a hidden temporary name
// beside the source so that it also works where the two names are one entry. `before_rename`
// runs right before each of the two renames (the commands record their own writes there).
// When the second rename fails the source is put back and that failure is returned.
Status rename_via_temp(const std::filesystem::path& source, const std::filesystem::path& target,
                       const std::function<void()>& before_rename = {});

// A rename that failed because the new name is taken, told in the command's own words
// (`taken`, kind "already exists"); any other outcome is given as it is.
Status name_taken_as(std::string_view taken, Status renamed);

}  // namespace hm
