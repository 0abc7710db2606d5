/*
 * Daily-note operations on the Workspace: reading a dated note, saving it as an own write, saving
 * a copy the watcher reports as new, and storing the Daily folder and layout in the settings file.
 * Before the folder is validated, backslashes become slashes, each piece is trimmed of Unicode
 * white space, and empty pieces are dropped.
 */
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>
#include <string_view>
#include <vector>

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"
#include "workspace/files/daily_location.hpp"
#include "workspace/files/notes.hpp"
#include "workspace/files/settings.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {

namespace stdfs = std::filesystem;

namespace {

// Byte length of the Unicode white space at the start (or end) of `text`.
std::size_t leading_space(std::string_view text) {
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    // A byte that does not decode gives c < 0 and stops the trim there, so malformed UTF-8 is
    // never taken for space.
    if (c < 0 || !u_isUWhiteSpace(c)) return static_cast<std::size_t>(start);
  }
  // All white space, or empty text, gives the whole length, so trimming leaves an empty view.
  return text.size();
}

std::size_t trailing_space(std::string_view text) {
  int32_t i = static_cast<int32_t>(text.size());
  while (i > 0) {
    const int32_t end = i;
    UChar32 c = 0;
    U8_PREV(text.data(), 0, i, c);
    // end is where the last non-space character stops, and the bytes after it are the trailing
    // space.
    if (c < 0 || !u_isUWhiteSpace(c)) return text.size() - static_cast<std::size_t>(end);
  }
  return text.size();
}

std::string_view trim_unicode_space(std::string_view text) {
  text.remove_prefix(leading_space(text));
  // An all-space text is already empty after the prefix goes, so this removes nothing more.
  text.remove_suffix(trailing_space(text));
  return text;
}

// "\" and "/" both separate; blank pieces go, so a text of spaces and separators is the root.
std::string normalize_daily_folder(std::string_view folder) {
  std::string text(folder);
  for (char& c : text)
    if (c == '\\') c = '/';
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view piece = trim_unicode_space(std::string_view(text).substr(start, end - start));
    if (!piece.empty()) {
      if (!out.empty()) out += '/';
      out += piece;
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

Result<DailyNote> WorkspaceService::read_daily_note(const std::string& date) {
  auto root = HM_TRY(workspace_root());
  return read_daily_note_file(root, date);
}

Result<SaveResult> WorkspaceService::save_daily_note(const std::string& date, const std::string& content,
                                                     const std::optional<std::string>& expected_revision,
                                                     IfChanged if_changed) {
  auto root = HM_TRY(workspace_root());
  // A date that resolve_daily_note_path refuses fails here, before anything is written.
  auto note = HM_TRY(resolve_daily_note_path(root, date));
  return save_note_as_own_write(root, note, NoteKind::daily, content, expected_revision, if_changed);
}

Result<SaveResult> WorkspaceService::save_daily_copy(const std::string& date, const std::string& content) {
  auto root = HM_TRY(workspace_root());
  auto note = HM_TRY(resolve_daily_note_path(root, date));
  // Not recorded as our own write: the watcher reports the copy as a new file.
  auto copy = HM_TRY(save_note_copy(root, note, content));
  // The path is given relative to the root, and the revision is that of the text just saved.
  return SaveResult{workspace_relative_text(root, copy), content_revision(content), std::nullopt, false};
}

Result<DailyConfig> WorkspaceService::save_daily_settings(const std::string& folder, const std::string& layout) {
  auto root = HM_TRY(workspace_root());
  // Not recorded as our own write: the change handler never reports the hidden settings file.
  const stdfs::path settings_path = settings_file_path(root);

  // Validation sees the normalized folder, so a folder of spaces and separators is checked as the
  // root.
  DailyConfig config{normalize_daily_folder(folder), layout};
  HM_TRY(validate_daily_config(config));
  // The current settings are read and only the two Daily fields change, so every other setting is
  // written back as it was.
  auto settings = HM_TRY(read_workspace_settings(root));
  settings.daily_folder = config.folder;
  settings.daily_layout = config.layout;
  HM_TRY(write_workspace_settings(root, settings_path, settings));
  // The caller gets the normalized folder, not the text it sent.
  return config;
}

}  // namespace hm
