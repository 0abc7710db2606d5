#include "workspace/files/notes.hpp"

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "json/utf8.hpp"
#include "platform/fs.hpp"
#include "workspace/files/daily_location.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;

std::unexpected<Error> invalid_data(std::string text) { return fail(ErrorKind::invalid_data, std::move(text)); }

std::unexpected<Error> unknown_encoding() {
  return invalid_data("File encoding is unknown or invalid. Original bytes were left untouched.");
}

constexpr std::string_view file_exists = "FILE_EXISTS|A note already exists at this path. It was not overwritten.";

// Reads and decodes an existing note for a save and refuses anything that is not plain
// UTF-8; gives the bytes read.
Result<std::string> read_for_save(const stdfs::path& path) {
  auto bytes = HM_TRY(sys::read_file(path));
  auto decoded = HM_TRY(decode_note_bytes(bytes));
  if (decoded.encoding != note_encoding::utf8) return std::unexpected(encoding_conversion_required(decoded.encoding));
  return bytes;
}

// The revision of the note as it stands, or none when it is absent. Opening it is the look:
// any failure but absence stops the save.
Result<std::optional<std::string>> checked_revision_of(const stdfs::path& path) {
  auto bytes = read_for_save(path);
  if (bytes) return std::optional<std::string>(content_revision(*bytes));
  if (sys::is_absent(bytes.error())) return std::optional<std::string>();
  return std::unexpected(bytes.error());  // pass-up: after absence
}

// Writes the note; gives where a displaced version was kept, if one was.
Result<std::optional<stdfs::path>> write_note(const stdfs::path& root, const stdfs::path& path,
                                              std::string_view content, const std::optional<std::string>& replaceable,
                                              const std::function<void()>& before_swap) {
  std::optional<stdfs::path> kept;
  VerifiedWriteOptions options;
  options.before_swap = before_swap;
  // No version anyone meant to replace (the note was absent at the check, or the save was
  // forced over another program's version): whatever the save displaces is kept.
  options.checked_revision = replaceable.value_or(std::string());
  options.kept_prior = &kept;
  HM_TRY(write_file_verified(root, path, content, options));
  return kept;
}

}  // namespace

Error encoding_conversion_required(std::string_view encoding) {
  return Error{ErrorKind::invalid_data,
               "ENCODING_CONVERSION_REQUIRED|This file uses " + std::string(encoding) +
                   ". It was not overwritten; explicit UTF-8 conversion is required.",
               0};
}

Status check_note_text(std::string_view content) {
  if (content.starts_with("\xEF\xBB\xBF")) return fail(ErrorKind::invalid_input, std::string(leading_bom_refusal));
  return {};
}

Result<std::string> decode_utf16_bytes(std::string_view bytes, std::endian order) {
  if (bytes.size() % 2 != 0) return invalid_data("UTF-16 file has an incomplete code unit.");
  const auto unit = [&](std::size_t k) {
    const auto a = static_cast<unsigned char>(bytes[2 * k]);
    const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return static_cast<char16_t>(order == std::endian::little ? (a | (b << 8)) : ((a << 8) | b));
  };
  const std::size_t count = bytes.size() / 2;
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t k = 0; k < count; ++k) {
    const char16_t u = unit(k);
    if (u < 0xD800 || u > 0xDFFF) {
      append_utf8(out, u);
      continue;
    }
    // A surrogate counts only as the high half of a pair; a lone half of either kind is refused.
    const char16_t low = u <= 0xDBFF && k + 1 < count ? unit(k + 1) : 0;
    if (low < 0xDC00 || low > 0xDFFF)
      return invalid_data("UTF-16 file contains invalid text. Original bytes were left untouched.");
    append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
    ++k;
  }
  return out;
}

Result<DecodedNote> decode_note_bytes(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    const std::string_view rest = bytes.substr(3);
    if (auto fault = first_utf8_fault(rest)) return invalid_data(utf8_fault_text(*fault));
    return DecodedNote{std::string(rest), std::string(note_encoding::utf8_bom)};
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    auto text = HM_TRY(decode_utf16_bytes(bytes.substr(2), std::endian::little));
    return DecodedNote{std::move(text), std::string(note_encoding::utf16_le)};
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    auto text = HM_TRY(decode_utf16_bytes(bytes.substr(2), std::endian::big));
    return DecodedNote{std::move(text), std::string(note_encoding::utf16_be)};
  }
  if (!is_valid_utf8(bytes))
    return unknown_encoding();
  return DecodedNote{std::string(bytes), std::string(note_encoding::utf8)};
}

Result<DecodedNote> decode_owned_note_bytes(std::string bytes) {
  // Plain UTF-8 keeps its buffer instead of being copied.
  const bool marked =
      bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  if (marked) return decode_note_bytes(std::string_view(bytes));
  if (!is_valid_utf8(bytes))
    return unknown_encoding();
  return DecodedNote{std::move(bytes), std::string(note_encoding::utf8)};
}

namespace {

struct LoadedNote {
  std::string text;
  std::string revision;
  std::string encoding;
  std::optional<TimeMs> modified_at_ms;
};

// The revision is of the bytes as stored, before decoding: a later save compares it with the
// file's bytes, whatever their encoding.
Result<LoadedNote> load_note(const stdfs::path& path) {
  auto bytes = HM_TRY(sys::read_file(path));
  std::string revision = content_revision(bytes);
  auto decoded = HM_TRY(decode_owned_note_bytes(std::move(bytes)));
  auto again = HM_TRY(sys::stat_path(path));
  return LoadedNote{std::move(decoded.text), std::move(revision), std::move(decoded.encoding),
                    time_to_unix_ms(again.mtime)};
}

// The note at `path` as stored; nullopt when nothing of its kind is there.
Result<std::optional<LoadedNote>> load_note_if_present(const stdfs::path& root, const stdfs::path& path,
                                                       NoteKind kind) {
  auto info = HM_TRY(sys::stat_if_present(path));
  if (!info) return std::nullopt;
  // Something other than a file under a note's name is no note; under a Daily note's name it
  // is judged inside the Workspace and then fails the read, never standing for an empty day.
  if (kind == NoteKind::note && !info->is_regular()) return std::nullopt;
  if (kind == NoteKind::daily) HM_TRY(ensure_inside_workspace(root, path));
  return load_note(path);
}

// NoteFile and DailyNote carry the stored note in members of the same names.
template <class Record>
void take_loaded(Record& note, LoadedNote&& loaded) {
  note.content = std::move(loaded.text);
  note.revision = std::move(loaded.revision);
  note.encoding = std::move(loaded.encoding);
  note.writable_as_utf8 = note.encoding == note_encoding::utf8;
  note.modified_at_ms = loaded.modified_at_ms;
}

}  // namespace

Result<NoteFile> read_note_file(const stdfs::path& root, std::string_view relative) {
  auto path = HM_TRY(resolve_note_path(root, relative));
  auto loaded = HM_TRY(load_note_if_present(root, path, NoteKind::note));
  if (!loaded) return fail(ErrorKind::not_found, "The note file does not exist.");
  NoteFile note;
  note.relative_path = workspace_relative_text(root, path);
  take_loaded(note, std::move(*loaded));
  return note;
}

Result<DailyNote> read_daily_note_file(const stdfs::path& root, std::string_view date) {
  auto path = HM_TRY(resolve_daily_note_path(root, date));
  DailyNote note;
  note.date = std::string(date);
  note.relative_path = workspace_relative_text(root, path);
  auto loaded = HM_TRY(load_note_if_present(root, path, NoteKind::daily));
  if (!loaded) {
    note.encoding = note_encoding::utf8;
    note.writable_as_utf8 = true;
    return note;
  }
  note.exists = true;
  take_loaded(note, std::move(*loaded));
  return note;
}

Result<SaveResult> save_note_file(const stdfs::path& root, std::string_view relative, std::string_view content,
                                  const std::optional<std::string>& expected_revision, IfChanged if_changed,
                                  const std::function<void()>& before_swap) {
  auto path = HM_TRY(resolve_note_path(root, relative));
  return save_resolved_note_file(root, path, NoteKind::note, content, expected_revision, if_changed, before_swap);
}

Result<SaveResult> save_daily_note_file(const stdfs::path& root, std::string_view date, std::string_view content,
                                        const std::optional<std::string>& expected_revision, IfChanged if_changed,
                                        const std::function<void()>& before_swap) {
  auto path = HM_TRY(resolve_daily_note_path(root, date));
  return save_resolved_note_file(root, path, NoteKind::daily, content, expected_revision, if_changed, before_swap);
}

Result<SaveResult> save_resolved_note_file(const stdfs::path& root, const stdfs::path& path, NoteKind kind,
                                           std::string_view content,
                                           const std::optional<std::string>& expected_revision, IfChanged if_changed,
                                           const std::function<void()>& before_swap) {
  HM_TRY(check_note_text(content));
  SaveResult result;
  result.relative_path = workspace_relative_text(root, path);
  auto checked = HM_TRY(checked_revision_of(path));
  if (kind == NoteKind::daily && content.empty() && !checked) return result;
  // A note the page read is gone (moved or deleted outside): writing it afresh would bring it
  // back at its old path behind the user's back.
  if (!checked && expected_revision && if_changed == IfChanged::refuse) {
    return fail(ErrorKind::other, std::string(external_change_error));
  }
  if (checked && if_changed == IfChanged::refuse) {
    if (!expected_revision) {
      // The caller believed no note was here: one that is there came from outside since.
      if (kind == NoteKind::note) return fail(ErrorKind::already_exists, std::string(file_exists));
      return fail(ErrorKind::other, std::string(external_change_error));
    }
    if (*checked != *expected_revision) return fail(ErrorKind::other, std::string(external_change_error));
  }
  // A forced save replaces what another program wrote; that version goes to recovery.
  const auto replaceable = if_changed == IfChanged::overwrite ? std::nullopt : checked;
  auto kept = HM_TRY(write_note(root, path, content, replaceable, before_swap));
  result.revision = content_revision(content);
  if (kept) result.recovery_path = workspace_relative_text(root, *kept);
  return result;
}

Result<stdfs::path> save_note_copy(const stdfs::path& root, const stdfs::path& path, std::string_view content) {
  HM_TRY(check_note_text(content));
  return write_copy_beside(root, path, content);
}

}  // namespace hm
