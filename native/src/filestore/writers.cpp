#include "filestore/writers.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "json/utf8.hpp"
#include "platform/clock.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;

constexpr std::size_t max_name_bytes = 255;

std::atomic<std::uint64_t> g_suffix_counter{1};

// The target's file name as UTF-8, or `fallback` when it has none or it is not UTF-8.
std::string name_or(const stdfs::path& file, std::string_view fallback) {
  const std::string name = file.filename().native();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return std::string(fallback);
  return name;
}

bool has_parent(const stdfs::path& target) {
  return !target.filename().empty() && !target.parent_path().empty() && target.filename() != "..";
}

// Creates `p` (which must not exist yet), writes everything and flushes it to the disk.
// On failure a file it created is removed again: a part-written file on a full disk would
// keep the disk full, so that even the next small save failed.
Status write_new_flushed(const stdfs::path& p, std::string_view bytes) {
  auto file = HM_TRY(sys::create_new_file(p));
  Status done = sys::write_all(file, bytes);
  if (done) done = sys::flush_file(file);
  if (done) done = sys::close_file(file);
  if (!done) {
    (void)sys::close_file(file);
    (void)sys::remove_file(p);
  }
  return done;
}

// The errors of renameat2 that mean the file system has no atomic exchange of two names.
bool cannot_exchange_here(const Error& error) {
  return error.os_code == EINVAL || error.os_code == ENOSYS || error.os_code == EOPNOTSUPP;
}

// The errors of link(2) that mean the file system (or the place of the backup) allows no
// second name for the file, rather than that something is wrong with it.
bool cannot_link_here(const Error& error) {
  return error.os_code == EPERM || error.os_code == EOPNOTSUPP || error.os_code == EXDEV || error.os_code == EMLINK;
}

// Copies `from` to the new file `to` with the given permissions, flushed. A copy that
// fails half-way is removed again.
Status copy_flushed(const stdfs::path& from, const stdfs::path& to, mode_t mode) {
  auto bytes = HM_TRY(sys::read_file(from));
  Status done;
  {
    auto file = HM_TRY(sys::create_new_file(to, mode & 07777));
    done = sys::set_file_mode(file, mode);
    if (done) done = sys::write_all(file, bytes);
    if (done) done = sys::flush_file(file);
    if (done) done = sys::close_file(file);
  }
  if (!done) (void)sys::remove_file(to);
  return done;
}

Error read_back_error(const stdfs::path& unverified) {
  return Error{ErrorKind::other,
               "Saved file failed read-back verification. The prior file was restored when available. "
               "Unverified content recovery: " +
                   path_text(unverified),
               0};
}

// Whether the file at `target` is no longer the one swapped in (`ours`, as it was when written)
// or changed since: another writer's version, or its removal, came after ours. Looks around
// the fault seam, like the change watcher, so a fault aimed at the read-back stays a fault of
// our own file.
bool superseded_at(const stdfs::path& target, const std::optional<sys::FileInfo>& ours) {
  if (!ours) return false;
  auto now = sys::peek_entry(target);
  if (!now) return false;
  if (!*now) return true;
  const sys::FileInfo& seen = **now;
  return seen.dev != ours->dev || seen.ino != ours->ino || seen.size != ours->size ||
         seen.mtime.tv_sec != ours->mtime.tv_sec || seen.mtime.tv_nsec != ours->mtime.tv_nsec;
}

// The later version stays as the note; ours is kept in recovery, and so is the prior file.
Error keep_later_version(const stdfs::path& recovery, const std::string& name, std::string_view bytes,
                         const std::optional<stdfs::path>& prior) {
  const stdfs::path unverified = recovery / bounded_file_name("", name, ".unverified-" + unique_suffix() + ".tmp");
  std::string text(external_change_error);
  if (write_new_flushed(unverified, bytes)) text += " Unsaved content recovery: " + path_text(unverified);
  (void)sys::flush_directory(recovery);
  if (prior && prior->parent_path() != recovery) (void)sys::flush_directory(prior->parent_path());
  return Error{ErrorKind::other, std::move(text), 0};
}

// Whether the prior file, now at `backup`, is still what the caller checked before writing.
bool backup_matches_checked(const stdfs::path& backup, const std::optional<std::string>& checked) {
  if (!checked) return true;
  auto bytes = sys::read_file(backup);
  return bytes && !revision_differs(*bytes, *checked);
}

}  // namespace

std::string bounded_file_name(std::string_view head, std::string_view name, std::string_view tail) {
  const std::size_t fixed = head.size() + tail.size();
  std::size_t keep = name.size();
  if (fixed + keep > max_name_bytes) {
    keep = fixed >= max_name_bytes ? 0 : max_name_bytes - fixed;
    // Back off to the start of a character so the name stays valid UTF-8.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string out;
  out.reserve(fixed + keep);
  out.append(head).append(name.substr(0, keep)).append(tail);
  return out;
}

std::string previous_version_name(std::string_view name) {
  return bounded_file_name("", name, ".previous-" + unique_suffix() + ".bak");
}

std::string unix_seconds_text() { return std::to_string(sys::unix_seconds_now()); }

std::string unique_suffix() {
  const std::uint64_t n = g_suffix_counter.fetch_add(1, std::memory_order_relaxed);
  return std::to_string(sys::process_id()) + "-" + unix_seconds_text() + "-" + std::to_string(n);
}

bool is_temp_file_name(std::string_view text) { return text.find(temp_file_marker) != std::string_view::npos; }

bool is_backup_file_name(std::string_view text) {
  const auto marker = text.rfind(backup_file_marker);
  if (marker == std::string_view::npos || marker == 0) return false;
  // The suffix is three numbers joined by "-" (unique_suffix), and nothing follows it.
  const std::string_view suffix = text.substr(marker + backup_file_marker.size());
  int numbers = 0;
  bool in_number = false;
  for (char c : suffix) {
    if (c >= '0' && c <= '9') {
      if (!in_number) ++numbers;
      in_number = true;
    } else if (c == '-' && in_number) {
      in_number = false;
    } else {
      return false;
    }
  }
  return in_number && numbers == 3;
}

stdfs::path recovery_folder(const stdfs::path& root) { return hidden_app_folder(root) / "recovery"; }

bool read_back_matches(const Result<std::string>& read, std::string_view bytes) { return read && *read == bytes; }

// `info` is the target's stat, taken by the caller just before.
Result<stdfs::path> replace_with_backup(const stdfs::path& target, const sys::FileInfo& info,
                                       const stdfs::path& replacement, const stdfs::path& backup) {
  // The new file takes over the prior file's permissions, as an in-place edit would keep them.
  (void)sys::change_mode(replacement, info.mode);
  auto swapped = sys::exchange_paths(replacement, target);
  if (swapped) {
    // One step: whatever stood at the target at that instant, even a version another
    // program renamed in after the caller's check, is now at the replacement's old name.
    (void)sys::flush_directory(target.parent_path());
    if (sys::rename_noreplace(replacement, backup)) return backup;
    // Recovery on another file system: a flushed copy there, then the displaced file goes.
    if (auto own = sys::lstat_path(replacement); own && own->is_regular() && copy_flushed(replacement, backup, own->mode)) {
      (void)sys::remove_file(replacement);
      return backup;
    }
    // It waits beside the target under its temporary name; activation sweeps it into recovery.
    return replacement;
  }
  if (!cannot_exchange_here(swapped.error())) return std::unexpected(swapped.error());  // pass-up: after the fallback case

  // No exchange on this file system: a second name (or a copy) of the prior file, then one
  // rename. A version renamed in by another program between the two steps is not seen here.
  if (auto linked = sys::link_path(target, backup); !linked) {
    // FAT and exFAT drives, and many network and user-space file systems, cannot give a
    // file a second name; a flushed copy keeps the prior version just as well.
    if (!cannot_link_here(linked.error()) || !info.is_regular()) return std::unexpected(linked.error());  // pass-up: after the fallback case
    HM_TRY(copy_flushed(target, backup, info.mode));
  }
  if (auto ok = sys::rename_replace(replacement, target); !ok) {
    // The backup is only a second name (or a copy) of the untouched target.
    (void)sys::remove_file(backup);
    return std::unexpected(ok.error());  // pass-up: after clean-up
  }
  // Only the target's folder: a backup's own name is flushed by the caller that keeps it.
  // Most backups are removed moments later, and a flush per save of a folder whose entry
  // is about to go again costs a disk round trip for nothing.
  (void)sys::flush_directory(target.parent_path());
  return backup;
}

Error preserve_failed_write(const stdfs::path& root, const stdfs::path& target, const stdfs::path& temp,
                            const Error& swap_error) {
  const stdfs::path recovery = recovery_folder(root);
  if (auto ok = sys::create_directories(recovery); !ok) return ok.error();
  const std::string name = name_or(target, "file");
  const stdfs::path failed = recovery / bounded_file_name("", name, ".failed-" + unique_suffix() + ".tmp");
  const stdfs::path kept = sys::rename_noreplace(temp, failed) ? failed : temp;
  return Error{swap_error.kind,
               swap_error.text + " Original file was preserved. Unsaved content recovery: " + path_text(kept),
               swap_error.os_code};
}

Status write_file_verified(const stdfs::path& root, const stdfs::path& target, std::string_view bytes,
                           const VerifiedWriteOptions& options) {
  HM_TRY(sys::check_path_bytes(target.native()));
  if (!path_starts_with(target, root)) return fail(ErrorKind::permission_denied, "Write target escapes Workspace.");
  if (!has_parent(target)) return fail(ErrorKind::invalid_input, "Write target has no parent.");
  const stdfs::path parent = target.parent_path();
  HM_TRY(sys::create_directories(parent));

  const std::string name = name_or(target, "file");
  const stdfs::path temp = parent / bounded_file_name(".", name, std::string(temp_file_marker) + unique_suffix());
  HM_TRY(write_new_flushed(temp, bytes));
  // The file as written: after the swap, anything else at the target is another writer's.
  std::optional<sys::FileInfo> ours;
  if (auto entry = sys::peek_entry(temp); entry && *entry) ours = **entry;

  const stdfs::path recovery = recovery_folder(root);
  if (auto ok = sys::create_directories(recovery); !ok) {
    (void)sys::remove_file(temp);
    return ok;  // pass-up: after clean-up
  }
  const stdfs::path backup = recovery / previous_version_name(name);

  auto existing = sys::stat_if_present(target);
  if (!existing) return std::unexpected(preserve_failed_write(root, target, temp, existing.error()));
  if (options.before_swap) options.before_swap();
  std::optional<stdfs::path> prior;  // where the displaced prior file lies now
  if (!*existing) {
    // A file that appeared since the caller looked is never replaced.
    if (auto ok = sys::rename_noreplace(temp, target); !ok)
      return std::unexpected(preserve_failed_write(root, target, temp, ok.error()));
    (void)sys::flush_directory(parent);
  } else {
    auto swapped = replace_with_backup(target, **existing, temp, backup);
    if (!swapped) return std::unexpected(preserve_failed_write(root, target, temp, swapped.error()));
    prior = std::move(*swapped);
  }

  if (options.after_swap) options.after_swap();
  if (read_back_matches(sys::read_file(target), bytes)) {
    // A prior version that is not the one the caller checked holds an outside edit (or
    // another writer's confirmed save): keep it, durably, since it is now the only copy.
    // One gone in the meantime reads as not matching and costs only a flush.
    if (prior) {
      if (backup_matches_checked(*prior, options.checked_revision)) {
        (void)sys::remove_file(*prior);
      } else {
        (void)sys::flush_directory(prior->parent_path());
        if (options.kept_prior) *options.kept_prior = *prior;
      }
    }
    return {};
  }

  if (superseded_at(target, ours)) return std::unexpected(keep_later_version(recovery, name, bytes, prior));

  bool have_prior = false;
  if (prior) {
    auto info = sys::lstat_if_present(*prior);
    have_prior = info && *info;
  }

  const stdfs::path unverified = recovery / bounded_file_name("", name, ".unverified-" + unique_suffix() + ".tmp");
  stdfs::path named = unverified;
  const bool moved = sys::rename_noreplace(target, unverified).has_value();
  bool target_replaceable = moved;
  if (!moved) {
    // The message must name a file that holds what was meant to be saved.
    if (write_new_flushed(unverified, bytes)) {
      target_replaceable = true;
    } else {
      named = target;
    }
  }
  // What the recovery folder now holds may be all that is left of either version.
  (void)sys::flush_directory(recovery);
  if (have_prior) {
    if (moved) {
      HM_TRY(sys::rename_noreplace(*prior, target));
    } else if (target_replaceable) {
      // The target should hold only our own write that failed its read-back (its intended
      // content is safe in the recovery folder), but another writer may have put a version
      // there since: swap, and keep whatever comes back unless it is exactly our bytes.
      if (sys::exchange_paths(*prior, target)) {
        if (auto displaced = sys::read_file(*prior); displaced && *displaced == bytes) (void)sys::remove_file(*prior);
      } else {
        HM_TRY(sys::rename_noreplace(*prior, target));
      }
    }
    (void)sys::flush_directory(parent);
  }
  return std::unexpected(read_back_error(named));
}

Status write_file_atomic(const stdfs::path& target, std::string_view bytes) {
  HM_TRY(sys::check_path_bytes(target.native()));
  if (!has_parent(target)) return fail(ErrorKind::invalid_input, "Configuration path has no parent.");
  const stdfs::path parent = target.parent_path();
  HM_TRY(sys::create_directories(parent));
  const std::string name = name_or(target, "file");
  const stdfs::path temp = parent / bounded_file_name(".", name, std::string(temp_file_marker) + unique_suffix());
  HM_TRY(write_new_flushed(temp, bytes));

  auto existing = sys::stat_if_present(target);
  if (!existing) {
    (void)sys::remove_file(temp);
    return std::unexpected(existing.error());  // pass-up: after clean-up
  }
  if (!*existing) {
    if (auto ok = sys::rename_noreplace(temp, target); !ok) {
      (void)sys::remove_file(temp);
      return ok;  // pass-up: after clean-up
    }
    (void)sys::flush_directory(parent);
    return {};
  }
  const stdfs::path backup = parent / bounded_file_name("", name, std::string(backup_file_marker) + unique_suffix());
  auto prior = replace_with_backup(target, **existing, temp, backup);
  if (!prior) {
    (void)sys::remove_file(temp);
    return std::unexpected(prior.error());  // pass-up: after clean-up
  }
  (void)sys::remove_file(*prior);
  return {};
}

Result<stdfs::path> move_to_recovery(const stdfs::path& root, const stdfs::path& file, std::string_view label) {
  return move_to_recovery(root, file, label, unique_suffix());
}

Result<stdfs::path> move_to_recovery(const stdfs::path& root, const stdfs::path& file, std::string_view label,
                                     std::string_view suffix) {
  const stdfs::path recovery = recovery_folder(root);
  HM_TRY(sys::create_directories(recovery));
  const std::string name = name_or(file, "recovered-file");
  const std::string tail = "." + std::string(label) + "." + std::string(suffix) + ".bak";
  const stdfs::path moved = recovery / bounded_file_name("", name, tail);
  HM_TRY(sys::rename_noreplace(file, moved));
  return moved;
}

Result<stdfs::path> write_to_recovery(const stdfs::path& root, const stdfs::path& file, std::string_view label,
                                      std::string_view bytes) {
  const std::string tail = "." + std::string(label) + "." + unique_suffix() + ".bak";
  const stdfs::path kept = recovery_folder(root) / bounded_file_name("", name_or(file, "recovered-file"), tail);
  HM_TRY(write_file_verified(root, kept, bytes));
  return kept;
}

Result<CollisionNames> CollisionNames::beside(const stdfs::path& source, std::string_view label) {
  if (!has_parent(source)) return fail(ErrorKind::invalid_input, "File has no parent.");
  const std::string name = source.filename().native();
  const auto dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot != 0;
  CollisionNames names;
  names.parent_ = source.parent_path();
  names.stem_ = has_extension ? name.substr(0, dot) : name;
  if (names.stem_.empty() || !is_valid_utf8(names.stem_)) return fail(ErrorKind::invalid_input, "File name is invalid.");
  names.label_ = label;
  names.extension_ = "md";
  if (has_extension && is_valid_utf8(std::string_view(name).substr(dot + 1))) names.extension_ = name.substr(dot + 1);
  return names;
}

stdfs::path CollisionNames::at(int n) const {
  const std::string tag = n == 1 ? label_ : label_ + " " + std::to_string(n);
  return parent_ / (stem_ + " (" + tag + ")." + extension_);
}

Result<stdfs::path> collision_safe_path(const stdfs::path& source, std::string_view label) {
  const auto names = HM_TRY(CollisionNames::beside(source, label));
  for (int n = 1; n <= CollisionNames::last; ++n) {
    const stdfs::path p = names.at(n);
    auto info = HM_TRY(sys::stat_if_present(p));
    if (!info) return p;
  }
  return fail(ErrorKind::already_exists, "Could not create a collision-safe file name.");
}

Result<stdfs::path> write_copy_beside(const stdfs::path& root, const stdfs::path& note, std::string_view bytes) {
  auto copy = HM_TRY(collision_safe_path(note, "copy"));
  HM_TRY(ensure_inside_workspace(root, copy));
  HM_TRY(sys::create_directories(copy.parent_path()));
  HM_TRY(write_file_verified(root, copy, bytes));
  return copy;
}

}  // namespace hm
