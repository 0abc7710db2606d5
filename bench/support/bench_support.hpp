#pragma once
// Shared by the benchmark suites: hermetic folders, generated Workspaces, a Workspace activated
// through the real service and command table, and the ratio report.
//
// Every suite pairs two benchmarks named "<figure>/ours" and "<figure>/baseline" and, after
// the run, prints one line per figure:  <figure>: <ratio> (ours X ms, baseline Y ms)
// The ratio is the median of the single runs' own ratios (both sides of a run time the same
// iterations); the times shown are the medians. `--smoke` shrinks the data and runs one
// iteration of each benchmark, only to show that the suite starts and works.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.hpp"
#include "json/value.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm::bench {

// True once `run_suite` has seen `--smoke`.
bool smoke();
// `full` normally, `tiny` in a smoke run.
std::size_t scaled(std::size_t full, std::size_t tiny);

// A fresh temporary folder for the whole process, with HOME, XDG_CONFIG_HOME,
// XDG_DOCUMENTS_DIR and XDG_DATA_HOME pointed into it before any product code reads them.
// Removed when the process ends.
const std::filesystem::path& scratch();
// A new empty folder under scratch().
std::filesystem::path fresh_folder(std::string_view name);

// Plain write without flushing: data generation only, never measured.
void write_plain(const std::filesystem::path& file, std::string_view bytes);
// Deterministic note-like text (Markdown lines, mostly ASCII with some accented letters and
// symbols outside the Basic Multilingual Plane) of exactly `bytes` bytes; `seed` varies it.
std::string note_text(std::size_t bytes, std::uint64_t seed);

// A headless application handle: no picker, no file manager, events dropped.
class QuietApp final : public AppHandle {
 public:
  std::optional<std::string> pick_folder(const std::string&) override { return std::nullopt; }
  Status open_path(const std::string&) override { return {}; }
  void emit(const std::string&, const std::string&) override {}
};

// The service and command table as the programs build them, with `folder` made the active
// Workspace by the activate_workspace command.
class Session {
 public:
  explicit Session(const std::filesystem::path& folder);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Dispatches a command; the compact JSON reply, or the error text in a std::runtime_error.
  std::string call(std::string_view name, const json::Value& args);
  WorkspaceService& service() { return service_; }
  AppHandle& app() { return app_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  QuietApp app_;
  WorkspaceService service_;
  CommandTable table_;
  std::filesystem::path root_;  // canonical, as the service holds it
};

// One run of a measured operation; throws on failure.
using Operation = void (*)();

// Registers the figure `name` as the two benchmarks "<name>/ours" and "<name>/baseline".
// Both run the two operations in every iteration, one after the other in alternating order,
// and each reports the wall-clock time of its own side: on a shared machine the disk and
// the processors then treat both sides alike. Each operation runs once untimed first (which
// also builds lazily made fixtures). With a `batch` above one, an iteration is that many
// runs and counts as their median, so that a rare stall of the disk does not decide a
// figure. One iteration of one run in a smoke run.
void add_pair(const std::string& name, Operation ours, Operation baseline, std::size_t batch = 1);

// Parses `--smoke`, lets `register_benchmarks` add the suite's benchmarks, runs them and
// prints the ratio lines. Returns the process exit code:
// non-zero when a benchmark reported an error or a pair is incomplete.
int run_suite(int argc, char** argv, void (*register_benchmarks)());

}  // namespace hm::bench
