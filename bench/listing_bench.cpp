// Listing the notes and loading the snapshot, each against a bare walk or bare reads.
//
// list_10k: list_workspace_files on 10,000 notes in 200 folders against a bare recursive walk
//   that stats each file.
// snapshot_3650: load_workspace_snapshot with ten years of Daily notes (3,650 of 2 KB) and
//   500 Board tasks against a bare read of the same note files and of board.json.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "support/bench_support.hpp"

namespace hm::bench {
namespace {

namespace fs = std::filesystem;

// ---- list_10k

Session& list_session() {
  // Built once, on the first call from either list benchmark, and activated by the Session. Under
  // --smoke, scaled gives 2 areas of 5 notes per topic, so 2×10×5 = 100 notes instead of 20×10×50
  // = 10,000.
  static Session s([] {
    const fs::path folder = fresh_folder("list-workspace");
    const std::size_t areas = scaled(20, 2), topics = 10, notes = scaled(50, 5);
    for (std::size_t a = 0; a < areas; ++a) {
      for (std::size_t t = 0; t < topics; ++t) {
        char name[64];
        // The slash makes each name a two-level path such as "Area 03/Topic 07", which
        // create_directories below builds in one call.
        std::snprintf(name, sizeof name, "Area %02zu/Topic %02zu", a, t);
        const fs::path dir = folder / name;
        fs::create_directories(dir);
        for (std::size_t n = 0; n < notes; ++n) {
          char file[64];
          std::snprintf(file, sizeof file, "note %03zu.md", n);
          // Short notes: what is measured is the walk, not the size of the files.
          write_plain(dir / file, "# " + std::string(file) + "\n\n" + std::string(40 + (n * 37) % 400, 'x') + "\n");
        }
      }
    }
    return folder;
  }());
  return s;
}

// Calls the service directly rather than the command table, so no JSON reply is built. A failed
// listing throws, and run_pair turns that into a skipped benchmark.
void list_ours() {
  auto entries = list_session().service().list_workspace_files();
  if (!entries) throw std::runtime_error("list_workspace_files: " + entries.error().text);
  benchmark::DoNotOptimize(entries->data());
}

// The three facts the bare walk gathers for each file: its path relative to the root, its size in
// bytes and its modification time in whole seconds.
struct BareEntry {
  std::string relative;
  std::int64_t size;
  std::int64_t mtime_sec;
};

// Depth first, skipping dot-names, one fstatat per file.
void bare_walk(int dfd, const std::string& prefix, std::vector<BareEntry>& out) {
  // fdopendir takes over dfd, and the closedir at the end releases it. Each recursive call
  // likewise releases the child descriptor it is given.
  DIR* dir = ::fdopendir(dfd);
  if (!dir) throw std::runtime_error(std::string("fdopendir: ") + std::strerror(errno));
  while (dirent* entry = ::readdir(dir)) {
    // A leading dot skips "." and ".." as well as hidden entries, so the walk neither loops nor
    // lists them.
    if (entry->d_name[0] == '.') continue;
    // Example: prefix "Area 00" and entry "Topic 03" give "Area 00/Topic 03"; at the root, the
    // empty prefix gives the bare name.
    std::string relative = prefix.empty() ? std::string(entry->d_name) : prefix + "/" + entry->d_name;
    // Only entries whose d_type says directory are descended into. Everything else, symlinks
    // included, is stat'ed and listed.
    if (entry->d_type == DT_DIR) {
      const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // A subfolder that cannot be opened is skipped without failing the run.
      if (child >= 0) bare_walk(child, relative, out);
      continue;
    }
    struct stat st;
    // Flag 0 follows symlinks, so a link is reported with its target's size. An entry that cannot
    // be stat'ed is left out.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0) continue;
    out.push_back(BareEntry{std::move(relative), st.st_size, st.st_mtim.tv_sec});
  }
  ::closedir(dir);
}

// The root is looked up once, so each timed call does only the open and the walk. Calling
// list_session() also makes sure the notes exist before the first walk.
void list_baseline() {
  static const fs::path root = list_session().root();
  std::vector<BareEntry> out;
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open " + root.native() + ": " + std::strerror(errno));
  bare_walk(fd, "", out);
  benchmark::DoNotOptimize(out.data());
}

// ---- snapshot_3650

std::vector<fs::path>& daily_files() {
  // Filled by snapshot_session as it writes each Daily note and read by snapshot_baseline, so the
  // baseline reads exactly the notes that were written. It stays empty until snapshot_session has
  // run.
  static std::vector<fs::path> files;
  return files;
}

// One Board task in the shape save_board_tasks is given. i picks the status and column by cycling:
// i = 7 gives statuses[2] "done", columns[3] "col_parking" and createdAt 1.7e12 + 420000.
json::Value task_value(std::size_t i) {
  static constexpr const char* statuses[] = {"todo", "in_progress", "done", "important", "stopped"};
  static constexpr const char* columns[] = {"col_todo", "col_doing", "col_done", "col_parking"};
  const double created = 1.7e12 + static_cast<double>(i) * 60000.0;
  return json::Value(json::Object{
      {"id", "task-" + std::to_string(i)},
      {"title", "Follow up on item " + std::to_string(i)},
      {"note", note_text(120 + (i * 53) % 200, 9000 + i)},
      {"ownerName", "Zoë Example"},
      {"ownerEmail", "zoe@example.org"},
      {"status", statuses[i % 5]},
      {"column", columns[i % 4]},
      {"sortOrder", static_cast<double>(i) + 0.5},
      {"createdAt", created},
      {"updatedAt", created + 1000.0},
  });
}

Session& snapshot_session() {
  static Session s([] {
    const fs::path folder = fresh_folder("snapshot-workspace");
    using namespace std::chrono;
    const sys_days first = year{2015} / January / day{1};
    const std::size_t days = scaled(3650, 30);
    for (std::size_t d = 0; d < days; ++d) {
      // Example: d = 31 gives 2015-02-01, which is written to Daily/2015/02/2015-02-01.md.
      const year_month_day date{first + std::chrono::days{d}};
      // "2015/02" needs 8 bytes and "2015-02-01.md" needs 14, both within their buffers.
      char folder_name[16], file_name[32];
      std::snprintf(folder_name, sizeof folder_name, "%04d/%02u", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()));
      std::snprintf(file_name, sizeof file_name, "%04d-%02u-%02u.md", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
      const fs::path dir = folder / "Daily" / folder_name;
      fs::create_directories(dir);
      write_plain(dir / file_name, note_text(2048, d));
      daily_files().push_back(dir / file_name);
    }
    return folder;
  }());
  // A second one-time initializer that runs after the workspace exists. It reads the current board
  // revision through a snapshot and passes it as expectedRevision, or null when none is reported,
  // so the save expects the board as it stands.
  static const bool board_saved = [] {
    json::Array tasks;
    for (std::size_t i = 0; i < scaled(500, 10); ++i) tasks.push_back(task_value(i));
    // s can be used here because the Session static above is already constructed.
    auto read = s.service().load_workspace_snapshot(s.app());
    if (!read) throw std::runtime_error("load_workspace_snapshot: " + read.error().text);
    const json::Value expected = read->board_revision ? json::Value(*read->board_revision) : json::Value();
    s.call("save_board_tasks", json::Value(json::Object{{"tasks", json::Value(std::move(tasks))}, {"expectedRevision", expected}}));
    return true;
  }();
  (void)board_saved;
  return s;
}

void snapshot_ours() {
  Session& s = snapshot_session();
  // Each timed call loads the whole snapshot, including the board saved during setup.
  auto snapshot = s.service().load_workspace_snapshot(s.app());
  if (!snapshot) throw std::runtime_error("load_workspace_snapshot: " + snapshot.error().text);
  benchmark::DoNotOptimize(snapshot->files.data());
}

// The buffer is sized from fstat and filled by repeated reads. An error or end of file stops the
// loop early, and the resize drops the unfilled tail.
std::string read_whole(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open " + file.native() + ": " + std::strerror(errno));
  struct stat st;
  ::fstat(fd, &st);
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

void snapshot_baseline() {
  // Calling snapshot_session() here runs the setup that fills daily_files, so the loop below has
  // the files to read.
  static const fs::path board = snapshot_session().root() / ".harrowmere" / "board.json";
  std::vector<std::string> texts;
  // One slot per note plus one for board.json.
  texts.reserve(daily_files().size() + 1);
  for (const fs::path& file : daily_files()) texts.push_back(read_whole(file));
  texts.push_back(read_whole(board));
  benchmark::DoNotOptimize(texts.data());
}

// add_pair registers an "/ours" and a "/baseline" benchmark for each name, and both of them run
// both operations.
void register_benchmarks() {
  add_pair("list_10k", list_ours, list_baseline);
  add_pair("snapshot_3650", snapshot_ours, snapshot_baseline);
}

}  // namespace
}  // namespace hm::bench

int main(int argc, char** argv) { return hm::bench::run_suite(argc, argv, hm::bench::register_benchmarks); }
