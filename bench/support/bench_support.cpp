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

bool g_smoke = false;

class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/harrowmere-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    root_ = pattern;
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

struct Figure {
  std::vector<double> runs_ms;  // single runs, when no median was reported
  std::optional<double> median_ms;
  double ms() const {
    if (median_ms) return *median_ms;
    std::vector<double> sorted = runs_ms;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
};

// The console report as usual, plus the wall-clock time of every run kept by name.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.error_occurred) {
        failed_ = true;
        continue;
      }
      const double ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") figures_[name].median_ms = ms;
      } else {
        figures_[name].runs_ms.push_back(ms);
      }
    }
  }

  // Prints the ratio lines; false when something failed or a pair lacks a half.
  bool print_ratios() const {
    bool ok = !failed_;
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
      if (!pair.first || !pair.second) {
        std::printf("%s: incomplete (one half did not run)\n", name.c_str());
        ok = false;
        continue;
      }
      const double ours = pair.first->ms(), baseline = pair.second->ms();
      std::printf("%s: %.2f (ours %.3f ms, baseline %.3f ms)\n", name.c_str(), baseline > 0 ? ours / baseline : 0.0,
                  ours, baseline);
    }
    std::fflush(stdout);
    return ok;
  }

 private:
  std::map<std::string, Figure> figures_;
  bool failed_ = false;
};

bool has_flag(const std::vector<std::string>& args, std::string_view flag) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a.starts_with(flag); });
}

}  // namespace

bool smoke() { return g_smoke; }
std::size_t scaled(std::size_t full, std::size_t tiny) { return g_smoke ? tiny : full; }

const fs::path& scratch() {
  static ScratchFolder folder;
  return folder.root();
}

fs::path fresh_folder(std::string_view name) {
  fs::path folder = scratch() / "work" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void write_plain(const fs::path& file, std::string_view bytes) {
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

Session::Session(const fs::path& folder) : table_(service_, app_) {
  root_ = fs::canonical(folder);
  call("activate_workspace", json::Value(json::Object{{"path", folder.native()}, {"allowNonEmpty", true}}));
}

std::string Session::call(std::string_view name, const json::Value& args) {
  std::optional<CommandOutcome> outcome;
  if (!table_.dispatch(name, args, [&](CommandOutcome o) { outcome = std::move(o); }))
    throw std::runtime_error("Command " + std::string(name) + " not found");
  if (!outcome) throw std::runtime_error(std::string(name) + " did not answer synchronously");
  if (!outcome->ok) throw std::runtime_error(std::string(name) + ": " + outcome->body);
  return std::move(outcome->body);
}

namespace {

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
  bool ours_first = true;
  std::vector<double> times(batch);
  for (auto _ : state) {
    try {
      for (double& time : times) {
        double ours_s = 0, baseline_s = 0;
        if (ours_first) {
          ours_s = timed(ours);
          baseline_s = timed(baseline);
        } else {
          baseline_s = timed(baseline);
          ours_s = timed(ours);
        }
        ours_first = !ours_first;
        time = time_ours ? ours_s : baseline_s;
      }
      std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(batch / 2), times.end());
      state.SetIterationTime(times[batch / 2]);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
}

}  // namespace

void add_pair(const std::string& name, Operation ours, Operation baseline, std::size_t batch) {
  if (g_smoke || batch == 0) batch = 1;
  for (const bool time_ours : {true, false}) {
    const std::string side = name + (time_ours ? "/ours" : "/baseline");
    auto* b = benchmark::RegisterBenchmark(side.c_str(), [=](benchmark::State& state) {
      run_pair(state, ours, baseline, time_ours, batch);
    });
    b->Unit(benchmark::kMillisecond)->UseManualTime();
    // An iteration counts once but runs `batch` times: keep the usual run time per repetition.
    if (batch > 1) b->MinTime(0.5 / static_cast<double>(batch));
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
    args.emplace_back("--benchmark_repetitions=5");
    if (!has_flag(args, "--benchmark_enable_random_interleaving"))
      args.emplace_back("--benchmark_enable_random_interleaving=true");
    if (!has_flag(args, "--benchmark_report_aggregates_only") && !has_flag(args, "--benchmark_display_aggregates_only"))
      args.emplace_back("--benchmark_display_aggregates_only=true");
  }
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  int count = static_cast<int>(raw.size());

  try {
    (void)scratch();  // the environment is set before any product code runs
    register_benchmarks();
    benchmark::Initialize(&count, raw.data());
    if (benchmark::ReportUnrecognizedArguments(count, raw.data())) return 2;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.print_ratios() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", e.what());
    return 1;
  }
}

}  // namespace hm::bench
