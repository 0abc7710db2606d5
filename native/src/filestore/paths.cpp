/*
 * Judges path texts from the page by Windows parsing rules and checks real paths against the
 * Workspace root. `parse_prefix` and `windows_components` split a text into prefix, root and named
 * components. `check_relative_text` walks those components, and a callback decides whether a
 * reserved device name may stay. `ensure_inside_workspace` first compares split native paths as
 * text, then looks at the deepest existing ancestor with links followed. `resolve_note_path` runs
 * these checks in order. The comparison helpers test device and inode when both paths exist, and
 * otherwise compare lower-cased canonical text.
 */
#include "filestore/paths.hpp"

#include <unicode/ustring.h>

#include <array>
#include <optional>

#include "json/utf8.hpp"
#include "platform/beneath.hpp"
#include "platform/fs.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;

bool is_sep(char c) { return c == '/' || c == '\\'; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

enum class PrefixKind { verbatim, verbatim_unc, verbatim_disk, device, unc, disk };
struct Prefix {
  PrefixKind kind;
  std::size_t length;
};

// Inside a verbatim prefix only "\" separates; everywhere else "/" does too.
enum class Separators { both, backslash_only };

bool separates(char c, Separators separators) {
  return separators == Separators::backslash_only ? c == '\\' : is_sep(c);
}

// The text up to the next separator and what follows that separator.
std::pair<std::string_view, std::string_view> next_component(std::string_view text, Separators separators) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (separates(text[i], separators)) return {text.substr(0, i), text.substr(i + 1)};
  }
  return {text, {}};
}

bool starts_with_drive(std::string_view text) { return text.size() >= 2 && is_ascii_alpha(text[0]) && text[1] == ':'; }

// Returns the prefix's kind and its length in bytes. Examples: "\\?\UNC\srv\share\x" gives 8+3+1+5
// = 17, "\\?\C:" gives 6, "\\.\COM1\x" gives 4+4 = 8, "\\srv\share" gives 2+3+1+5 = 11 and "C:"
// gives 2.
std::optional<Prefix> parse_prefix(std::string_view t) {
  if (t.size() >= 2 && is_sep(t[0]) && is_sep(t[1])) {
    const std::string_view rest = t.substr(2);
    // A verbatim prefix means something else when written with "/", so it needs "\".
    if (rest.size() >= 2 && rest[0] == '?' && is_sep(rest[1]) && t.substr(0, 4).find('/') == std::string_view::npos) {
      const std::string_view r = t.substr(4);
      if (r.size() >= 4 && r.substr(0, 3) == "UNC" && is_sep(r[3])) {
        auto [server, after] = next_component(r.substr(4), Separators::backslash_only);
        auto [share, unused] = next_component(after, Separators::backslash_only);
        (void)unused;
        return Prefix{PrefixKind::verbatim_unc, 8 + server.size() + (share.empty() ? 0 : 1 + share.size())};
      }
      // The drive must be followed by the end or a "\"; "\\?\C:foo" becomes a plain verbatim
      // prefix named "C:foo".
      if (starts_with_drive(r) && (r.size() == 2 || is_sep(r[2]))) return Prefix{PrefixKind::verbatim_disk, 6};
      auto [name, unused] = next_component(r, Separators::backslash_only);
      (void)unused;
      return Prefix{PrefixKind::verbatim, 4 + name.size()};
    }
    if (rest.size() >= 2 && rest[0] == '.' && is_sep(rest[1])) {
      auto [name, unused] = next_component(t.substr(4), Separators::both);
      (void)unused;
      return Prefix{PrefixKind::device, 4 + name.size()};
    }
    auto [server, after] = next_component(rest, Separators::both);
    auto [share, unused] = next_component(after, Separators::both);
    (void)unused;
    // A server alone ("\\srv") is no prefix, so the caller sees a root followed by names.
    if (!server.empty() && !share.empty()) return Prefix{PrefixKind::unc, 2 + server.size() + 1 + share.size()};
    return std::nullopt;
  }
  if (starts_with_drive(t)) return Prefix{PrefixKind::disk, 2};
  return std::nullopt;
}

bool is_verbatim(const std::optional<Prefix>& p) {
  return p && (p->kind == PrefixKind::verbatim || p->kind == PrefixKind::verbatim_unc ||
               p->kind == PrefixKind::verbatim_disk);
}

// Only the part before the first dot counts, with trailing spaces and dots removed and ASCII case
// folded. So "nul.txt" and "con .md" are reserved; "COM0", "COM10" and ".con" are not.
bool is_reserved_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
  if (stem.empty()) return false;
  std::string upper(stem);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  static constexpr std::array<std::string_view, 5> plain{"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (auto name : plain)
    if (upper == name) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

// A Linux path as a rooted flag and its components ("" and "." dropped, ".." kept).
struct SplitPath {
  bool rooted = false;
  std::vector<std::string_view> parts;
};
// The loop runs to start == size so the final piece is read; "/a//b/" gives rooted with [a, b],
// and "" gives unrooted with no parts.
SplitPath split_native(std::string_view text) {
  SplitPath out;
  out.rooted = !text.empty() && text.front() == '/';
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") out.parts.push_back(part);
    start = end + 1;
  }
  return out;
}

// Rootedness must match too, so a relative path never starts with an absolute base.
bool split_starts_with(const SplitPath& p, const SplitPath& base) {
  if (p.rooted != base.rooted || p.parts.size() < base.parts.size()) return false;
  for (std::size_t i = 0; i < base.parts.size(); ++i)
    if (p.parts[i] != base.parts[i]) return false;
  return true;
}

// With count 0 this gives "/" for a rooted path and "." otherwise, so the result is never an empty
// path.
stdfs::path join_split(const SplitPath& p, std::size_t count) {
  std::string text = p.rooted ? "/" : "";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += '/';
    text += p.parts[i];
  }
  return stdfs::path(text.empty() ? "." : text);
}

std::unexpected<Error> denied(std::string text) { return fail(ErrorKind::permission_denied, std::move(text)); }
std::unexpected<Error> resolves_outside() { return denied("Path resolves outside the active Workspace."); }

// Falls back to the given path when it cannot be canonicalized, so two missing paths still compare
// by their text.
std::string comparable_text(const stdfs::path& p) {
  auto canonical = sys::canonicalize(p);
  std::string text = strip_verbatim_prefix(canonical ? *canonical : p);
  for (char& c : text)
    if (c == '\\') c = '/';
  return lowercase_text(text);
}

}  // namespace

// Example: "C:\a\..\b" gives prefix "C:", root "\", name "a", parent "..", name "b". Empty pieces
// from doubled separators are dropped, and "." is dropped except as a leading relative component.
std::vector<PathComponent> windows_components(std::string_view text) {
  std::vector<PathComponent> out;
  const auto prefix = parse_prefix(text);
  const Separators separators = is_verbatim(prefix) ? Separators::backslash_only : Separators::both;
  std::size_t pos = 0;
  if (prefix) {
    out.push_back({PathPart::prefix, text.substr(0, prefix->length)});
    pos = prefix->length;
  }
  // "C:a" has a prefix but no root (drive-relative), so "a" is its first name.
  const bool rooted = pos < text.size() && is_sep(text[pos]);
  if (rooted) {
    out.push_back({PathPart::root, text.substr(pos, 1)});
    ++pos;
  }
  bool first = true;
  while (pos <= text.size()) {
    std::size_t end = pos;
    while (end < text.size() && !separates(text[end], separators)) ++end;
    const std::string_view piece = text.substr(pos, end - pos);
    if (piece == ".") {
      // Kept only as the very first component of a text with neither prefix nor root.
      if (first && !prefix && !rooted) out.push_back({PathPart::current, piece});
    } else if (piece == "..") {
      out.push_back({PathPart::parent, piece});
    } else if (!piece.empty()) {
      out.push_back({PathPart::name, piece});
    }
    first = false;
    pos = end + 1;
  }
  return out;
}

// "C:" and "C:a" are not absolute, while every UNC, device or verbatim prefix is; "\a" is not
// absolute here, but `check_relative_text` still refuses its root.
bool is_windows_absolute(std::string_view text) {
  const auto prefix = parse_prefix(text);
  if (!prefix) return false;
  if (prefix->kind != PrefixKind::disk) return true;
  return text.size() > 2 && is_sep(text[2]);
}

std::string path_text(const stdfs::path& p) { return utf8_lossy(p.native()); }

Status check_path_text(std::string_view text) { return sys::check_path_bytes(text); }

namespace {

// The relative-path rules, component by component in order. `may_keep_reserved(component,
// prefix)` tells whether a reserved name may stand, where `prefix` is the text up to and
// including that component.
template <class MayKeepReserved>
Status check_relative_text(std::string_view text, MayKeepReserved&& may_keep_reserved) {
  HM_TRY(check_path_text(text));
  if (is_windows_absolute(text)) return denied("Absolute paths are not allowed.");
  for (const auto& component : windows_components(text)) {
    if (component.kind != PathPart::name) return denied("Parent traversal and path prefixes are not allowed.");
    if (!is_reserved_device_name(component.text)) continue;
    // Component texts are views into `text`, so the pointer difference gives their offset; for
    // "a/nul/b" the callback gets "a/nul".
    const std::size_t end = static_cast<std::size_t>(component.text.data() - text.data()) + component.text.size();
    // A failed file-system look inside the callback passes up as this function's error.
    const bool keep = HM_TRY(may_keep_reserved(text.substr(0, end)));
    if (!keep)
      return fail(ErrorKind::invalid_input, "Reserved file name is not allowed: " + std::string(component.text));
  }
  return {};
}

}  // namespace

Status validate_relative_path(std::string_view text, ReservedNames reserved) {
  return check_relative_text(text, [reserved](std::string_view) -> Result<bool> {
    return reserved == ReservedNames::allowed;
  });
}

Status validate_workspace_relative_path(const stdfs::path& root, std::string_view text, ReservedNames reserved) {
  return check_relative_text(text, [&root, reserved](std::string_view prefix) -> Result<bool> {
    if (reserved != ReservedNames::where_existing) return reserved == ReservedNames::allowed;
    stdfs::path at = root;
    // Every earlier component already passed as a name, so this rebuilds root/a/nul exactly;
    // `lstat_if_present` does not follow a link named so, so a link already named so is kept as
    // well.
    for (const auto& component : windows_components(prefix)) at /= std::string(component.text);
    auto present = HM_TRY(sys::lstat_if_present(at));
    return present.has_value();
  });
}

// `root` is expected in canonical form, since the last step compares a canonicalized ancestor
// against it.
Status ensure_inside_workspace(const stdfs::path& root, const stdfs::path& target, ReservedNames reserved) {
  HM_TRY(check_path_text(target.native()));
  const SplitPath root_split = split_native(root.native());
  const SplitPath target_split = split_native(target.native());
  // split_native keeps "..", so a target like root/../x passes this text test, but its remainder
  // holds ".." and is refused next.
  if (!target.is_absolute() || !split_starts_with(target_split, root_split))
    return denied("Path escapes the active Workspace.");
  std::string remainder;
  for (std::size_t i = root_split.parts.size(); i < target_split.parts.size(); ++i) {
    if (!remainder.empty()) remainder += '/';
    remainder += target_split.parts[i];
  }
  HM_TRY(validate_workspace_relative_path(root, remainder, reserved));

  // Judge the deepest ancestor that exists, once links are followed, so that a link on the
  // way cannot lead a not-yet-existing target out of the Workspace.
  for (std::size_t count = target_split.parts.size();; --count) {
    const stdfs::path current = join_split(target_split, count);
    // Under the active root every look is made beneath it, so a way outside shows as that refusal.
    auto info = sys::stat_if_present(current);
    // The outside-root case is tested before the general pass-up, so a lookup escaping the root
    // gets the Workspace refusal text.
    if (!info && sys::is_outside_root(info.error())) return resolves_outside();
    if (!info) return std::unexpected(info.error());  // pass-up: after the outside-root case
    if (*info) {
      // The look was made beneath a root inside this one: where it led is inside already.
      if (sys::confined_under(current, root)) return {};
      auto canonical = sys::canonicalize(current);
      if (!canonical && sys::is_outside_root(canonical.error())) return resolves_outside();
      if (!canonical) return std::unexpected(canonical.error());  // pass-up: after the outside-root case
      if (path_starts_with(*canonical, root)) return {};
      return resolves_outside();
    }
    // Reached only when even "/" is missing at count 0; with the root present, the walk stops at
    // the root at the latest.
    if (count == 0) return denied("Path has no valid Workspace parent.");
  }
}

Result<stdfs::path> resolve_note_path(const stdfs::path& root, std::string_view relative, ReservedNames reserved) {
  // The order matters: "." and ".." are refused before the hidden test, where "." would otherwise
  // read as a hidden name.
  HM_TRY(validate_workspace_relative_path(root, relative, reserved));
  if (has_hidden_component(relative))
    return denied("Hidden and internal files (such as .harrowmere or .git) cannot be opened as notes.");
  stdfs::path joined = root;
  // Both "/" and "\" separate here, so "notes\a.md" becomes root/notes/a.md.
  for (const auto& component : windows_components(relative)) joined /= std::string(component.text);
  if (!is_supported_note_extension(joined))
    return fail(ErrorKind::invalid_input, "Only .md, .markdown, and .txt files are supported.");
  HM_TRY(ensure_inside_workspace(root, joined, reserved));
  return joined;
}

bool has_hidden_component(std::string_view text) {
  for (const auto& component : windows_components(text))
    if (component.kind == PathPart::name && component.text.front() == '.') return true;
  return false;
}

bool is_supported_note_extension(const stdfs::path& p) {
  const auto components = windows_components(p.native());
  if (components.empty() || components.back().kind != PathPart::name) return false;
  const std::string_view name = components.back().text;
  const auto dot = name.rfind('.');
  // A name with nothing before its last dot (".md") or no dot has no extension; "a." yields an
  // empty extension, which is refused next.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  if (extension.empty() || !is_valid_utf8(extension)) return false;
  std::string lower(extension);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "md" || lower == "markdown" || lower == "txt";
}

// Every backslash becomes "/", including one that is part of a Linux file name.
std::string relative_path_text(const stdfs::path& relative) {
  std::string text = path_text(relative);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

std::string workspace_relative_text(const stdfs::path& root, const stdfs::path& absolute) {
  const SplitPath root_split = split_native(root.native());
  const SplitPath split = split_native(absolute.native());
  // A path outside the root comes back whole, as its own text; the root itself gives "".
  if (!split_starts_with(split, root_split)) return relative_path_text(absolute);
  std::string text;
  for (std::size_t i = root_split.parts.size(); i < split.parts.size(); ++i) {
    if (!text.empty()) text += '/';
    text += split.parts[i];
  }
  return relative_path_text(stdfs::path(text));
}

// Empty pieces are skipped, so "a//b/" joins as base/a/b; "." and ".." are joined as they stand.
stdfs::path join_relative_text(const stdfs::path& base, std::string_view text) {
  stdfs::path out = base;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out /= std::string(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool path_starts_with(const stdfs::path& p, const stdfs::path& base) {
  return split_starts_with(split_native(p.native()), split_native(base.native()));
}

// Each ICU step is called twice: first with no buffer to learn the length (U_BUFFER_OVERFLOW_ERROR
// is expected there), then to convert. Any other failure returns the input unchanged. The empty
// locale name gives the root locale's rules.
std::string lowercase_text(std::string_view text) {
  const std::string fallback(text);
  UErrorCode err = U_ZERO_ERROR;
  int32_t wide_len = 0;
  u_strFromUTF8WithSub(nullptr, 0, &wide_len, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return fallback;
  std::u16string wide(static_cast<std::size_t>(wide_len), u'\0');
  err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), wide_len, nullptr, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &err);
  if (U_FAILURE(err)) return fallback;

  err = U_ZERO_ERROR;
  const int32_t lower_len = u_strToLower(nullptr, 0, wide.data(), wide_len, "", &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return fallback;
  std::u16string lower(static_cast<std::size_t>(lower_len), u'\0');
  err = U_ZERO_ERROR;
  u_strToLower(lower.data(), lower_len, wide.data(), wide_len, "", &err);
  if (U_FAILURE(err)) return fallback;

  err = U_ZERO_ERROR;
  int32_t out_len = 0;
  u_strToUTF8(nullptr, 0, &out_len, lower.data(), lower_len, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return fallback;
  std::string out(static_cast<std::size_t>(out_len), '\0');
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), out_len, nullptr, lower.data(), lower_len, &err);
  if (U_FAILURE(err)) return fallback;
  return out;
}

bool same_canonical_path(const stdfs::path& a, const stdfs::path& b) {
  // Letter case alone does not make one file here: "a.md" and "A.md" can both exist.
  auto info_a = sys::stat_path(a);
  auto info_b = sys::stat_path(b);
  // Device and inode settle it only when both stats succeed; if either fails, the texts are
  // compared.
  if (info_a && info_b) return info_a->dev == info_b->dev && info_a->ino == info_b->ino;
  return comparable_text(a) == comparable_text(b);
}

bool same_existing_entry(const stdfs::path& a, const stdfs::path& b) {
  auto info_a = sys::stat_path(a);
  auto info_b = sys::stat_path(b);
  return info_a && info_b && info_a->dev == info_b->dev && info_a->ino == info_b->ino;
}

std::string strip_verbatim_prefix(const stdfs::path& p) {
  const std::string text = path_text(p);
  // The UNC form is tested first because it also starts with "\\?\": "\\?\UNC\srv\x" becomes
  // "\\srv\x" and "\\?\C:\a" becomes "C:\a".
  if (text.size() >= 8 && text.starts_with("\\\\?\\UNC\\")) return "\\\\" + text.substr(8);
  if (text.size() >= 4 && text.starts_with("\\\\?\\")) return text.substr(4);
  return text;
}

// The legacy folder is used only when it is a directory and ".harrowmere" is not; otherwise
// ".harrowmere" is returned even when it does not exist.
stdfs::path hidden_app_folder(const stdfs::path& root) {
  const stdfs::path current = root / hidden_folder_name;
  if (auto info = sys::stat_path(current); info && info->is_directory()) return current;
  const stdfs::path legacy = root / legacy_hidden_folder_name;
  if (auto info = sys::stat_path(legacy); info && info->is_directory()) return legacy;
  return current;
}

}  // namespace hm
