/*
 * Supports renaming Workspace entries: it detects renames that change only letter case and
 * siblings whose names differ from one only by case. `rename_via_temp` moves an entry in two
 * no-replace steps through a temporary name in the same folder, and that name carries the old name
 * after a marker and a numeric suffix. `interrupted_rename_original` reads the old name back from
 * such a temporary name, so an entry stranded between the two steps can be recognized.
 * `name_taken_as` rewrites the text of a rename's already-exists refusal.
 */
#include "filestore/rename.hpp"

#include <string>

#include "filestore/paths.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"

namespace hm {

namespace stdfs = std::filesystem;

namespace {

// Empty when the path ends in anything but a name, such as a root or "..".
std::string last_name_text(const stdfs::path& p) {
  const auto components = windows_components(p.native());
  if (components.empty() || components.back().kind != PathPart::name) return {};
  return std::string(components.back().text);
}

}  // namespace

// Only ASCII letters are folded; other bytes must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_case_only_rename(const stdfs::path& a, const stdfs::path& b) {
  const std::string name_a = last_name_text(a);
  const std::string name_b = last_name_text(b);
  // Identical names are no case-only rename; "a.md" to "A.md" is one, judged by full Unicode
  // lower-casing.
  if (name_a.empty() || name_b.empty() || name_a == name_b) return false;
  return lowercase_text(name_a) == lowercase_text(name_b);
}

bool has_case_variant_sibling(const stdfs::path& p, const stdfs::path& except) {
  const std::string name = last_name_text(p);
  if (name.empty() || !p.has_parent_path()) return false;
  const std::string lowered = lowercase_text(name);
  auto entries = sys::read_directory(p.parent_path());
  // A folder that cannot be listed counts as having no such sibling.
  if (!entries) return false;
  for (const auto& entry : *entries)
    if (entry.name != name && lowercase_text(entry.name) == lowered &&
        (except.empty() || !same_existing_entry(p.parent_path() / entry.name, except)))
      return true;
  return false;
}

Result<bool> path_exists(const stdfs::path& p) {
  auto info = HM_TRY(sys::stat_if_present(p));
  return info.has_value();
}

// Expects the marker, digits "-" digits "-" digits, a ".", and then the old name: marker +
// "12-3-45.a.md" gives "a.md".
std::optional<std::string> interrupted_rename_original(std::string_view name) {
  if (!name.starts_with(rename_temp_marker)) return std::nullopt;
  name.remove_prefix(rename_temp_marker.size());
  // The unique suffix: three runs of digits joined by "-".
  for (int run = 0; run < 3; ++run) {
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    // A run must be non-empty and followed by a character, so a name ending right after digits is
    // not one.
    if (digits == 0 || digits == name.size()) return std::nullopt;
    const char after = name[digits];
    if (after != (run < 2 ? '-' : '.')) return std::nullopt;
    name.remove_prefix(digits + 1);
  }
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

Status rename_via_temp(const stdfs::path& source, const stdfs::path& target,
                       const std::function<void()>& before_rename) {
  if (!source.has_parent_path() || source.parent_path() == source)
    return fail(ErrorKind::invalid_input, "No parent folder.");
  // The old name rides along in the temporary one, so that an entry stranded there by a
  // crash between the two renames can be put back under it.
  const stdfs::path temp =
      source.parent_path() / bounded_file_name(std::string(rename_temp_marker) + unique_suffix() + ".",
                                               source.filename().native(), "");
  // Called before each of the two renames.
  if (before_rename) before_rename();
  HM_TRY(sys::rename_noreplace(source, temp));
  if (before_rename) before_rename();
  // No-replace here too, so an existing target fails this step and the entry goes back to its old
  // name.
  auto renamed = sys::rename_noreplace(temp, target);
  if (!renamed) {
    // Put the entry back under its old name; if even that fails it stays, hidden, beside it.
    (void)sys::rename_noreplace(temp, source);
    return renamed;  // pass-up: after putting the entry back
  }
  return {};
}

// Only an already-exists refusal gets the text `taken`; success and every other error pass through
// unchanged.
Status name_taken_as(std::string_view taken, Status renamed) {
  if (!renamed && renamed.error().kind == ErrorKind::already_exists)
    return fail(ErrorKind::already_exists, std::string(taken));
  return renamed;
}

}  // namespace hm
