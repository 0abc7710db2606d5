/*
 * Helpers for tests of migration and other Workspace writes. They read a Workspace folder into
 * comparable forms: its visible files, Board tasks, settings, migration journal and the backups in
 * its recovery folder. Others check that an operation lost no earlier content and build input
 * data. check_interruptions runs an operation once without faults to count each kind of system
 * call it makes. It then, for sampled call positions, fails that one call with EIO, reruns the
 * operation, and requires the same end_state as the clean run and that a further repeat changes
 * nothing.
 */
#include "support/migration_support.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <regex>
#include <set>

#include "filestore/writers.hpp"
#include "support/store_support.hpp"
#include "support/workspace_fixture.hpp"
#include "workspace/files/board.hpp"
#include "workspace/files/journal.hpp"
#include "workspace/files/settings.hpp"
#include "workspace/lifecycle/layout.hpp"
#include "workspace/transfer/migration.hpp"

namespace hm::test {

namespace stdfs = std::filesystem;

// On failure the folder is returned as given, so the test goes on and fails later with more
// context.
stdfs::path make_workspace(const stdfs::path& folder) {
  auto root = initialize_workspace(folder);
  if (!root) {
    ADD_FAILURE() << "cannot initialise " << folder << ": " << root.error().text;
    return folder;
  }
  return *root;
}

void copy_tree(const stdfs::path& from, const stdfs::path& to) {
  // copy_symlinks copies links as links instead of following them, so the copy keeps the
  // template's shape.
  stdfs::copy(from, to, stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks);
}

namespace {

// A dot or a temporary-file name anywhere in the path hides it. For example, .hm/x.md is skipped
// entirely.
bool hidden_or_temp(const stdfs::path& relative) {
  for (const auto& part : relative) {
    const std::string name = part.native();
    if (name.starts_with('.') || is_temp_file_name(name)) return true;
  }
  return false;
}

std::string file_or_empty(const stdfs::path& p) { return path_exists(p) ? read_bytes(p) : std::string(); }

}  // namespace

Files visible_files(const stdfs::path& root) {
  Files out;
  std::error_code ec;
  // An iteration error ends the walk quietly, and the files read so far are returned.
  for (auto it = stdfs::recursive_directory_iterator(root, ec); !ec && it != stdfs::recursive_directory_iterator();
       it.increment(ec)) {
    const stdfs::path relative = it->path().lexically_relative(root);
    if (hidden_or_temp(relative)) {
      // A hidden folder is not descended into, so nothing beneath it is read.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // Keys use '/' separators and are relative to root, so two copies of a tree compare equal.
    if (it->is_regular_file()) out[relative.generic_string()] = read_bytes(it->path());
  }
  return out;
}

std::vector<std::string> kept_versions(const stdfs::path& root) {
  std::vector<std::string> out;
  // Only names containing .backup-replace. or .previous- count, and only the bytes of each file
  // are returned.
  for (const std::string& name : names_in(recovery_folder(root))) {
    if (name.find(".backup-replace.") == std::string::npos && name.find(".previous-") == std::string::npos) continue;
    if (name.starts_with('.')) continue;  // a temporary file of an interrupted copy
    out.push_back(read_bytes(recovery_folder(root) / name));
  }
  return out;
}

// Matches whole contents exactly. The file name and the count of copies play no part.
bool is_kept(const stdfs::path& root, std::string_view bytes) {
  const auto kept = kept_versions(root);
  return std::find(kept.begin(), kept.end(), bytes) != kept.end();
}

// Stored files stamp the second they were written ("createdAt": "1797250447"); two runs that
// straddle a second boundary differ there and nowhere else, so the stamps are blanked.
static std::string without_write_stamps(std::string text) {
  static const std::regex stamp(R"re("(createdAt|updatedAt)": "[0-9]+")re");
  return std::regex_replace(text, stamp, "\"$1\": \"<stamp>\"");
}

std::map<std::string, std::string> end_state(const stdfs::path& root) {
  std::map<std::string, std::string> out;
  // The "file " prefix keeps file keys from clashing with the board, settings, journal and
  // recovery keys below.
  for (auto& [relative, bytes] : visible_files(root)) out["file " + relative] = std::move(bytes);
  auto tasks = read_board_tasks(root);
  // An error is stored as text, so two runs failing the same way also compare equal.
  out["board"] = tasks ? to_json(*tasks) : "error " + tasks.error().text;
  out["settings"] = without_write_stamps(file_or_empty(settings_file_path(root)));
  if (auto journal = read_migration_journal(root)) {
    std::string text = journal->status + " " + journal->source + " " + journal->fingerprint;
    text += journal->completed_at ? " completed" : " open";
    for (const auto& o : journal->outcomes) text += "\n" + o.source_key + " " + o.target + " " + o.action + " " + o.sha256;
    out["journal"] = text;
  } else {
    out["journal"] = "error " + journal.error().text;
  }
  std::set<std::string> replaced;
  // Each backup becomes "original name: bytes", with whatever follows the marker dropped. Backups
  // whose names differ only after the marker therefore compare equal, and a set makes the order
  // irrelevant and collapses duplicates.
  for (const std::string& name : names_in(recovery_folder(root)))
    if (!name.starts_with('.') && name.find(".backup-replace.") != std::string::npos)
      replaced.insert(name.substr(0, name.find(".backup-replace.")) + ": " + read_bytes(recovery_folder(root) / name));
  std::string joined;
  for (const auto& r : replaced) joined += r + "\n--\n";
  out["recovery"] = without_write_stamps(joined);
  return out;
}

Before take_before(const stdfs::path& root) {
  Before before;
  before.files = visible_files(root);
  // An unreadable Board leaves tasks empty, which makes expect_conserved skip the Board check.
  if (auto tasks = read_board_tasks(root)) before.tasks = std::move(*tasks);
  before.board_bytes = file_or_empty(board_file_path(root));
  return before;
}

// Each earlier file must be unchanged. Otherwise, with untouched false, it may be replaced only
// where may_replace allows it and only if its old bytes are kept in recovery. A missing file
// counts as changed.
void expect_conserved(const stdfs::path& root, const Before& before,
                      const std::function<bool(const std::string&)>& may_replace, bool untouched) {
  for (const auto& [relative, bytes] : before.files) {
    const stdfs::path p = root / relative;
    if (path_exists(p) && read_bytes(p) == bytes) continue;
    EXPECT_FALSE(untouched) << relative << " was changed";
    EXPECT_TRUE(may_replace(relative)) << relative << " was replaced, which this operation may not do";
    EXPECT_TRUE(is_kept(root, bytes)) << relative << " lost its earlier content";
  }
  if (before.tasks.empty()) return;
  auto now = read_board_tasks(root);
  // The earlier tasks must still come first, in the same order by task_equals; otherwise the old
  // Board bytes must have been kept.
  const bool still_first =
      now && now->size() >= before.tasks.size() &&
      std::equal(before.tasks.begin(), before.tasks.end(), now->begin(), task_equals);
  EXPECT_TRUE(still_first || is_kept(root, before.board_bytes)) << "the Board's earlier tasks were lost";
}

Task make_task(std::string id, std::string title, std::string status, double sort_order) {
  Task t;
  t.id = std::move(id);
  t.title = std::move(title);
  t.status = std::move(status);
  t.column = "col_todo";
  t.sort_order = sort_order;
  // Fixed times make two built tasks with the same fields equal.
  t.created_at = 1700000000000.0;
  t.updated_at = 1700000000500.0;
  return t;
}

WorkspaceData make_data(std::map<std::string, std::string> daily_notes, std::vector<Task> tasks, std::string theme,
                        std::string name) {
  WorkspaceData d;
  d.schema_version = 1;
  d.daily_notes = std::move(daily_notes);
  d.tasks = std::move(tasks);
  d.settings.theme = std::move(theme);
  d.workspace.name = std::move(name);
  d.workspace.storage_mode = "browser";
  d.migration.status = "complete";
  d.migration.copied_at = "2024-05-01T10:00:00.000Z";
  d.updated_at = "2024-05-01T10:00:00.000Z";
  return d;
}

// Expects a YYYY-MM-DD date. For example, "2024-05-01" gives "Daily/2024/05/2024-05-01.md".
std::string daily_path(std::string_view date) {
  return "Daily/" + std::string(date.substr(0, 4)) + "/" + std::string(date.substr(5, 2)) + "/" + std::string(date) +
         ".md";
}

// Starts with the UTF-16LE byte-order mark, then follows each byte with a zero byte, which yields
// UTF-16LE only for ASCII input.
std::string utf16le(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

namespace {

// The count of 11 must match the entries, since check_interruptions sizes its counters by
// kAllOps.size().
constexpr std::array<std::pair<sys::Op, const char*>, 11> kAllOps = {{
    {sys::Op::open, "open"},
    {sys::Op::read, "read"},
    {sys::Op::write, "write"},
    {sys::Op::flush, "flush"},
    {sys::Op::link, "link"},
    {sys::Op::rename, "rename"},
    {sys::Op::remove, "remove"},
    {sys::Op::stat, "stat"},
    {sys::Op::mkdir, "mkdir"},
    {sys::Op::canonicalize, "canonicalize"},
    {sys::Op::readdir, "readdir"},
}};

// Gives 1-based call numbers. When count is no greater than per_kind, every call is chosen.
// Otherwise the first and last calls are always included and further positions of the form 2 +
// rng.below(count - 2) are added until per_kind distinct ones exist. For example, count 10 and
// per_kind 4 gives 1, 10 and two more, returned in ascending order.
std::vector<std::uint64_t> positions(std::uint64_t count, std::size_t per_kind, Rng& rng) {
  std::vector<std::uint64_t> out;
  if (count <= per_kind) {
    for (std::uint64_t k = 1; k <= count; ++k) out.push_back(k);
    return out;
  }
  std::set<std::uint64_t> chosen{1, count};
  while (chosen.size() < per_kind) chosen.insert(2 + rng.below(count - 2));
  return {chosen.begin(), chosen.end()};
}

void expect_repeat_changes_nothing(const stdfs::path& root, const InterruptionRun& run) {
  // The tree is snapshotted first so that any change at all made by the repeat is caught.
  const TreeSnapshot before = snapshot_tree(root);
  auto again = run.op(root);
  ASSERT_TRUE(again) << "repeat failed: " << again.error().text;
  if (run.repeat_answer) {
    EXPECT_EQ(*again, *run.repeat_answer);
  }
  EXPECT_EQ(snapshot_tree(root), before) << "a repeat changed the Workspace";
}

}  // namespace

void check_interruptions(const stdfs::path& templ, const InterruptionRun& run) {
  // Each case works on a fresh copy of the template inside this one scratch folder, named case1,
  // case2 and so on.
  TempDir scratch(TempPlace::memory);
  int cases = 0;
  const auto fresh = [&](const std::string& name) {
    copy_tree(templ, scratch.path() / name);
    return stdfs::canonical(scratch.path() / name);
  };

  const stdfs::path clean_root = fresh("clean");
  const Before clean_before = take_before(clean_root);
  std::array<std::uint64_t, kAllOps.size()> counts{};
  // The counters are read before and after the clean run, and the difference is how many calls of
  // each kind the operation makes, which bounds the fault positions.
  for (std::size_t i = 0; i < kAllOps.size(); ++i) counts[i] = sys::operation_count(kAllOps[i].first);
  auto clean = run.op(clean_root);
  ASSERT_TRUE(clean) << "the uninterrupted run failed: " << clean.error().text;
  for (std::size_t i = 0; i < kAllOps.size(); ++i) counts[i] = sys::operation_count(kAllOps[i].first) - counts[i];
  // The hook runs on the clean run too, so the clean and interrupted paths pass through the same
  // steps before their end states are compared.
  if (run.after_first_run) run.after_first_run(clean_root, clean_before);
  const auto clean_state = end_state(clean_root);
  expect_repeat_changes_nothing(clean_root, run);

  // Seeding with run.seed picks the same positions on every run of the test.
  Rng rng(run.seed);
  for (std::size_t i = 0; i < kAllOps.size(); ++i) {
    for (std::uint64_t k : positions(counts[i], run.per_kind, rng)) {
      SCOPED_TRACE(std::string("fault on ") + kAllOps[i].second + " call " + std::to_string(k) + " of " +
                   std::to_string(counts[i]));
      const std::string name = "case" + std::to_string(++cases);
      const stdfs::path root = fresh(name);
      const Before before = take_before(root);
      {
        FaultGuard guard;
        // Makes call number k of this kind fail with EIO.
        sys::inject_fault(kAllOps[i].first, k, EIO);
        (void)run.op(root);
      }
      if (run.after_first_run) run.after_first_run(root, before);
      auto resumed = run.op(root);
      EXPECT_TRUE(resumed) << "the rerun failed: " << resumed.error().text;
      if (resumed) {
        EXPECT_EQ(end_state(root), clean_state) << "the rerun ended elsewhere than an uninterrupted run";
        expect_repeat_changes_nothing(root, run);
      }
      std::error_code ec;
      // Each case's copy is removed as soon as it has been checked.
      stdfs::remove_all(scratch.path() / name, ec);
      if (::testing::Test::HasFailure()) return;  // one broken case tells enough
    }
  }
}

// Only names that contain .backup-replace. and end in .bak are taken, keyed by the original name.
// A multimap keeps several backups of one file apart.
std::multimap<std::string, std::string> replaced_into_recovery(const stdfs::path& root) {
  std::multimap<std::string, std::string> out;
  for (const std::string& name : names_in(recovery_folder(root))) {
    const auto marker = name.find(".backup-replace.");
    if (marker != std::string::npos && name.ends_with(".bak"))
      out.emplace(name.substr(0, marker), read_bytes(recovery_folder(root) / name));
  }
  return out;
}

}  // namespace hm::test
