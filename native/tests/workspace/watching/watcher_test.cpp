// The change watcher: the inotify tree watch on real folders, and the change handler's filter.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/inotify.hpp"
#include "support/driver.hpp"
#include "support/temp_dir.hpp"
#include "workspace/watching/app_handle.hpp"
#include "workspace/watching/own_writes.hpp"
#include "workspace/watching/watcher.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using hm::sys::ChangeKind;
using hm::sys::ChangeReport;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using hm::test::TempDir;

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string kind_name(ChangeKind k) {
  switch (k) {
    case ChangeKind::create: return "create";
    case ChangeKind::modify: return "modify";
    case ChangeKind::remove: return "remove";
    case ChangeKind::other: return "other";
  }
  return "?";
}

// Collects reports as "kind relative[,relative]" lines, relative to the watched root.
class Collector {
 public:
  explicit Collector(fs::path root) : root_(std::move(root)) {}

  void add(const ChangeReport& r) {
    std::string line = kind_name(r.kind) + " ";
    for (size_t i = 0; i < r.paths.size(); ++i) {
      if (i) line += ",";
      line += r.paths[i] == root_.native() ? std::string() : r.paths[i].substr(root_.native().size() + 1);
    }
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    cv_.notify_all();
  }

  // Waits (at most `limit`, a bound for a machine busy with other work) until `line` has been
  // reported; true when it was.
  bool wait_for(const std::string& line, std::chrono::milliseconds limit = 30000ms) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
  }

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  long count(const std::string& line) {
    auto l = lines();
    return std::count(l.begin(), l.end(), line);
  }

 private:
  fs::path root_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

class InotifyTree : public ::testing::Test {
 protected:
  TempDir dir;
  Collector seen{dir.path()};
  std::unique_ptr<hm::sys::RecursiveInotify> watcher;

  void start() {
    auto w = hm::sys::RecursiveInotify::create([this](const ChangeReport& r) { seen.add(r); },
                                                    hm::is_watched_folder);
    ASSERT_TRUE(w.has_value());
    watcher = std::move(*w);
    ASSERT_TRUE(watcher->watch(dir.path().native()).has_value());
  }

  // A marker file written last: once its event is in, everything before it has been handled.
  void settle() {
    static int n = 0;
    std::string name = "zz-settle-" + std::to_string(++n) + ".txt";
    write_file(dir.path() / name, "x");
    ASSERT_TRUE(seen.wait_for("create " + name)) << ::testing::PrintToString(seen.lines());
  }
};

TEST_F(InotifyTree, ReportsCreateEditRenameAndRemoveOfAFile) {
  fs::create_directories(dir.path() / "Notes");
  start();
  write_file(dir.path() / "Notes/a.md", "one");
  EXPECT_TRUE(seen.wait_for("create Notes/a.md"));
  EXPECT_TRUE(seen.wait_for("modify Notes/a.md"));
  fs::rename(dir.path() / "Notes/a.md", dir.path() / "Notes/b.md");
  EXPECT_TRUE(seen.wait_for("modify Notes/a.md,Notes/b.md"));
  fs::remove(dir.path() / "Notes/b.md");
  EXPECT_TRUE(seen.wait_for("remove Notes/b.md"));
}

TEST_F(InotifyTree, MovesInAndOutOfTheTreeAreCreatesAndRemoves) {
  TempDir outside;
  write_file(outside.path() / "in.md", "x");
  fs::create_directories(dir.path() / "Notes");
  write_file(dir.path() / "Notes/out.md", "x");
  start();
  fs::rename(outside.path() / "in.md", dir.path() / "Notes/in.md");
  EXPECT_TRUE(seen.wait_for("create Notes/in.md"));
  fs::rename(dir.path() / "Notes/out.md", outside.path() / "out.md");
  EXPECT_TRUE(seen.wait_for("remove Notes/out.md"));
}

TEST_F(InotifyTree, ReadsAreNeverReported) {
  write_file(dir.path() / "a.md", "text");
  start();
  for (int i = 0; i < 3; ++i) {
    std::ifstream in(dir.path() / "a.md");
    std::string s;
    in >> s;
  }
  int fd = ::open((dir.path() / "a.md").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::close(fd);
  settle();
  for (const auto& line : seen.lines()) EXPECT_EQ(line.find("a.md"), std::string::npos) << line;
}

TEST_F(InotifyTree, NewFolderIsWatchedAndItsEarlyEntriesAreReportedOnce) {
  start();
  // Made in one go: the files may exist before the new folder's watch does.
  fs::create_directories(dir.path() / "Projects/2025/deep");
  write_file(dir.path() / "Projects/2025/deep/a.md", "x");
  write_file(dir.path() / "Projects/b.md", "x");
  EXPECT_TRUE(seen.wait_for("create Projects"));
  EXPECT_TRUE(seen.wait_for("create Projects/2025/deep/a.md"));
  EXPECT_TRUE(seen.wait_for("create Projects/b.md"));
  settle();
  EXPECT_EQ(seen.count("create Projects/2025/deep/a.md"), 1);
  EXPECT_EQ(seen.count("create Projects/b.md"), 1);
  // And it is watched from now on.
  write_file(dir.path() / "Projects/2025/deep/c.md", "x");
  EXPECT_TRUE(seen.wait_for("create Projects/2025/deep/c.md"));
}

TEST_F(InotifyTree, ChangesInsideARenamedFolderCarryTheNewName) {
  fs::create_directories(dir.path() / "Old/sub");
  write_file(dir.path() / "Old/sub/a.md", "x");
  start();
  fs::rename(dir.path() / "Old", dir.path() / "New");
  EXPECT_TRUE(seen.wait_for("modify Old,New"));
  write_file(dir.path() / "New/sub/a.md", "changed");
  EXPECT_TRUE(seen.wait_for("modify New/sub/a.md"));
  settle();
  for (const auto& line : seen.lines()) EXPECT_EQ(line.find(" Old/"), std::string::npos) << line;
}

TEST_F(InotifyTree, FolderMovedInIsWatchedAndMovedOutIsForgotten) {
  TempDir outside;
  fs::create_directories(outside.path() / "Incoming/sub");
  fs::create_directories(dir.path() / "Leaving");
  start();
  fs::rename(outside.path() / "Incoming", dir.path() / "Incoming");
  EXPECT_TRUE(seen.wait_for("create Incoming"));
  settle();
  write_file(dir.path() / "Incoming/sub/x.md", "x");
  EXPECT_TRUE(seen.wait_for("create Incoming/sub/x.md"));

  fs::rename(dir.path() / "Leaving", outside.path() / "Leaving");
  EXPECT_TRUE(seen.wait_for("remove Leaving"));
  settle();
  seen.clear();
  write_file(outside.path() / "Leaving/y.md", "x");
  settle();
  for (const auto& line : seen.lines()) EXPECT_EQ(line.find("Leaving"), std::string::npos) << line;
}

// The recovery folder is followed for the copies of unsaved text kept there.
TEST_F(InotifyTree, HiddenFoldersAreNotEnteredButTheAppFolderAndItsRecoveryFolderAre) {
  fs::create_directories(dir.path() / ".git/objects");
  fs::create_directories(dir.path() / ".harrowmere/recovery");
  fs::create_directories(dir.path() / ".harrowmere/cache");
  start();
  write_file(dir.path() / ".git/objects/x", "x");
  write_file(dir.path() / ".harrowmere/cache/c.tmp", "x");
  write_file(dir.path() / ".harrowmere/recovery/r.bak", "x");
  write_file(dir.path() / ".harrowmere/board.json", "{}");
  EXPECT_TRUE(seen.wait_for("modify .harrowmere/board.json"));
  EXPECT_TRUE(seen.wait_for("create .harrowmere/recovery/r.bak"));
  settle();
  for (const auto& line : seen.lines()) {
    EXPECT_EQ(line.find(".git/"), std::string::npos) << line;
    EXPECT_EQ(line.find("cache/"), std::string::npos) << line;
  }
}

TEST_F(InotifyTree, NothingIsReportedOnceStopHasReturned) {
  start();
  write_file(dir.path() / "before.md", "x");
  ASSERT_TRUE(seen.wait_for("create before.md"));
  watcher->stop();
  seen.clear();
  for (int i = 0; i < 20; ++i) write_file(dir.path() / ("after-" + std::to_string(i) + ".md"), "x");
  std::this_thread::sleep_for(100ms);  // the only way to show that nothing comes is to wait a little
  EXPECT_THAT(seen.lines(), IsEmpty());
  auto t0 = std::chrono::steady_clock::now();
  watcher.reset();  // joins the thread: it must already be on its way out
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

TEST(InotifyOverflow, LostEventsAreAnsweredByOneRootReportAndAFreshWatchOfTheTree) {
  TempDir dir;
  fs::create_directories(dir.path() / "Notes/sub");
  long limit = 16384;
  if (std::ifstream in("/proc/sys/fs/inotify/max_queued_events"); in) in >> limit;

  // The first report holds the watcher's thread, so the kernel's queue fills up behind it. The
  // gate is a flag rather than a mutex held across `watch`: the watcher reports under a lock of
  // its own, and holding the sink's lock while taking the watcher's is the order that deadlocks.
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  Collector seen(dir.path());
  auto w = hm::sys::RecursiveInotify::create(
      [&](const ChangeReport& r) {
        std::unique_lock pass(gate);
        opened.wait(pass, [&] { return open; });
        seen.add(r);
      },
      hm::is_watched_folder);
  ASSERT_TRUE(w.has_value());
  auto watcher = std::move(*w);
  ASSERT_TRUE(watcher->watch(dir.path().native()).has_value());
  for (long i = 0; i < limit / 2 + 64; ++i) write_file(dir.path() / ("f" + std::to_string(i) + ".txt"), "x");
  {
    std::lock_guard opening(gate);
    open = true;
  }
  opened.notify_all();

  EXPECT_TRUE(seen.wait_for("other ", 10000ms));
  write_file(dir.path() / "Notes/sub/after.md", "x");
  EXPECT_TRUE(seen.wait_for("create Notes/sub/after.md"));
}

}  // namespace

namespace hm::sys {
// Feeds batches to a watcher by hand: its tree is watched as `watch` does, but no thread runs.
struct RecursiveInotifyTestAccess {
  using Event = RecursiveInotify::RawEvent;
  static void watch_without_thread(RecursiveInotify& w, const std::string& root) {
    w.root_ = root;
    w.add_tree("", RecursiveInotify::Contents::watch_only);
  }
  static int wd_of(const RecursiveInotify& w, const std::string& folder) {
    auto it = w.wd_of_folder_.find(folder);
    return it == w.wd_of_folder_.end() ? -1 : it->second;
  }
  static void process(RecursiveInotify& w, std::vector<Event> batch) { w.process(batch); }
};
}  // namespace hm::sys

namespace {

TEST(InotifyOverflow, EventsReadAfterTheOverflowAreNamedByTheTreeTheyCameFrom) {
  using Access = hm::sys::RecursiveInotifyTestAccess;
  TempDir dir;
  fs::create_directories(dir.path() / "Notes");
  Collector seen(dir.path());
  auto w = hm::sys::RecursiveInotify::create([&](const ChangeReport& r) { seen.add(r); }, hm::is_watched_folder);
  ASSERT_TRUE(w.has_value());
  Access::watch_without_thread(**w, dir.path().native());
  const int notes = Access::wd_of(**w, "Notes");
  ASSERT_GT(notes, 0);
  // The tree changes while the queue is lost: the fresh watch numbers no longer match the old.
  fs::remove(dir.path() / "Notes");
  fs::create_directories(dir.path() / "Other");

  Access::process(**w, {{-1, IN_Q_OVERFLOW, 0, {}},
                        {notes, IN_CREATE, 0, "x.md"},
                        {notes, IN_IGNORED, 0, {}}});
  EXPECT_THAT(seen.lines(), ElementsAre("create Notes/x.md", "other "));
  EXPECT_GT(Access::wd_of(**w, "Other"), 0);  // the old folder's end did not unwatch the new one
}

// ---- the change handler: filter, batch and watch state ------------------------------------

class RecordingApp : public hm::AppHandle {
 public:
  std::optional<std::string> pick_folder(const std::string&) override { return std::nullopt; }
  hm::Status open_path(const std::string&) override { return {}; }
  void emit(const std::string& event, const std::string& payload) override {
    events.push_back(event + " " + payload);
  }
  std::vector<std::string> events;
};

// One batch through a handler: the reports, then its end.
std::vector<std::string> batch_of(const fs::path& root, hm::SharedOwnWrites& own, const std::vector<ChangeReport>& reports) {
  RecordingApp app;
  hm::WorkspaceChangeHandler handler(root, std::shared_ptr<hm::SharedOwnWrites>(&own, [](auto*) {}), app);
  for (const auto& r : reports) handler.report(r);
  handler.batch_end();
  return app.events;
}

std::string batch_payload(const std::string& changes, const std::string& watch = "null") {
  return "workspace-file-change {\"changes\":[" + changes + "],\"watch\":" + watch + "}";
}

struct FilterCase {
  ChangeKind kind;
  std::string path;      // absolute
  std::string expected;  // the change in the batch, "" for none
};

TEST(ChangeHandler, FiltersAndNamesEachPath) {
  const fs::path root = "/w/space";
  const std::vector<FilterCase> cases = {
      {ChangeKind::modify, "/w/space/Notes/a.md", R"({"kind":"modified","relativePath":"Notes/a.md"})"},
      {ChangeKind::create, "/w/space/Projects", R"({"kind":"created","relativePath":"Projects"})"},
      {ChangeKind::remove, "/w/space/Projects", R"({"kind":"removed","relativePath":"Projects"})"},
      {ChangeKind::other, "/w/space", R"({"kind":"changed","relativePath":""})"},
      // temporary files anywhere
      {ChangeKind::create, "/w/space/Notes/.a.md.vexo-tmp-1-2-3", ""},
      {ChangeKind::create, "/w/space/Notes/x.vexo-tmp-9", ""},
      // the hidden folders: only board.json directly inside either one
      {ChangeKind::modify, "/w/space/.harrowmere/board.json", R"({"kind":"modified","relativePath":".harrowmere/board.json"})"},
      {ChangeKind::modify, "/w/space/.vexo-daily/board.json", R"({"kind":"modified","relativePath":".vexo-daily/board.json"})"},
      {ChangeKind::modify, "/w/space/.harrowmere/settings.json", ""},
      {ChangeKind::modify, "/w/space/.harrowmere/ink/a.md.ink.json", ""},
      {ChangeKind::create, "/w/space/.harrowmere/recovery/a.md.deleted.1-2-3.bak", ""},
      {ChangeKind::create, "/w/space/.vexo-daily/cache/x", ""},
      {ChangeKind::create, "/w/space/.harrowmere/recovery", ""},
      {ChangeKind::modify, "/w/space/.harrowmere/sub/board.json", ""},
      {ChangeKind::modify, "/w/space/.HARROWMERE/board.json", ""},
      {ChangeKind::modify, "/w/space/.notes-app/workspace.json", ""},
      {ChangeKind::modify, "/w/space/Notes/.draft.md", ""},
      // outside the root, or a sibling that merely shares its leading letters
      {ChangeKind::modify, "/w/other/a.md", ""},
      {ChangeKind::modify, "/w/spaceship/a.md", ""},
      // names the page could not address
      {ChangeKind::create, "/w/space/a\\b.md", ""},
      {ChangeKind::create, std::string("/w/space/bad-\xff.md"), ""},
  };
  for (const auto& c : cases) {
    hm::SharedOwnWrites recent;
    const auto events = batch_of(root, recent, {ChangeReport{c.kind, {c.path}}});
    if (c.expected.empty()) {
      EXPECT_THAT(events, IsEmpty()) << c.path;
    } else {
      EXPECT_THAT(events, ElementsAre(batch_payload(c.expected))) << c.path;
    }
  }
}

// Changes of the recovery folder never reach the page, but a batch that held one (or one of a
// folder above it) ends by telling whoever keeps copies there.
TEST(ChangeHandler, ABatchThatTouchedTheRecoveryFolderSaysSoOnce) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/w/.harrowmere/recovery/Plan.md.unsaved.1-2-3.bak", true},
      {"/w/.harrowmere/recovery", true},
      {"/w/.vexo-daily/recovery/x.bak", true},
      {"/w/.harrowmere", true},
      {"/w", true},
      {"/w/.harrowmere/recovery-old/x", false},
      {"/w/.harrowmere/cache/x", false},
      {"/w/.harrowmere/board.json", false},
      {"/w/Notes/recovery/a.md", false},
  };
  for (const auto& [path, touches] : cases) {
    hm::SharedOwnWrites recent;
    RecordingApp app;
    int told = 0;
    hm::WorkspaceChangeHandler handler("/w", std::shared_ptr<hm::SharedOwnWrites>(&recent, [](auto*) {}), app, {}, {},
                                       [&] { ++told; });
    handler.report(ChangeReport{ChangeKind::remove, {path, path}});
    handler.batch_end();
    EXPECT_EQ(told, touches ? 1 : 0) << path;
    handler.batch_end();
    EXPECT_EQ(told, touches ? 1 : 0) << path;
    if (path.starts_with("/w/.") && path.find("/recovery/") != std::string::npos) {
      EXPECT_THAT(app.events, IsEmpty()) << path;
    }
  }
}

TEST(ChangeHandler, OneBatchIsOneEventWithEveryPathOfIt) {
  hm::SharedOwnWrites recent;
  std::vector<ChangeReport> reports = {ChangeReport{ChangeKind::modify, {"/w/Notes/a.md", "/w/Notes/b.md"}},
                                       ChangeReport{ChangeKind::create, {"/w/Flood"}}};
  for (int i = 0; i < 5000; ++i) reports.push_back(ChangeReport{ChangeKind::create, {"/w/Flood/" + std::to_string(i) + ".md"}});
  EXPECT_THAT(batch_of("/w", recent, reports),
              ElementsAre(batch_payload(R"({"kind":"modified","relativePath":"Notes/a.md"},)"
                                        R"({"kind":"modified","relativePath":"Notes/b.md"},)"
                                        R"({"kind":"created","relativePath":"Flood"})")));
}

// Our own write is known by what it left at its exact path, however soon another change follows.
TEST(ChangeHandler, OwnWritesAreDroppedWhileThePathHoldsWhatWeWrote) {
  TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / "Notes");
  write_file(root / "Notes/own.md", "ours");
  write_file(root / "Notes/OWN.md", "ours");
  write_file(root / "Notes/edited.md", "theirs");
  hm::SharedOwnWrites recent;
  for (const char* name : {"Notes/own.md", "Notes/edited.md"})
    hm::record_own_write(recent, root / name, hm::WrittenState::content("ours"));
  std::vector<ChangeReport> reports;
  for (const char* name : {"Notes/own.md", "Notes/OWN.md", "Notes/edited.md"}) {
    reports.push_back(ChangeReport{ChangeKind::modify, {(root / name).string()}});
  }
  EXPECT_THAT(batch_of(root, recent, reports),
              ElementsAre(batch_payload(R"({"kind":"modified","relativePath":"Notes/OWN.md"},)"
                                        R"({"kind":"modified","relativePath":"Notes/edited.md"})")));
  // Nothing but our own writes: no event at all.
  hm::record_own_write(recent, root / "Notes/OWN.md", hm::WrittenState::content("ours"));
  EXPECT_THAT(batch_of(root, recent, {ChangeReport{ChangeKind::modify, {(root / "Notes/OWN.md").string()}}}), IsEmpty());
}

// The page heard of a folder and read again what it holds below it: the removal of our note
// there was in that, so the note written back later with our bytes is news as well. A folder
// comes in every kind of report: made, removed, renamed (both names "modified"), or the root's.
TEST(ChangeHandler, OurBytesWrittenBackBelowAFolderThePageHeardOfAreReported) {
  struct FolderCase {
    std::string name;
    std::vector<ChangeReport> reports;  // besides the removal of the note
    std::string heard;
  };
  TempDir dir;
  const fs::path root = dir.path();
  const auto at = [&](const char* relative) { return (root / relative).string(); };
  const std::vector<FolderCase> cases = {
      {"made", {ChangeReport{ChangeKind::create, {at("Daily")}}}, R"({"kind":"created","relativePath":"Daily"})"},
      {"removed", {ChangeReport{ChangeKind::remove, {at("Daily")}}}, R"({"kind":"removed","relativePath":"Daily"})"},
      {"renamed", {ChangeReport{ChangeKind::modify, {at("Old"), at("Daily")}}},
       R"({"kind":"modified","relativePath":"Old"},{"kind":"modified","relativePath":"Daily"})"},
      {"the root", {ChangeReport{ChangeKind::other, {root.string()}}}, R"({"kind":"changed","relativePath":""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "Daily");
    fs::create_directories(root / "Daily/2026/12");
    hm::SharedOwnWrites recent;
    hm::record_own_write(recent, root / "Daily/2026/12/d.md", hm::WrittenState::content("ours"));
    hm::record_own_write(recent, root / "Elsewhere.md", hm::WrittenState::content("ours"));
    auto reports = c.reports;
    reports.push_back(ChangeReport{ChangeKind::remove, {at("Daily/2026/12/d.md")}});
    EXPECT_THAT(batch_of(root, recent, reports), ElementsAre(batch_payload(c.heard)));
    write_file(root / "Daily/2026/12/d.md", "ours");
    EXPECT_THAT(batch_of(root, recent, {ChangeReport{ChangeKind::create, {at("Daily/2026/12/d.md")}}}),
                ElementsAre(batch_payload(R"({"kind":"created","relativePath":"Daily/2026/12/d.md"})")));
    // Our write beside the folder is still ours, unless the whole Workspace was read again.
    write_file(root / "Elsewhere.md", "ours");
    const auto beside = batch_of(root, recent, {ChangeReport{ChangeKind::modify, {at("Elsewhere.md")}}});
    if (c.name == "the root") {
      EXPECT_THAT(beside, ElementsAre(batch_payload(R"({"kind":"modified","relativePath":"Elsewhere.md"})")));
    } else {
      EXPECT_THAT(beside, IsEmpty());
    }
  }
}

TEST(ChangeHandler, PoisonedOwnWriteRecordReportsEverything) {
  TempDir dir;
  write_file(dir.path() / "own.md", "ours");
  hm::SharedOwnWrites recent;
  hm::record_own_write(recent, dir.path() / "own.md", hm::WrittenState::content("ours"));
  EXPECT_THROW((void)recent.with([](hm::OwnWrites&) { throw 1; }), int);
  EXPECT_EQ(batch_of(dir.path(), recent, {ChangeReport{ChangeKind::modify, {(dir.path() / "own.md").string()}}}).size(), 1u);
}

TEST(ChangeHandler, TheWatchersStateGoesOutWhenItChanges) {
  using Notice = hm::sys::WatchNotice;
  hm::SharedOwnWrites recent;
  RecordingApp app;
  hm::WorkspaceChangeHandler handler("/w/space", std::shared_ptr<hm::SharedOwnWrites>(&recent, [](auto*) {}), app);
  auto step = [&](std::vector<Notice> notices) {
    app.events.clear();
    for (const auto& n : notices) handler.notice(n);
    handler.batch_end();
    return app.events;
  };
  const std::string limited_one =
      R"({"state":"limited","message":"Changes that other programs make in \"Notes/Deep\" are not seen (the system's )"
      R"(limit on watched folders is reached; it is raised with the setting fs.inotify.max_user_watches). Notes )"
      R"(changed by another program there are not reloaded, but a save still stops rather than overwrite such a change."})";
  const std::string gone =
      R"({"state":"gone","message":"The Workspace folder /w/space was deleted or moved away. Nothing can be saved )"
      R"(until a folder is at that path again; Harrowmere takes it up as soon as one is."})";
  const std::string watching = R"({"state":"watching","message":null})";

  EXPECT_THAT(step({Notice{Notice::Kind::watching, {}, 0}}), IsEmpty());
  EXPECT_THAT(step({Notice{Notice::Kind::unwatched, "Notes/Deep", ENOSPC}}), ElementsAre(batch_payload("", limited_one)));
  EXPECT_THAT(step({}), IsEmpty());  // told once
  auto more = step({Notice{Notice::Kind::unwatched, "Notes/Other", EACCES}, Notice{Notice::Kind::unwatched, "B", ENOSPC}});
  ASSERT_EQ(more.size(), 1u);
  EXPECT_THAT(more[0], ::testing::HasSubstr(R"(in \"Notes/Deep\" and 2 other folders are not seen)"));
  EXPECT_THAT(step({Notice{Notice::Kind::root_gone, {}, 0}}), ElementsAre(batch_payload("", gone)));
  // Back, and watched anew in full: what was left out before is forgotten.
  EXPECT_THAT(step({Notice{Notice::Kind::root_back, {}, 0}, Notice{Notice::Kind::watching, {}, 0}}),
              ElementsAre(batch_payload("", watching)));
  auto stopped = step({Notice{Notice::Kind::stopped, {}, EIO}});
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_THAT(stopped[0], ::testing::HasSubstr(R"("state":"stopped","message":"Harrowmere stopped seeing changes)"));
}

// ---- events as the page hears them, through the driver ------------------------------------

class DriverEvents : public ::testing::Test {
 protected:
  hm::test::Driver d;
  fs::path ws = d.folders().scratch() / "ws";
  int markers = 0;

  void SetUp() override {
    auto r = d.call("activate_workspace", "{\"path\":" + hm::test::quoted(ws.string()) + ",\"allowNonEmpty\":false}");
    ASSERT_TRUE(r.is_ok) << r.err;
    ws = fs::canonical(ws);
  }

  static std::string event(const std::string& kind, const std::string& path) {
    return "{\"kind\":" + hm::test::quoted(kind) + ",\"relativePath\":" + hm::test::quoted(path) + "}";
  }

  // Takes the next batch the page would hear: its changes go to `seen`, its watch state to
  // `states`. False when none came in time: a bound for a machine busy with other work, since
  // the wait ends at the batch.
  bool pump() {
    auto e = d.next_event(30000ms);
    if (!e) return false;
    EXPECT_EQ(e->name, "workspace-file-change");
    const auto batch = e->json();
    for (const auto& c : batch.find("changes")->as_array()) {
      seen.push_back(event(c.find("kind")->as_string(), c.find("relativePath")->as_string()));
    }
    if (const auto* watch = batch.find("watch"); watch && !watch->is_null()) states.push_back(watch->find("state")->as_string());
    return true;
  }

  // Waits for this change, or for a change of a folder that holds its path (the page reads all
  // below such a path again), among the batches so far and those still to come.
  bool expect_event(const std::string& change, bool exactly = false) {
    auto found = [&] {
      for (const auto& e : seen) {
        if (e == change || (!exactly && covers(e, change))) return true;
      }
      return false;
    };
    while (!found()) {
      if (!pump()) {
        ADD_FAILURE() << "no change " << change << " among " << ::testing::PrintToString(seen);
        return false;
      }
    }
    return true;
  }

  // Waits for a batch that tells the watcher's state as `state`, after those already looked for.
  bool expect_state(const std::string& state) {
    for (;;) {
      for (; states_looked_at < states.size(); ++states_looked_at) {
        if (states[states_looked_at] == state) {
          ++states_looked_at;
          return true;
        }
      }
      if (!pump()) {
        ADD_FAILURE() << "no watch state " << state << " among " << ::testing::PrintToString(states);
        return false;
      }
    }
  }

  // An outside change made last: once its event is in, every earlier event is in too.
  void settle() {
    const std::string name = "marker-" + std::to_string(++markers) + ".md";
    write_file(ws / name, "m");
    ASSERT_TRUE(expect_event(event("created", name), true));
  }

  // Whether the change `folder_change` names a folder above the path of `change`.
  static bool covers(const std::string& folder_change, const std::string& change) {
    const auto path_of = [](const std::string& e) {
      const auto at = e.find("\"relativePath\":\"") + 16;
      return e.substr(at, e.size() - at - 2);
    };
    const std::string folder = path_of(folder_change);
    return folder.empty() || path_of(change).starts_with(folder + "/");
  }

  bool any_event_mentions(const std::string& text) {
    for (const auto& e : seen) {
      if (e.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> seen;
  std::vector<std::string> states;
  std::size_t states_looked_at = 0;
};

TEST_F(DriverEvents, OutsideChangesArriveWithWorkspaceRelativePaths) {
  write_file(ws / "Notes/a.md", "outside");
  expect_event(event("created", "Notes/a.md"));
  fs::rename(ws / "Notes/a.md", ws / "Notes/b.md");
  expect_event(event("modified", "Notes/a.md"));
  expect_event(event("modified", "Notes/b.md"));
  fs::remove(ws / "Notes/b.md");
  expect_event(event("removed", "Notes/b.md"));

  fs::create_directories(ws / "Projects/Old");
  write_file(ws / "Projects/Old/plan.md", "x");
  expect_event(event("created", "Projects/Old/plan.md"));
  fs::rename(ws / "Projects/Old", ws / "Projects/New");
  expect_event(event("modified", "Projects/New"));
  write_file(ws / "Projects/New/plan.md", "changed");
  expect_event(event("modified", "Projects/New/plan.md"));

  write_file(ws / ".harrowmere/board.json", "{}");
  expect_event(event("modified", ".harrowmere/board.json"));
}

TEST_F(DriverEvents, OwnWritesReadsTemporaryFilesAndHiddenRecordsStaySilent) {
  write_file(ws / "Notes/existing.md", "v1");
  settle();
  seen.clear();
  auto read = d.call("read_workspace_file", R"({"relativePath":"Notes/existing.md"})");
  ASSERT_TRUE(read.is_ok) << read.err;
  const std::string revision = read.json().find("revision")->as_string();
  auto saved = d.call("save_workspace_file", R"({"relativePath":"Notes/existing.md","content":"v2","expectedRevision":)" +
                                                 hm::test::quoted(revision) + R"(,"force":false})");
  ASSERT_TRUE(saved.is_ok) << saved.err;
  ASSERT_TRUE(d.call("save_workspace_file",
                     R"({"relativePath":"Notes/new.md","content":"n","expectedRevision":null,"force":false})")
                  .is_ok);
  ASSERT_TRUE(d.call("read_workspace_file", R"({"relativePath":"Notes/new.md"})").is_ok);
  const auto snapshot = d.call("load_workspace_snapshot");
  ASSERT_TRUE(snapshot.is_ok);
  ASSERT_TRUE(d.call("save_board_tasks", R"({"tasks":[],"expectedRevision":)" +
                                             hm::test::quoted(snapshot.json().find("boardRevision")->as_string()) + "}")
                  .is_ok);
  ASSERT_TRUE(d.call("save_daily_note", R"({"date":"2026-12-03","content":"day","expectedRevision":null,"force":false})")
                  .is_ok);
  ASSERT_TRUE(d.call("rename_workspace_file", R"({"from":"Notes/new.md","to":"Notes/renamed.md"})").is_ok);
  ASSERT_TRUE(d.call("delete_workspace_file", R"({"relativePath":"Notes/renamed.md"})").is_ok);
  fs::create_directories(ws / "Notes/Folder");
  settle();
  seen.clear();
  ASSERT_TRUE(d.call("move_workspace_folder", R"({"from":"Notes/Folder","to":"Moved"})").is_ok);
  write_file(ws / "Notes/.other.md.vexo-tmp-1-2-3", "x");
  write_file(ws / ".harrowmere/settings.json.bak", "x");
  write_file(ws / ".harrowmere/recovery/r.md", "x");
  settle();
  EXPECT_FALSE(any_event_mentions("Notes/")) << ::testing::PrintToString(seen);
  EXPECT_FALSE(any_event_mentions("Daily/")) << ::testing::PrintToString(seen);
  EXPECT_FALSE(any_event_mentions("Moved")) << ::testing::PrintToString(seen);
  EXPECT_FALSE(any_event_mentions(".harrowmere")) << ::testing::PrintToString(seen);
}

// An outside change that lands at once after our own write to the same path is still an
// outside change: the page hears of it, for notes, Daily notes, the Board, renames and removals.
TEST_F(DriverEvents, AnOutsideChangeRightAfterOurOwnWriteIsReported) {
  const auto save = [&](const std::string& path, const std::string& content) {
    auto r = d.call("save_workspace_file", R"({"relativePath":)" + hm::test::quoted(path) + R"(,"content":)" +
                                               hm::test::quoted(content) + R"(,"expectedRevision":null,"force":true})");
    ASSERT_TRUE(r.is_ok) << r.err;
  };
  save("Notes/a.md", "ours");
  write_file(ws / "Notes/a.md", "theirs");
  EXPECT_TRUE(expect_event(event("modified", "Notes/a.md")));

  ASSERT_TRUE(d.call("save_daily_note", R"({"date":"2026-12-03","content":"day","expectedRevision":null,"force":false})")
                  .is_ok);
  write_file(ws / "Daily/2026/12/2026-12-03.md", "day, edited outside");
  EXPECT_TRUE(expect_event(event("modified", "Daily/2026/12/2026-12-03.md")));

  const std::string board_revision =
      d.call("load_workspace_snapshot").json().find("boardRevision")->as_string();
  ASSERT_TRUE(d.call("save_board_tasks", R"({"tasks":[],"expectedRevision":)" + hm::test::quoted(board_revision) + "}")
                  .is_ok);
  write_file(ws / ".harrowmere/board.json", "{}");
  EXPECT_TRUE(expect_event(event("modified", ".harrowmere/board.json")));

  save("Notes/b.md", "b");
  ASSERT_TRUE(d.call("rename_workspace_file", R"({"from":"Notes/b.md","to":"Notes/c.md"})").is_ok);
  write_file(ws / "Notes/c.md", "c, edited outside");
  EXPECT_TRUE(expect_event(event("modified", "Notes/c.md")));
  ASSERT_TRUE(d.call("delete_workspace_file", R"({"relativePath":"Notes/c.md"})").is_ok);
  write_file(ws / "Notes/c.md", "made again outside");
  EXPECT_TRUE(expect_event(event("created", "Notes/c.md")));

  // Deleted and written back with our very bytes (a checkout, a sync): the page heard of the
  // removal, so the note's return is news too.
  save("Notes/d.md", "ours");
  fs::remove(ws / "Notes/d.md");
  EXPECT_TRUE(expect_event(event("removed", "Notes/d.md")));
  write_file(ws / "Notes/d.md", "ours");
  EXPECT_TRUE(expect_event(event("created", "Notes/d.md")));
}

TEST_F(DriverEvents, AReplacedWorkspaceReportsNothingMore) {
  const fs::path second = d.folders().scratch() / "second";
  auto r = d.call("activate_workspace", "{\"path\":" + hm::test::quoted(second.string()) + ",\"allowNonEmpty\":false}");
  ASSERT_TRUE(r.is_ok) << r.err;
  write_file(ws / "Notes/late.md", "x");
  ws = fs::canonical(second);
  settle();
  EXPECT_FALSE(any_event_mentions("late.md")) << ::testing::PrintToString(seen);
}

// The Workspace folder itself replaced, deleted or moved from outside: the path is watched
// again as soon as a folder is there, the page is told to read everything anew, and commands
// act on the folder now at the path.
TEST_F(DriverEvents, AFolderPutInPlaceOfTheRootIsWatchedAndReadAnew) {
  write_file(ws / "Notes/a.md", "before");
  settle();
  const fs::path copy = ws.parent_path() / "ws-copy";
  fs::copy(ws, copy, fs::copy_options::recursive);
  write_file(copy / "Notes/a.md", "synced");
  fs::remove_all(ws);
  fs::rename(copy, ws);
  EXPECT_TRUE(expect_event(event("changed", "")));

  auto read = d.call("read_workspace_file", R"({"relativePath":"Notes/a.md"})");
  ASSERT_TRUE(read.is_ok) << read.err;
  EXPECT_EQ(read.json().find("content")->as_string(), "synced");
  seen.clear();
  write_file(ws / "Notes/a.md", "edited after the swap");
  EXPECT_TRUE(expect_event(event("modified", "Notes/a.md"), true));
  auto saved = d.call("save_workspace_file",
                      R"({"relativePath":"Notes/b.md","content":"ours","expectedRevision":null,"force":false})");
  ASSERT_TRUE(saved.is_ok) << saved.err;
  EXPECT_EQ(read_text(ws / "Notes/b.md"), "ours");
}

TEST_F(DriverEvents, ARootDeletedOrMovedAwayIsToldUntilAFolderIsThereAgain) {
  settle();
  fs::remove_all(ws);
  EXPECT_TRUE(expect_state("gone"));
  fs::create_directories(ws / "Notes");
  EXPECT_TRUE(expect_state("watching"));
  EXPECT_TRUE(expect_event(event("changed", "")));
  seen.clear();
  settle();

  const fs::path away = ws.parent_path() / "ws-away";
  fs::rename(ws, away);
  EXPECT_TRUE(expect_state("gone"));
  seen.clear();
  write_file(away / "Notes/late.md", "x");  // the folder moved away is no longer the Workspace
  fs::create_directories(ws);
  EXPECT_TRUE(expect_event(event("changed", "")));
  settle();
  EXPECT_FALSE(any_event_mentions("late.md")) << ::testing::PrintToString(seen);
}

// Folders the watcher cannot add (the system's watch limit here) are told, at activation and later.
TEST(WatchFailures, FoldersLeftUnwatchedAreToldAtActivationAndWhenTheyAppear) {
  hm::test::HermeticHome home;
  const fs::path ws = home.scratch() / "ws";
  fs::create_directories(ws / "Deep");
  hm::test::Driver d(home, {.env = {{"HARROWMERE_FAULT", "watch:1+:ENOSPC:/Deep"}}});
  auto r = d.call("activate_workspace", "{\"path\":" + hm::test::quoted(ws.string()) + ",\"allowNonEmpty\":true}");
  ASSERT_TRUE(r.is_ok) << r.err;
  const auto status = r.json();
  const auto* message = status.find("message");
  ASSERT_TRUE(message && message->is_string());
  EXPECT_THAT(message->as_string(), ::testing::HasSubstr("Changes that other programs make in \"Deep\" are not seen "
                                                         "(the system's limit on watched folders is reached"));

  fs::create_directories(ws / "Later/Deep");
  std::optional<std::string> told;
  while (auto e = d.next_event(30000ms)) {
    const auto batch = e->json();
    const auto* watch = batch.find("watch");
    if (watch && !watch->is_null()) {
      told = watch->find("message")->as_string();
      break;
    }
  }
  ASSERT_TRUE(told);
  EXPECT_THAT(*told, ::testing::HasSubstr("in \"Deep\" and 1 other folder are not seen"));
}

TEST(WatchFailures, AWatcherThatCannotStartIsToldAtActivation) {
  hm::test::HermeticHome home;
  const fs::path ws = home.scratch() / "ws";
  hm::test::Driver d(home, {.env = {{"HARROWMERE_FAULT", "watch:1:EMFILE"}}});
  auto r = d.call("activate_workspace", "{\"path\":" + hm::test::quoted(ws.string()) + ",\"allowNonEmpty\":false}");
  ASSERT_TRUE(r.is_ok) << r.err;
  EXPECT_EQ(r.json().find("state")->as_string(), "ready");
  EXPECT_THAT(r.json().find("message")->as_string(),
              ::testing::StartsWith("Harrowmere cannot see changes that other programs make in this Workspace (Too many "
                                    "open files (os error 24))."));
}

}  // namespace
