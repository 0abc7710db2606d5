/*
 * Shared harness for the benchmark programs. run_suite strips --smoke, adds default repetitions,
 * sets up the scratch environment, registers the program's benchmarks, runs them and prints one
 * ratio line per pair. add_pair registers two benchmarks per name, "/ours" and "/baseline". Both
 * run run_pair, which times the two operations alternately and reports one side's median as the
 * iteration time, plus an ours-to-baseline counter. RatioReporter keeps each run's times and
 * counters by name and, after the whole suite, joins the two halves into one ratio. The helpers
 * build folders, files and deterministic note text under a temporary root that lasts until the
 * process exits.
 */
#include "support/bench_support.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace hm::bench {

namespace fs = std::filesystem;

namespace {

// Only run_suite sets this, and it does so before any benchmark is registered, so scaled() and
// add_pair() see its final value during setup.
bool g_smoke = false;

// The counter each run of a pair reports: its own ours-to-baseline ratio, both sides summed
// over the same iterations.
constexpr const char* kPairedRatio = "ratio";

// One temporary root per process, made by mkdtemp under TMPDIR or /tmp. HOME and the XDG variables
// are pointed inside it, so code that reads them writes there and not into the real home. The
// destructor removes the whole tree at exit and ignores errors.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/harrowmere-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    root_ = pattern;
    // Each pair is an environment variable and the subfolder it is set to; for example, HOME
    // becomes <root>/home.
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DOCUMENTS_DIR", "documents"}, {"XDG_DATA_HOME", "data"}};
    for (const auto& [variable, name] : folders) {
      fs::create_directories(root_ / name);
      ::setenv(variable, (root_ / name).c_str(), 1);
    }
    // A sandboxed edition would refuse parts of activation; the benchmarks measure the plain one.
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Works on its own copy, so the caller's order is kept. Empty input gives 0, an odd count gives
// the middle value and an even count gives the mean of the two middle values: {4,1,3,2} sorts to
// {1,2,3,4}, giving (2+3)/2 = 2.5.
double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What one benchmark name collected over the suite. ms() prefers the reported median aggregate and
// falls back to the median of the single runs.
struct Figure {
  std::vector<double> runs_ms;  // single runs, when no median was reported
  std::optional<double> median_ms;
  std::vector<double> paired;  // ours against baseline within each single run
  std::optional<double> paired_median;
  double ms() const { return median_ms ? *median_ms : median_of(runs_ms); }
};

// The console report as usual, plus the wall-clock time of every run kept by name.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  // Colour is used only when stdout is a terminal.
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions only their aggregates are shown; the single runs are still read.
    std::vector<Run> shown;
    // A run is printed when it is an aggregate or when its benchmark has at most one repetition.
    // With five repetitions the five single runs stay hidden but are still recorded by the loop
    // below.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      // One errored run marks the whole report as failed, and its timing is not recorded.
      if (run.error_occurred) {
        failed_ = true;
        continue;
      }
      // The adjusted real time is in the run's own unit. Dividing by the unit multiplier gives
      // seconds, and multiplying by 1e3 gives ms: 2.5 in kMillisecond becomes 2.5 / 1e3 = 0.0025
      // s, then 2.5 ms.
      const double ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      const auto paired = run.counters.find(kPairedRatio);
      if (run.run_type == Run::RT_Aggregate) {
        // Only the median aggregate is kept; mean, stddev and the other aggregates are skipped.
        if (run.aggregate_name != "median") continue;
        figures_[name].median_ms = ms;
        if (paired != run.counters.end()) figures_[name].paired_median = paired->second.value;
      } else {
        figures_[name].runs_ms.push_back(ms);
        if (paired != run.counters.end()) figures_[name].paired.push_back(paired->second.value);
      }
    }
  }

  // Prints the ratio lines; false when something failed or a pair lacks a half.
  bool print_ratios() const {
    bool ok = !failed_;
    // Names are split at their last slash, so "save_10k/ours" and "save_10k/baseline" meet under
    // "save_10k". A name without a slash is ignored, and any side other than "ours" fills the
    // baseline slot.
    std::map<std::string, std::pair<const Figure*, const Figure*>> pairs;
    for (const auto& [name, figure] : figures_) {
      const auto slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      const std::string side = name.substr(slash + 1);
      auto& pair = pairs[name.substr(0, slash)];
      (side == "ours" ? pair.first : pair.second) = &figure;
    }
    std::printf("\n");
    for (const auto& [name, pair] : pairs) {
      // A pair missing either half prints "incomplete" and makes the suite exit with 1.
      if (!pair.first || !pair.second) {
        std::printf("%s: incomplete (one half did not run)\n", name.c_str());
        ok = false;
        continue;
      }
      const double ours = pair.first->ms(), baseline = pair.second->ms();
      // Both halves time both sides in every run: the ratio is the median of the runs' own
      // ratios, so that a change of load between two runs moves neither side alone.
      std::vector<double> paired = pair.first->paired;
      // Each half computes the same quotient (ours over baseline) from its own runs, so the two
      // halves' per-run ratios are pooled into one sample.
      paired.insert(paired.end(), pair.second->paired.begin(), pair.second->paired.end());
      // When no single-run ratios exist, the halves' median-aggregate counters are used. When
      // those are missing too, the ratio falls back to ours ms over baseline ms, or 0 when the
      // baseline is 0.
      if (paired.empty()) {
        for (const Figure* half : {pair.first, pair.second})
          if (half->paired_median) paired.push_back(*half->paired_median);
      }
      const double ratio = !paired.empty() ? median_of(paired) : baseline > 0 ? ours / baseline : 0.0;
      std::printf("%s: %.2f (ours %.3f ms, baseline %.3f ms)\n", name.c_str(), ratio, ours, baseline);
    }
    std::fflush(stdout);
    return ok;
  }

 private:
  std::map<std::string, Figure> figures_;
  bool failed_ = false;
};

// Prefix match, so "--benchmark_repetitions=3" counts as the flag being present.
bool has_flag(const std::vector<std::string>& args, std::string_view flag) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a.starts_with(flag); });
}

}  // namespace

bool smoke() { return g_smoke; }
std::size_t scaled(std::size_t full, std::size_t tiny) { return g_smoke ? tiny : full; }

// The function-local static makes the folder, and sets the environment, on the first call only; it
// is deleted at process exit.
const fs::path& scratch() {
  static ScratchFolder folder;
  return folder.root();
}

// Any earlier folder of the same name is wiped, so each setup starts empty. Asking for the same
// name twice in one process returns the same path and erases the first folder's contents.
fs::path fresh_folder(std::string_view name) {
  fs::path folder = scratch() / "work" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void write_plain(const fs::path& file, std::string_view bytes) {
  // An existing file is truncated. Writes interrupted by EINTR are retried, and a zero-byte write
  // is treated as an error so the loop cannot spin.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("open " + file.native() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("write " + file.native() + ": " + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Deterministic filler text: the same seed always gives the same bytes. A xorshift generator picks
// words from the list, ends a line after every twelve words and uses a blank line at roughly one
// line end in four.
std::string note_text(std::size_t bytes, std::uint64_t seed) {
  static constexpr std::string_view words[] = {
      "plan", "meeting", "notes", "the", "and", "review", "draft", "café", "naïve", "idea", "follow-up",
      "budget", "Zoë", "- [ ] call", "**bold**", "`code`", "straße", "déjà vu", "🙂", "[link](notes/a.md)",
      "timeline", "with", "for", "ship", "→", "Übersicht"};
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::string out;
  out.reserve(bytes + 16);
  out += "# Note " + std::to_string(seed) + "\n\n";
  std::size_t line = 0;
  // The loop can overshoot the target by one word plus its separator; the reserve of bytes + 16
  // covers most of that overshoot.
  while (out.size() < bytes) {
    out += words[next() % std::size(words)];
    if (++line % 12 == 0) {
      out += next() % 4 == 0 ? "\n\n" : "\n";
    } else {
      out += ' ';
    }
  }
  // Cut back to the exact size at a character boundary, padding with ASCII.
  std::size_t keep = bytes;
  while (keep > 0 && keep < out.size() && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) --keep;
  out.resize(keep);
  out.append(bytes - keep, '\n');
  return out;
}

// table_ is built from service_ and app_ in the initializer list, so those members must be
// constructed before it. root_ keeps the canonical path, while activation is given the folder as
// passed in.
Session::Session(const fs::path& folder) : table_(service_, app_) {
  root_ = fs::canonical(folder);
  call("activate_workspace", json::Value(json::Object{{"path", folder.native()}, {"allowNonEmpty", true}}));
}

// dispatch returns false for an unknown command name. The callback has to run before dispatch
// returns; otherwise `outcome` is still empty and the call throws. An ok outcome's body is moved
// out and returned.
std::string Session::call(std::string_view name, const json::Value& args) {
  std::optional<CommandOutcome> outcome;
  if (!table_.dispatch(name, args, [&](CommandOutcome o) { outcome = std::move(o); }))
    throw std::runtime_error("Command " + std::string(name) + " not found");
  if (!outcome) throw std::runtime_error(std::string(name) + " did not answer synchronously");
  if (!outcome->ok) throw std::runtime_error(std::string(name) + ": " + outcome->body);
  return std::move(outcome->body);
}

namespace {

// Each side runs once untimed first, as a warm-up; a failure there skips the benchmark. Every
// state iteration then runs `batch` timed pairs, sets the iteration time to the median of the side
// this registration reports, and adds both sides' medians to the totals behind the ratio counter.
void run_pair(benchmark::State& state, Operation ours, Operation baseline, bool time_ours, std::size_t batch) {
  using Clock = std::chrono::steady_clock;
  const auto timed = [](Operation op) {
    const auto start = Clock::now();
    op();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  try {
    ours();
    baseline();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  // The order flips after every pair and carries over across iterations. With a batch of 1, ours
  // runs first in one iteration and the baseline runs first in the next.
  bool ours_first = true;
  std::vector<double> ours_times(batch), baseline_times(batch);
  double ours_total = 0, baseline_total = 0;
  // nth_element picks the upper middle value for an even count. The time vectors are overwritten
  // on each iteration, so they always hold exactly `batch` values.
  const auto median = [](std::vector<double>& times) {
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
    return times[times.size() / 2];
  };
  for (auto _ : state) {
    try {
      for (std::size_t i = 0; i < batch; ++i) {
        if (ours_first) {
          ours_times[i] = timed(ours);
          baseline_times[i] = timed(baseline);
        } else {
          baseline_times[i] = timed(baseline);
          ours_times[i] = timed(ours);
        }
        ours_first = !ours_first;
      }
      const double ours_s = median(ours_times), baseline_s = median(baseline_times);
      ours_total += ours_s;
      baseline_total += baseline_s;
      state.SetIterationTime(time_ours ? ours_s : baseline_s);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
  // Example: ours medians summing to 3 s and baseline medians summing to 2 s give a counter of
  // 1.5.
  if (baseline_total > 0) state.counters[kPairedRatio] = ours_total / baseline_total;
}

}  // namespace

void add_pair(const std::string& name, Operation ours, Operation baseline, std::size_t batch) {
  // A batch of 0 is treated as 1, and --smoke forces 1.
  if (g_smoke || batch == 0) batch = 1;
  for (const bool time_ours : {true, false}) {
    const std::string side = name + (time_ours ? "/ours" : "/baseline");
    auto* b = benchmark::RegisterBenchmark(side.c_str(), [=](benchmark::State& state) {
      run_pair(state, ours, baseline, time_ours, batch);
    });
    b->Unit(benchmark::kMillisecond)->UseManualTime();
    // An iteration counts once but runs `batch` times: keep the usual run time per repetition.
    if (batch > 1) b->MinTime(0.5 / static_cast<double>(batch));
    // Under --smoke each side runs one iteration in one repetition.
    if (g_smoke) b->Iterations(1)->Repetitions(1);
  }
}

int run_suite(int argc, char** argv, void (*register_benchmarks)()) {
  std::vector<std::string> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--smoke")
      g_smoke = true;
    else
      args.emplace_back(argv[i]);
  }
  // The machine is shared: several interleaved repetitions, compared by their medians.
  if (!g_smoke && !has_flag(args, "--benchmark_repetitions")) {
    // The default repetitions are added only when the caller gave none, and interleaving is added
    // only together with them, unless it was given explicitly.
    args.emplace_back("--benchmark_repetitions=5");
    if (!has_flag(args, "--benchmark_enable_random_interleaving"))
      args.emplace_back("--benchmark_enable_random_interleaving=true");
  }
  // raw points into the strings held by args, so args must outlive Initialize, which consumes the
  // flags it knows and lowers count.
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  int count = static_cast<int>(raw.size());

  try {
    (void)scratch();  // the environment is set before any product code runs
    // Registration comes before Initialize, so --benchmark_filter applies to these benchmarks.
    register_benchmarks();
    benchmark::Initialize(&count, raw.data());
    // Any argument left unrecognized ends the program with status 2.
    if (benchmark::ReportUnrecognizedArguments(count, raw.data())) return 2;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Exits with 1 when any run failed or any pair lacked a half.
    return reporter.print_ratios() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", e.what());
    return 1;
  }
}

}  // namespace hm::bench
