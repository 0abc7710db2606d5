/*
 * For each absolute path, keeps a short history of the states the program itself wrote there, and
 * decides whether a watcher report on that path is only the echo of such a write. Writers record a
 * WrittenState: either a content digest, or a file's identity with its size and mtime.
 * holds_own_write copies the path's history under the lock, looks at the path outside it through
 * look_at_path, and then trims the history. A match drops the older states, and no match drops
 * every state it compared. outrun_below forgets the entries below folders that were reported as
 * changed.
 */
#include "workspace/watching/own_writes.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "filestore/revision.hpp"
#include "platform/fs.hpp"

namespace hm {

namespace {

// Whole nanoseconds: 2 s and 5 ns give 2000000005.
std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
}

}  // namespace

WrittenState WrittenState::content(std::string_view bytes) {
  WrittenState state;
  state.kind = Kind::content;
  state.revision = content_revision(bytes);
  return state;
}

WrittenState WrittenState::entry(const sys::FileInfo& info) {
  WrittenState state;
  state.kind = Kind::entry;
  state.dev = info.dev;
  state.ino = info.ino;
  // A folder keeps only its device and inode; size and mtime stay unset, and matches ignores them.
  state.folder = info.is_directory();
  if (!state.folder) {
    state.size = info.size;
    state.mtime_ns = nanoseconds(info.mtime);
  }
  return state;
}

bool matches(const WrittenState& written, const SeenState& seen) {
  switch (written.kind) {
    case WrittenState::Kind::absent: return seen.absent;
    case WrittenState::Kind::content: return !seen.absent && !seen.folder && seen.revision == written.revision;
    case WrittenState::Kind::entry:
      if (seen.absent || seen.folder != written.folder || seen.dev != written.dev || seen.ino != written.ino)
        return false;
      // A folder matches on identity alone, while a file also needs the same size and the same
      // mtime to the nanosecond.
      return written.folder || (seen.size == written.size && seen.mtime_ns == written.mtime_ns);
  }
  return false;
}

void OwnWrites::record(const std::filesystem::path& path, WrittenState state) {
  auto& states = entries_[path];
  // A state equal to the newest one is not added again, and past max_states the oldest is dropped,
  // so the history stays bounded.
  if (!states.empty() && states.back() == state) return;
  states.push_back(std::move(state));
  if (states.size() > max_states) states.erase(states.begin());
}

void OwnWrites::withdraw(const std::filesystem::path& path, const WrittenState& state) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return;
  auto& states = it->second;
  auto newest = std::find(states.rbegin(), states.rend(), state);
  // Only the newest equal state is removed; std::next(newest).base() is the forward iterator at
  // that same element.
  if (newest != states.rend()) states.erase(std::next(newest).base());
  if (states.empty()) entries_.erase(it);
}

std::vector<WrittenState> OwnWrites::states(const std::filesystem::path& path) const {
  auto it = entries_.find(path);
  if (it == entries_.end()) return {};
  return it->second;
}

void OwnWrites::seen(const std::filesystem::path& path, const WrittenState& state) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return;
  auto& states = it->second;
  auto newest = std::find(states.rbegin(), states.rend(), state);
  // prev(newest.base()) is the matched state itself, so every older state is erased while it and
  // any newer one stay; the entry cannot end up empty here.
  if (newest != states.rend()) states.erase(states.begin(), std::prev(newest.base()));
}

void OwnWrites::outrun(const std::filesystem::path& path, const std::vector<WrittenState>& waited) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return;
  auto& states = it->second;
  for (const WrittenState& state : waited) {
    auto found = std::find(states.begin(), states.end(), state);
    // Only the states the caller compared are removed, one occurrence each, so a state recorded
    // after the caller's copy was taken survives.
    if (found != states.end()) states.erase(found);
  }
  if (states.empty()) entries_.erase(it);
}

void OwnWrites::outrun_below(const std::vector<std::filesystem::path>& folders) {
  if (folders.empty() || entries_.empty()) return;
  // This runs under the lock that every save and every restore also takes, over a record that
  // holds each note a restore wrote: each entry costs a few looks at views of its own text, with
  // nothing built. Our paths are joined one name at a time, so their text compares as they do.
  std::unordered_set<std::string_view> reported;
  std::size_t shortest = std::string_view::npos;
  // Trailing slashes are trimmed, keeping "/" itself, so "/w/a/" and "/w/a" both match an entry's
  // parent text.
  for (const auto& folder : folders) {
    std::string_view text = folder.native();
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    reported.insert(text);
    shortest = std::min(shortest, text.size());
  }
  // The walk goes up from the last slash. For "/w/a/b.md" with "/w/a" reported (shortest 4), the
  // slash at 4 gives "/w/a", which is a hit. A slash below shortest - 1 ends the walk, since no
  // reported folder is shorter.
  std::erase_if(entries_, [&](const auto& entry) {
    const std::string_view text = entry.first.native();
    // Each folder the entry lies in, from its own up to the shortest reported one (the root at most).
    for (auto slash = text.rfind('/', text.size() - 1); slash != std::string_view::npos && slash >= shortest - 1;
         slash = slash == 0 ? std::string_view::npos : text.rfind('/', slash - 1)) {
      const std::string_view above = slash == 0 ? std::string_view("/") : text.substr(0, slash);
      if (above.size() < text.size() && reported.contains(above)) return true;
    }
    return false;
  });
}

void record_own_write(SharedOwnWrites& writes, const std::filesystem::path& absolute_path, WrittenState state) {
  (void)writes.with([&](OwnWrites& own) { own.record(absolute_path, std::move(state)); });
}

void withdraw_own_write(SharedOwnWrites& writes, const std::filesystem::path& absolute_path,
                        const WrittenState& state) {
  (void)writes.with([&](OwnWrites& own) { own.withdraw(absolute_path, state); });
}

void outrun_own_writes_below(SharedOwnWrites& writes, const std::vector<std::filesystem::path>& folders) {
  if (folders.empty()) return;  // a batch of our own writes only: the lock is not needed
  (void)writes.with([&](OwnWrites& own) { own.outrun_below(folders); });
}

std::optional<SeenState> look_at_path(const std::filesystem::path& absolute_path, Revision revision) {
  auto entry = sys::peek_entry(absolute_path);
  if (!entry) return std::nullopt;
  SeenState seen;
  if (!*entry) {
    seen.absent = true;
    return seen;
  }
  sys::FileInfo info = **entry;
  // Links and other special entries give nullopt, which holds_own_write takes as not our write.
  if (!info.is_directory() && !info.is_regular()) return std::nullopt;
  if (info.is_regular() && revision == Revision::compute) {
    // The metadata and the bytes of one opened file, so they belong to the same version.
    auto file = sys::peek_file(absolute_path);
    if (!file) return std::nullopt;
    info = file->info;
    seen.revision = content_revision(file->bytes);
  }
  seen.folder = info.is_directory();
  seen.dev = info.dev;
  seen.ino = info.ino;
  seen.size = info.size;
  seen.mtime_ns = nanoseconds(info.mtime);
  return seen;
}

std::optional<bool> holds_own_write(SharedOwnWrites& writes, const std::filesystem::path& absolute_path) {
  // A failed `with` gives nullopt here, so the record could not be consulted.
  auto waiting = writes.with([&](OwnWrites& own) { return own.states(absolute_path); });
  if (!waiting) return std::nullopt;
  if (waiting->empty()) return false;
  const bool any_content = std::any_of(waiting->begin(), waiting->end(), [](const WrittenState& s) {
    return s.kind == WrittenState::Kind::content;
  });
  // The file's bytes are read only when some state needs a content digest; entry states need only
  // metadata.
  const auto seen = look_at_path(absolute_path, any_content ? Revision::compute : Revision::skip);
  // When the path cannot be looked at, the report is passed on and the history is left as it was.
  if (!seen) return false;
  auto newest = std::find_if(waiting->rbegin(), waiting->rend(), [&](const WrittenState& s) { return matches(s, *seen); });
  // When no state matches, the compared states are dropped so they cannot hide a later report.
  if (newest == waiting->rend()) {
    (void)writes.with([&](OwnWrites& own) { own.outrun(absolute_path, *waiting); });
    return false;
  }
  (void)writes.with([&](OwnWrites& own) { own.seen(absolute_path, *newest); });
  return true;
}

}  // namespace hm
