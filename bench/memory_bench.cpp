// Peak resident memory of the headless driver while it lists 100,000 notes: the notes are
// generated once, then each run starts a fresh driver, activates the Workspace, lists it and
// reads the driver's high-water mark (VmHWM) from /proc before letting it exit. The median of
// the runs is reported. `--smoke` lists a few hundred notes once.
// The same for one content search over notes far larger than memory should hold: eight notes
// of a gigabyte each (files of holes, so they take no disk) beside eight of 16 MB of accented
// and Greek text, the match in the last bytes of the last of those.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "json/writer.hpp"
#include "support/bench_support.hpp"

namespace hm::bench {
namespace {

namespace fs = std::filesystem;

// A Workspace of `count` short notes, 200 to a folder, two folder levels deep.
fs::path generate_notes(std::size_t count) {
  const fs::path folder = fresh_folder("memory-workspace");
  for (std::size_t i = 0; i < count; ++i) {
    char dir[64], file[32];
    std::snprintf(dir, sizeof dir, "Area %02zu/Project %03zu", i / 20000, (i / 200) % 100);
    std::snprintf(file, sizeof file, "note %05zu.md", i);
    if (i % 200 == 0) fs::create_directories(folder / dir);
    write_plain(folder / dir / file, "# Note " + std::to_string(i) + "\n\nA short note.\n");
  }
  return folder;
}

// The driver as a child with its input and output on pipes.
class Driver {
 public:
  Driver() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::execl(HM_INVOKE_PATH, HM_INVOKE_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~Driver() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Sends one request line and gives the reply line; a reply that is not {"ok": ...} throws.
  std::string call(const std::string& request) {
    std::fputs(request.c_str(), to_);
    std::fputc('\n', to_);
    std::fflush(to_);
    char* line = nullptr;
    std::size_t capacity = 0;
    const ssize_t n = ::getline(&line, &capacity, from_);
    std::string reply = n > 0 ? std::string(line, static_cast<std::size_t>(n)) : std::string();
    std::free(line);
    if (!reply.starts_with("{\"ok\":")) throw std::runtime_error("driver answered " + reply.substr(0, 300));
    return reply;
  }

  // The high-water mark of the driver's resident memory so far, in KiB.
  long peak_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (status >> key) {
      if (key == "VmHWM:") {
        long kib = 0;
        status >> kib;
        return kib;
      }
      status.ignore(1 << 20, '\n');
    }
    throw std::runtime_error("no VmHWM for the driver");
  }

 private:
  pid_t pid_ = -1;
  std::FILE* to_ = nullptr;
  std::FILE* from_ = nullptr;
};

struct Sample {
  double peak_mib;
  double after_activation_mib;
  std::size_t reply_bytes;
};

Sample measure(const fs::path& workspace, std::size_t expected) {
  Driver driver;
  std::string path;
  json::append_string(path, workspace.native());
  driver.call(R"({"cmd":"activate_workspace","args":{"path":)" + path + R"(,"allowNonEmpty":true}})");
  const long after_activation = driver.peak_kib();
  const std::string reply = driver.call(R"({"cmd":"list_workspace_files"})");
  const long peak = driver.peak_kib();
  std::size_t entries = 0;
  for (std::size_t at = reply.find("\"relativePath\""); at != std::string::npos;
       at = reply.find("\"relativePath\"", at + 1))
    ++entries;
  if (entries != expected)
    throw std::runtime_error("listed " + std::to_string(entries) + " notes, expected " + std::to_string(expected));
  return {static_cast<double>(peak) / 1024.0, static_cast<double>(after_activation) / 1024.0, reply.size()};
}

// Eight notes of `big` bytes (holes, read as zero bytes) and eight of `text` bytes of text
// beyond ASCII, one of which ends with the word searched for.
fs::path generate_big_notes(std::uint64_t big, std::size_t text) {
  const fs::path folder = fresh_folder("memory-search-workspace");
  std::string words;
  while (words.size() < text) words += "Grüße aus der Stadt, ΟΔΟΣ ΣΑΣ καλημέρα. ";
  words.resize(text - 32);
  for (int i = 0; i < 8; ++i) {
    const fs::path file = folder / ("big " + std::to_string(i) + ".md");
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(big)) != 0) throw std::runtime_error("cannot make " + file.string());
    ::close(fd);
    write_plain(folder / ("text " + std::to_string(i) + ".md"), i == 7 ? words + " QuillFeather" : words);
  }
  return folder;
}

double measure_search(const fs::path& workspace) {
  Driver driver;
  std::string path;
  json::append_string(path, workspace.native());
  driver.call(R"({"cmd":"activate_workspace","args":{"path":)" + path + R"(,"allowNonEmpty":true}})");
  const std::string reply = driver.call(R"({"cmd":"search_workspace_notes","args":{"query":"quillfeather"}})");
  if (reply.find("\"text 7.md\"") == std::string::npos || reply.find("big") != std::string::npos)
    throw std::runtime_error("the search answered " + reply.substr(0, 300));
  return static_cast<double>(driver.peak_kib()) / 1024.0;
}

int run(bool smoke) {
  const std::size_t count = smoke ? 400 : 100000;
  const int runs = smoke ? 1 : 5;
  const fs::path workspace = generate_notes(count);
  std::vector<Sample> samples;
  for (int r = 0; r < runs; ++r) {
    samples.push_back(measure(workspace, count));
    std::printf("run %d: peak %.1f MB, after activation %.1f MB, reply %.1f MB\n", r + 1, samples.back().peak_mib,
                samples.back().after_activation_mib, static_cast<double>(samples.back().reply_bytes) / (1 << 20));
  }
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.peak_mib < b.peak_mib; });
  const Sample& median = samples[samples.size() / 2];
  std::printf("\nlist_%s_memory: %.1f MB peak resident (after activation %.1f MB; %zu notes)\n",
              smoke ? "smoke" : "100k", median.peak_mib, median.after_activation_mib, count);

  const std::uint64_t big = smoke ? std::uint64_t{64} << 20 : std::uint64_t{1} << 30;
  const fs::path big_workspace = generate_big_notes(big, smoke ? 1 << 20 : 16 << 20);
  std::vector<double> peaks;
  for (int r = 0; r < (smoke ? 1 : 3); ++r) {
    peaks.push_back(measure_search(big_workspace));
    std::printf("search run %d: peak %.1f MB\n", r + 1, peaks.back());
  }
  std::sort(peaks.begin(), peaks.end());
  std::printf("\nsearch_big_%s_memory: %.1f MB peak resident (8 notes of %llu MB and 8 of text)\n",
              smoke ? "smoke" : "notes", peaks[peaks.size() / 2], static_cast<unsigned long long>(big >> 20));
  return 0;
}

}  // namespace
}  // namespace hm::bench

int main(int argc, char** argv) {
  bool smoke = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--smoke") {
      smoke = true;
    } else {
      std::fprintf(stderr, "usage: %s [--smoke]\n", argv[0]);
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);  // a driver that dies shows as a failed read, not as our death
  try {
    (void)hm::bench::scratch();
    return hm::bench::run(smoke);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "memory benchmark failed: %s\n", e.what());
    return 1;
  }
}
