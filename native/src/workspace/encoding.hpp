#pragma once
// Note encodings and revisions, and the four operations through which every note and
// Daily note is read and saved. A save never rewrites a note in an encoding it did not
// come in, and never overwrites a note that changed since the page last read it.
#include <bit>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "workspace/records.hpp"
#include "workspace/writers.hpp"

namespace hm {

// Where UTF-8 validation stopped, as the standard decoder describes it: `valid_up_to`
// bytes are valid; `error_length` is the length of the bad sequence, or nullopt when the
// bytes end inside a sequence.
struct Utf8Fault {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_length;
};
std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes);
inline bool is_valid_utf8(std::string_view bytes) { return !first_utf8_fault(bytes).has_value(); }
// "invalid utf-8 sequence of N bytes from index I" / "incomplete utf-8 byte sequence from index I"
std::string utf8_fault_text(const Utf8Fault& fault);
// Each bad sequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

struct DecodedNote {
  std::string text;
  std::string encoding;  // "utf-8", "utf-8-bom", "utf-16-le" or "utf-16-be"
};
Result<DecodedNote> decode_note_bytes(std::string_view bytes);
// The same for bytes the caller gives up: a plain UTF-8 note keeps their buffer.
Result<DecodedNote> decode_owned_note_bytes(std::string bytes);
Result<std::string> decode_utf16_bytes(std::string_view bytes, std::endian order);

// Lowercase SHA-256 hex of the raw bytes.
std::string content_revision(std::string_view bytes);
bool revision_differs(std::string_view bytes, std::string_view expected);
// Milliseconds since 1970, truncated; nullopt before 1970.
std::optional<TimeMs> time_to_unix_ms(const struct timespec& time);

// The operations below read and write files. `before_swap` is handed to the verified
// writer (the commands record their own write again there).
Result<NoteFile> read_note_file(const std::filesystem::path& root, std::string_view relative);
Result<SaveResult> save_note_file(const std::filesystem::path& root, std::string_view relative,
                                  std::string_view content, const std::optional<std::string>& expected_revision,
                                  bool force, const std::function<void()>& before_swap = {});
// The same for a path that resolve_note_path has already given (the save command resolves
// it first to record its own write).
Result<SaveResult> save_resolved_note_file(const std::filesystem::path& root, const std::filesystem::path& path,
                                           std::string_view content,
                                           const std::optional<std::string>& expected_revision, bool force,
                                           const std::function<void()>& before_swap = {});
Result<DailyNote> read_daily_note_file(const std::filesystem::path& root, std::string_view date);
Result<SaveResult> save_daily_note_file(const std::filesystem::path& root, std::string_view date,
                                        std::string_view content,
                                        const std::optional<std::string>& expected_revision, bool force,
                                        const std::function<void()>& before_swap = {});
// The same save for a Daily note whose path the caller has already resolved, so a command
// that records the path as its own write does not read the Daily location a second time.
Result<SaveResult> save_resolved_daily_note_file(const std::filesystem::path& root, const std::filesystem::path& path,
                                                 std::string_view content,
                                                 const std::optional<std::string>& expected_revision, bool force,
                                                 const std::function<void()>& before_swap = {});

}  // namespace hm
