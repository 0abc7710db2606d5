#pragma once
// Helpers for the merge, restore and import tests: small seeded Workspaces, a normalised end
// state that two runs can be compared by, the conservation check, and a runner that
// interrupts an operation at chosen file operations through the fault seam.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "records/records.hpp"
#include "support/temp_dir.hpp"

namespace hm::test {

// An initialised Workspace at `folder`; gives its canonical root.
std::filesystem::path make_workspace(const std::filesystem::path& folder);
void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// Every visible file (no hidden component, no temporary name) by relative path, with its bytes.
using Files = std::map<std::string, std::string>;
Files visible_files(const std::filesystem::path& root);
// The bytes of every file in the recovery folder whose name marks a kept prior version.
std::vector<std::string> kept_versions(const std::filesystem::path& root);
bool is_kept(const std::filesystem::path& root, std::string_view bytes);
// The files a replacing restore or import kept in recovery, by the name they were kept
// under, with their bytes.
std::multimap<std::string, std::string> replaced_into_recovery(const std::filesystem::path& root);

// What two runs must agree on: visible files, Board tasks, settings, the journal without its
// times, and the distinct contents replaced into recovery.
std::map<std::string, std::string> end_state(const std::filesystem::path& root);

// What a Workspace held before an operation.
struct Before {
  Files files;
  std::vector<Task> tasks;
  std::string board_bytes;  // empty when there was no board.json
};
Before take_before(const std::filesystem::path& root);

// Every earlier file's bytes are still at its path or kept in recovery; a file whose path no
// longer holds them must be one the operation may replace (`may_replace`); with `untouched`
// every earlier file is exactly where it was. The Board's earlier tasks are still there (or
// still first, after a merge) or its earlier file is kept in recovery.
void expect_conserved(const std::filesystem::path& root, const Before& before,
                      const std::function<bool(const std::string&)>& may_replace, bool untouched);

Task make_task(std::string id, std::string title, std::string status = "todo", double sort_order = 1.0);

// A backup's or the browser's data: these notes and tasks, the rest as the page sends it.
WorkspaceData make_data(std::map<std::string, std::string> daily_notes, std::vector<Task> tasks = {},
                        std::string theme = "dark", std::string name = "Imported");
// Where the default Daily location keeps a date's note: Daily/YYYY/MM/YYYY-MM-DD.md.
std::string daily_path(std::string_view date);

// Little-endian UTF-16 with its mark, from ASCII text.
std::string utf16le(std::string_view ascii);

class Rng {
 public:
  explicit Rng(std::uint32_t seed) : engine_(seed) {}
  bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_); }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

 private:
  std::mt19937 engine_;
};

// Runs `op` on a fresh copy of `templ` once without faults, then once per chosen
// interruption: a fault (EIO) on the k-th call of one kind of file operation, a check with
// `after_first_run` (which also follows the uninterrupted run), a rerun that must succeed,
// and a comparison of the end state with the uninterrupted run's. For each kind a few k are
// chosen (all of them when there are few). After every successful run a repeat must change
// nothing on disk (and, when `repeat_answer` is set, answer exactly that).
struct InterruptionRun {
  std::function<Result<std::string>(const std::filesystem::path& root)> op;  // the reply as compact JSON
  std::optional<std::string> repeat_answer;
  std::function<void(const std::filesystem::path& root, const Before& before)> after_first_run;
  std::uint32_t seed = 0;
  std::size_t per_kind = 3;
};
void check_interruptions(const std::filesystem::path& templ, const InterruptionRun& run);

}  // namespace hm::test
