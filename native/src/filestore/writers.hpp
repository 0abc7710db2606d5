#pragma once
// The two writers and the names that go with them. Whatever fails, the prior file stays
// at the target (or is put back), and new content that could not be confirmed lands in
// the hidden recovery folder under a name that the error text gives.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace hm {

inline constexpr std::string_view temp_file_marker = ".vexo-tmp-";
// The simple writer keeps the prior file as name + this + a unique suffix until the new one is
// in place; one it could not remove stays beside the file.
inline constexpr std::string_view backup_file_marker = ".backup-";

// The refusal of a write because the target changed outside the application; the page shows
// the conflict for it.
inline constexpr std::string_view external_change_error = "EXTERNAL_CHANGE|This file changed outside Harrowmere.";

struct VerifiedWriteOptions {
  // Called right before the new file is swapped in (not when an earlier step failed), so
  // a command can record the write as its own at the last moment before the watcher
  // could see it.
  std::function<void()> before_swap;
  // The revision of the target's bytes that the caller checked before writing. When what
  // the swap displaced is not exactly that version (an outside edit or another writer's
  // save landed in between), it is kept in the recovery folder instead of being removed.
  std::optional<std::string> checked_revision;
  // Runs right after the swap, before the read-back: lets a test put another writer's version
  // in place at the worst moment.
  std::function<void()> after_swap;
  // Set, after a write that went through, to where the displaced prior version was kept
  // because it was not the checked one.
  std::optional<std::filesystem::path>* kept_prior = nullptr;
};

// Writes `bytes` to `target` (under the canonical `root`): temporary file beside it,
// flushed; swapped in keeping the prior file as a backup in recovery; read back; the
// prior file restored on a mismatch. Creates missing parent folders.
// When the read-back meets another writer's version (the file swapped in was replaced, moved
// or changed since), that later version stays as the target; the bytes of this write go to
// recovery and the answer is `external_change_error` naming them, the prior file staying in
// recovery too.
Status write_file_verified(const std::filesystem::path& root, const std::filesystem::path& target,
                           std::string_view bytes, const VerifiedWriteOptions& options = {});

// Swaps `replacement` in at `target` in one atomic exchange and moves what it displaced to
// `backup`; gives where the displaced file lies (`backup`, or the replacement's old name when
// it could not be moved). Where the file system has no exchange: a hard link (or a flushed
// copy) of the prior target at `backup`, then one rename. Flushes the target's folder; a
// caller that keeps the backup flushes its folder. On failure the target is untouched and
// nothing is left at `backup`.
Result<std::filesystem::path> replace_with_backup(const std::filesystem::path& target,
                                                  const std::filesystem::path& replacement,
                                                  const std::filesystem::path& backup);

// After a failed swap: moves the temporary file into recovery and rewords the error so
// that it names where the unsaved content is. Always gives an error.
Error preserve_failed_write(const std::filesystem::path& root, const std::filesystem::path& target,
                            const std::filesystem::path& temp, const Error& swap_error);

bool read_back_matches(const Result<std::string>& read, std::string_view bytes);

// The simple writer (remembered-location file, ink files): temporary file, flush, swap,
// no read-back, no recovery folder. The temporary and the backup of the prior file are named
// after the target ("." + name + temp marker, name + backup marker), each with a unique suffix.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Moves a file into the recovery folder as name + "." + label + "." + suffix + ".bak" and
// gives its new path. Never replaces anything there.
Result<std::filesystem::path> move_to_recovery(const std::filesystem::path& root, const std::filesystem::path& file,
                                               std::string_view label);
// The same with a suffix the caller chose, so that files moved together keep one suffix.
Result<std::filesystem::path> move_to_recovery(const std::filesystem::path& root, const std::filesystem::path& file,
                                               std::string_view label, std::string_view suffix);

// Writes `bytes` with the verified writer into the recovery folder as the file name of `file`
// ("recovered-file" when it has none) + "." + label + "." + suffix + ".bak", and gives its path.
// The name of a copy that no file has yet, so nothing is moved or replaced.
Result<std::filesystem::path> write_to_recovery(const std::filesystem::path& root, const std::filesystem::path& file,
                                                std::string_view label, std::string_view bytes);

// The names of copies beside a source, in the order they are tried: "stem (label).ext", then
// "stem (label 2).ext" up to `last`. The stem is the name without its last extension (a
// leading dot starts none); an extension that is not UTF-8 becomes "md".
class CollisionNames {
 public:
  static constexpr int last = 9999;
  // "File has no parent." or "File name is invalid." (invalid input) for a source without names.
  static Result<CollisionNames> beside(const std::filesystem::path& source, std::string_view label);
  std::filesystem::path at(int n) const;

 private:
  CollisionNames() = default;
  std::filesystem::path parent_;
  std::string stem_;
  std::string label_;
  std::string extension_;
};

// The first of those names that is free. Reads the file system; creates nothing.
Result<std::filesystem::path> collision_safe_path(const std::filesystem::path& source, std::string_view label);

// Writes `bytes` with the verified writer to the first free "stem (copy).ext" beside `note`
// (which must lie inside `root`), creating missing folders, and gives the copy's path.
Result<std::filesystem::path> write_copy_beside(const std::filesystem::path& root, const std::filesystem::path& note,
                                                std::string_view bytes);

// The Workspace's recovery folder (hidden folder + "recovery"); not created here.
std::filesystem::path recovery_folder(const std::filesystem::path& root);

// pid "-" unix seconds "-" process-wide counter from 1.
std::string unique_suffix();
// Whole seconds since 1970 in decimal ("0" before 1970).
std::string unix_seconds_text();
bool is_temp_file_name(std::string_view text);
// Whether a name is one the simple writer gives the prior file it keeps while swapping:
// anything + `backup_file_marker` + a unique suffix, nothing after it.
bool is_backup_file_name(std::string_view text);

// A file name built from `head` + `name` + `tail`, with `name` shortened at a UTF-8
// boundary so the whole stays within 255 bytes (the limit of one name). The markers and
// suffix in `head` and `tail` are never cut.
std::string bounded_file_name(std::string_view head, std::string_view name, std::string_view tail);
// The name a version replaced by a forced choice is kept under in recovery: `name` +
// ".previous-" + a unique suffix + ".bak", so that it never reads as the user's own text.
std::string previous_version_name(std::string_view name);

}  // namespace hm
