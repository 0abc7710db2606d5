// Saving and reading one note, each against the bare file operations it cannot do without.
//
// save_10k: save_workspace_file of a 10 KB note with the right revision, through the command
//   table, against a bare crash-safe replace (write a temporary file, flush it, rename it over
//   the target, flush the folder).
// read_1m: read_workspace_file of a 1 MB note (decoding and revision) against a bare read and
//   SHA-256 of the same file.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "filestore/revision.hpp"
#include "support/bench_support.hpp"

namespace hm::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSavedNote = "Notes/plan.md";
constexpr const char* kBigNote = "Archive/big.md";

// The note's two alternating versions, so that every save changes the file and the
// revision each save expects is known beforehand.
struct SaveContent {
  std::string text[2];
  std::string revision[2];
};

const SaveContent& save_content() {
  static const SaveContent content = [] {
    SaveContent c;
    for (int i = 0; i < 2; ++i) {
      c.text[i] = note_text(10 * 1024, 100 + static_cast<std::uint64_t>(i));
      c.revision[i] = content_revision(c.text[i]);
    }
    return c;
  }();
  return content;
}

// One Workspace for the suite: the saved note starts as version 1, beside a 1 MB note.
Session& session() {
  static Session s([] {
    const fs::path folder = fresh_folder("notes-workspace");
    fs::create_directories(folder / "Notes");
    fs::create_directories(folder / "Archive");
    write_plain(folder / kSavedNote, save_content().text[1]);
    write_plain(folder / kBigNote, note_text(scaled(1024 * 1024, 64 * 1024), 7));
    return folder;
  }());
  return s;
}

// Which version the note holds, so that each save writes the other one and expects the
// revision of the one it replaces.
int g_holds = 1;
int g_baseline_holds = 1;

void save_ours() {
  static const std::array<json::Value, 2> args = [] {
    const SaveContent& c = save_content();
    std::array<json::Value, 2> a;
    for (int i = 0; i < 2; ++i) {
      a[i] = json::Value(json::Object{{"relativePath", kSavedNote},
                                      {"content", c.text[i]},
                                      {"expectedRevision", c.revision[1 - i]},
                                      {"force", false}});
    }
    return a;
  }();
  const int next = 1 - g_holds;
  benchmark::DoNotOptimize(session().call("save_workspace_file", args[next]));
  g_holds = next;
}

void check(bool ok, const char* what, const fs::path& path) {
  if (!ok) throw std::runtime_error(std::string(what) + " " + path.native() + ": " + std::strerror(errno));
}

void replace_file(const fs::path& folder, const fs::path& target, const fs::path& temp, std::string_view bytes) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  check(fd >= 0, "open", temp);
  check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write", temp);
  check(::fsync(fd) == 0, "fsync", temp);
  ::close(fd);
  check(::rename(temp.c_str(), target.c_str()) == 0, "rename", temp);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(dir >= 0, "open", folder);
  check(::fsync(dir) == 0, "fsync", folder);
  ::close(dir);
}

void save_baseline() {
  static const fs::path folder = [] {
    const fs::path f = fresh_folder("notes-baseline");
    write_plain(f / "plan.md", save_content().text[1]);
    return f;
  }();
  const int next = 1 - g_baseline_holds;
  replace_file(folder, folder / "plan.md", folder / ".plan.md.tmp", save_content().text[next]);
  g_baseline_holds = next;
}

void read_ours() {
  auto note = session().service().read_workspace_file(kBigNote);
  if (!note) throw std::runtime_error("read_workspace_file: " + note.error().text);
  benchmark::DoNotOptimize(note->revision);
}

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out(length * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 0x0F];
  }
  return out;
}

std::string read_whole(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  check(fd >= 0, "open", file);
  struct stat st;
  check(::fstat(fd, &st) == 0, "fstat", file);
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    check(n > 0, "read", file);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

void read_baseline() {
  static const fs::path file = session().root() / kBigNote;
  std::string bytes = read_whole(file);
  benchmark::DoNotOptimize(sha256_hex(bytes));
}

void register_benchmarks() {
  add_pair("save_10k", save_ours, save_baseline, 15);
  add_pair("read_1m", read_ours, read_baseline);
}

}  // namespace
}  // namespace hm::bench

int main(int argc, char** argv) { return hm::bench::run_suite(argc, argv, hm::bench::register_benchmarks); }
