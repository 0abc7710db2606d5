#include "workspace/snapshot.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "filestore/paths.hpp"
#include "filestore/revision.hpp"
#include "json/utf8.hpp"
#include "filestore/writers.hpp"
#include "platform/fs.hpp"
#include "platform/threads.hpp"
#include "workspace/files/board.hpp"
#include "workspace/files/daily_location.hpp"
#include "workspace/files/notes.hpp"
#include "workspace/files/settings.hpp"
#include "workspace/listing.hpp"
#include "workspace/own_writes.hpp"

namespace hm {

namespace {

// The file name of a relative text without its last extension.
std::string_view stem_of(std::string_view relative) {
  if (auto slash = relative.rfind('/'); slash != std::string_view::npos) relative.remove_prefix(slash + 1);
  if (auto dot = relative.rfind('.'); dot != std::string_view::npos && dot != 0) relative = relative.substr(0, dot);
  return relative;
}

// One Daily note file at its layout place, and what reading it gave.
struct DailyRead {
  const std::string* relative = nullptr;
  std::string_view stem;
  std::optional<Error> error;       // the read failed; fails the whole build
  std::optional<std::string> text;  // nullopt when the bytes cannot be decoded
  std::string revision;
};

void read_daily_note(const std::filesystem::path& root, DailyRead& note, Revision revision) {
  auto bytes = sys::read_file(root / *note.relative);
  if (!bytes) {
    note.error = std::move(bytes.error());
    return;
  }
  if (revision == Revision::compute) note.revision = content_revision(*bytes);
  if (auto decoded = decode_owned_note_bytes(std::move(*bytes))) note.text = std::move(decoded->text);
}

// A few threads are enough: each read is a short system call plus a hash and a decode of a
// small note, so more threads mostly contend for the kernel's locks. On a two-core machine two.
std::size_t daily_reader_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 2, 4);
}

// Reads every note on a small set of threads that all end before this returns, so none can
// outlive the command or a Workspace switch that follows it. Ten years of Daily notes are
// thousands of independent small reads, which is where a snapshot spends its time. Once a read
// fails, notes after it in the list are no longer read: only the first failure in list order
// is reported, the same one a read in list order would meet.
void read_daily_notes(const std::filesystem::path& root, std::vector<DailyRead>& notes, Revision revision) {
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_failure{none};
  auto work = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= notes.size() || i > first_failure.load(std::memory_order_relaxed)) return;
      DailyRead& note = notes[i];
      try {
        read_daily_note(root, note, revision);
      } catch (const std::exception& e) {
        // An exception cannot cross a thread: it becomes this note's failure.
        note.error = Error{ErrorKind::other, e.what(), 0};
      }
      if (!note.error) continue;
      std::size_t seen = first_failure.load(std::memory_order_relaxed);
      while (i < seen && !first_failure.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
      }
    }
  };
  sys::run_on_threads(std::min(daily_reader_count(), notes.size()), work);
}

}  // namespace

Result<WorkspaceData> build_workspace_data(const std::filesystem::path& root,
                                           std::map<std::string, std::string>* daily_revisions,
                                           std::optional<std::string>* board_revision) {
  auto settings = HM_TRY(read_workspace_settings(root));
  auto board = HM_TRY(read_stored_board(root));
  if (board_revision) *board_revision = board.revision;
  auto config = HM_TRY(load_daily_config(root));

  WorkspaceData data;
  const auto daily_folder = join_relative_text(root, config.folder);
  if (auto info = sys::stat_path(daily_folder); info && info->is_directory()) {
    std::vector<std::string> found;
    VisitedFolders visited;
    HM_TRY(collect_note_paths(root, daily_folder, found, visited));
    std::vector<DailyRead> notes;
    for (const auto& relative : found) {
      const std::string_view stem = stem_of(relative);
      if (!is_valid_utf8(stem) || !validate_daily_date(stem)) continue;
      if (daily_note_relative_path(stem, config) != relative) continue;
      notes.push_back(DailyRead{&relative, stem, std::nullopt, std::nullopt, {}});
    }
    read_daily_notes(root, notes, daily_revisions ? Revision::compute : Revision::skip);
    for (auto& note : notes) {
      if (note.error) return std::unexpected(std::move(*note.error));
      if (!note.text) continue;
      data.daily_notes.insert_or_assign(std::string(note.stem), std::move(*note.text));
      if (daily_revisions) daily_revisions->insert_or_assign(std::string(note.stem), std::move(note.revision));
    }
  }
  data.schema_version = 1;
  data.tasks = std::move(board.tasks);
  data.settings.theme = settings.theme;
  data.workspace.name = settings.workspace_name;
  data.workspace.storage_mode = "native";
  data.migration.status = "complete";
  data.migration.copied_at = unix_seconds_text();
  data.updated_at = unix_seconds_text();
  return data;
}

}  // namespace hm
