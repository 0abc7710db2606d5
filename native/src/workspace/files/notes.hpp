#pragma once
// Note encodings, and the operations through which every note and
// Daily note is read and saved. A save never rewrites a note in an encoding it did not
// come in, and never overwrites a note that changed since the page last read it.
#include <bit>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "filestore/writers.hpp"
#include "platform/error.hpp"
#include "records/records.hpp"

namespace hm {

struct DecodedNote {
  std::string text;
  std::string encoding;  // "utf-8", "utf-8-bom", "utf-16-le" or "utf-16-be"
};
Result<DecodedNote> decode_note_bytes(std::string_view bytes);
// The same for bytes the caller gives up: a plain UTF-8 note keeps their buffer.
Result<DecodedNote> decode_owned_note_bytes(std::string bytes);
Result<std::string> decode_utf16_bytes(std::string_view bytes, std::endian order);

// What a save does when the note on disk no longer has the revision the caller expected
// (or, for a note, exists when the caller expected none).
enum class IfChanged { refuse, overwrite };

// The refusal of a save onto a note that is not plain UTF-8 (`encoding` is its label).
Error encoding_conversion_required(std::string_view encoding);

// Text that begins with U+FEFF would be stored beginning with the bytes of a byte-order
// mark and read back as a marked note without that character, which no save may overwrite:
// the note could never be saved again. Such text is refused before anything is written.
inline constexpr std::string_view leading_bom_refusal =
    "This text begins with the invisible character U+FEFF (a byte-order mark). It was not saved; "
    "remove that character and save again.";
Status check_note_text(std::string_view content);

// Notes and Daily notes are read and saved one way; they differ only where the Daily page
// needs it:
// - Reading: a note that is absent, or not a file, is refused as not existing; an absent Daily
//   note reads as an empty note that does not exist yet.
// - Saving: no revision expected means the note is expected absent; one that exists is refused
//   (a note as existing, a Daily note as changed outside). Empty text for a Daily note that
//   does not exist writes nothing, so opening a day leaves no file behind.
// A forced save (IfChanged::overwrite) skips those tests; whatever it replaces is kept in the
// recovery folder, and the result's recovery path names it.
enum class NoteKind { note, daily };

// The operations below read and write files. `before_swap` is handed to the verified
// writer (the commands record their own write again there).
Result<NoteFile> read_note_file(const std::filesystem::path& root, std::string_view relative);
Result<DailyNote> read_daily_note_file(const std::filesystem::path& root, std::string_view date);
Result<SaveResult> save_note_file(const std::filesystem::path& root, std::string_view relative,
                                  std::string_view content, const std::optional<std::string>& expected_revision,
                                  IfChanged if_changed, const std::function<void()>& before_swap = {});
Result<SaveResult> save_daily_note_file(const std::filesystem::path& root, std::string_view date,
                                        std::string_view content,
                                        const std::optional<std::string>& expected_revision, IfChanged if_changed,
                                        const std::function<void()>& before_swap = {});
// The save of both for a path that resolve_note_path or resolve_daily_note_path has already
// given (the save commands resolve it first to record their own write).
Result<SaveResult> save_resolved_note_file(const std::filesystem::path& root, const std::filesystem::path& path,
                                           NoteKind kind, std::string_view content,
                                           const std::optional<std::string>& expected_revision, IfChanged if_changed,
                                           const std::function<void()>& before_swap = {});
// A copy of `content` beside the note at `path` under a free name, for text that may not go
// over the note; the text is refused as a save would refuse it. Gives the copy's path.
Result<std::filesystem::path> save_note_copy(const std::filesystem::path& root, const std::filesystem::path& path,
                                             std::string_view content);

}  // namespace hm
