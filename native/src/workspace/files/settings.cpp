/*
 * Reads, checks and rewrites the Workspace settings file, settings.json in the hidden app folder.
 * A read parses the bytes, then requires the settings format, schema version 1 and a known theme.
 * update_workspace_settings builds a whole new record from a checked theme and a
 * white-space-trimmed name, carrying over what the current file holds, and writes it through the
 * verified writer. A current file that exists but cannot be read or fails the check is moved to
 * recovery before it is replaced.
 */
#include "workspace/files/settings.hpp"

#include "filestore/paths.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;

// The Unicode White_Space set; zero-width characters such as U+200B are not in it, so they are
// kept by the trim.
bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the character that starts at `i` of valid UTF-8 and gives it with its length.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char first = b(i);
  // The lead byte alone picks the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
  // otherwise four. Continuation bytes are read without any check, so the text must already be
  // valid UTF-8. Example: "é" is C3 A9, giving (0x03 << 6) | 0x29 = 0xE9 and length 2.
  if (first < 0x80) return {first, 1};
  if (first < 0xE0) return {static_cast<char32_t>(((first & 0x1F) << 6) | (b(i + 1) & 0x3F)), 2};
  if (first < 0xF0)
    return {static_cast<char32_t>(((first & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F)), 3};
  return {static_cast<char32_t>(((first & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) |
                                (b(i + 3) & 0x3F)),
          4};
}

std::string trim_unicode_white_space(std::string_view text) {
  // Texts from the page are valid UTF-8; find the first and last characters to keep.
  std::size_t begin = text.size(), end = 0;
  // begin stays at text.size() until the first kept character, and end moves past each kept one,
  // so inner white space survives: "  a b " gives begin 2 and end 5, which yields "a b".
  for (std::size_t i = 0; i < text.size();) {
    auto [c, len] = decode_at(text, i);
    if (!is_unicode_white_space(c)) {
      if (begin == text.size()) begin = i;
      end = i + len;
    }
    i += len;
  }
  // Empty or all-white-space text leaves begin at the size and end at 0, so the name becomes
  // empty.
  if (begin >= end) return {};
  return std::string(text.substr(begin, end - begin));
}

}  // namespace

stdfs::path settings_file_path(const stdfs::path& root) { return hidden_app_folder(root) / "settings.json"; }

bool workspace_settings_valid(const WorkspaceSettingsFile& settings) {
  return settings.format == settings_format && settings.schema_version == 1 && is_theme(settings.theme);
}

Result<WorkspaceSettingsFile> read_workspace_settings(const stdfs::path& root) {
  auto bytes = HM_TRY(sys::read_file(settings_file_path(root)));
  auto settings = HM_TRY(read_workspace_settings_file(bytes));
  if (!workspace_settings_valid(settings)) return fail(ErrorKind::invalid_data, "Workspace settings are invalid.");
  return settings;
}

Status write_workspace_settings(const stdfs::path& root, const stdfs::path& path, const WorkspaceSettingsFile& settings,
                                const std::function<void()>& before_swap) {
  VerifiedWriteOptions options;
  options.before_swap = before_swap;
  return write_file_verified(root, path, write_workspace_settings_file(settings), options);
}

Status check_theme(std::string_view theme) {
  if (!is_theme(theme)) return fail(ErrorKind::invalid_input, "Theme is invalid.");
  return {};
}

Status update_workspace_settings(const stdfs::path& root, std::string_view workspace_name, std::string_view theme,
                                 const std::function<void()>& before_swap) {
  HM_TRY(check_theme(theme));
  const stdfs::path path = settings_file_path(root);
  auto current = read_workspace_settings(root);
  // Only absence counts as a first write. A read error or invalid content sends the old file to
  // recovery under "replaced".
  if (!current && !sys::is_absent(current.error())) {
    // The file is about to be replaced by a fresh one; what it held is kept, not destroyed.
    HM_TRY(move_to_recovery(root, path, "replaced"));
  }
  WorkspaceSettingsFile next;
  next.format = std::string(settings_format);
  next.schema_version = 1;
  next.workspace_name = trim_unicode_white_space(workspace_name);
  next.theme = std::string(theme);
  // The caller supplies only the name and theme. Creation time and the Daily folder and layout
  // survive an update. With no readable current file, the creation time is taken now, and the
  // Daily fields stay as a fresh record has them.
  if (current) {
    next.created_at = current->created_at;
    next.daily_folder = current->daily_folder;
    next.daily_layout = current->daily_layout;
  } else {
    next.created_at = unix_seconds_text();
  }
  return write_workspace_settings(root, path, next, before_swap);
}

}  // namespace hm
