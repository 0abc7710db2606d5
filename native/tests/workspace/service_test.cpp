#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/command_table.hpp"
#include "support/driver.hpp"
#include "support/quiet_app.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace hm {

struct WorkspaceServiceTestAccess {
  static PoisonLock<ActiveWorkspace>& active(WorkspaceService& s) { return s.active_; }
};

namespace {

struct FakeWatcher final : DirectoryWatcher {
  explicit FakeWatcher(std::atomic<int>& stops) : stops(stops) {}
  void stop() override { ++stops; }
  std::atomic<int>& stops;
};

// Hands out fake watchers and remembers which roots it was asked to watch.
struct WatcherLog {
  std::vector<fs::path> roots;
  std::atomic<int> stops{0};
  bool fail = false;
  WatcherFactory factory() {
    return [this](const fs::path& root, std::shared_ptr<SharedOwnWrites>, AppHandle&,
                  RecoveryChanged) -> Result<std::unique_ptr<DirectoryWatcher>> {
      roots.push_back(root);
      if (fail) return fail_os(EMFILE);
      return std::make_unique<FakeWatcher>(stops);
    };
  }
};

void poison(PoisonLock<ActiveWorkspace>& lock) {
  EXPECT_THROW((void)lock.with([](ActiveWorkspace&) { throw std::runtime_error("holder failed"); }), std::runtime_error);
}

class ServiceTest : public ::testing::Test {
 protected:
  fs::path folder(const std::string& name) {
    fs::path p = home.scratch() / name;
    fs::create_directories(p);
    return p;
  }
  test::HermeticHome home;
  WatcherLog watchers;
  WorkspaceService service{watchers.factory()};
  test::QuietApp app;
};

TEST_F(ServiceTest, NothingIsActiveUntilTheFirstActivation) {
  EXPECT_EQ(service.active_workspace_root().error().text, "No Workspace is active.");
  EXPECT_EQ(service.workspace_root().error().text, "No Workspace is active.");
}

TEST_F(ServiceTest, ActivationKeepsTheCanonicalRootAndWatchesIt) {
  fs::path real = folder("real");
  fs::create_directory_symlink(real, home.scratch() / "link");
  ASSERT_TRUE(service.set_active_workspace(home.scratch() / "link" / "." , app));

  fs::path canonical = fs::canonical(real);
  EXPECT_EQ(*service.active_workspace_root(), canonical);
  EXPECT_EQ(*service.workspace_root(), canonical);
  ASSERT_EQ(watchers.roots.size(), 1u);
  EXPECT_EQ(watchers.roots[0], canonical);
}

TEST_F(ServiceTest, SwitchingStopsTheOldWatcherAndKeepsTheOwnWriteRecord) {
  ASSERT_TRUE(service.set_active_workspace(folder("one"), app));
  service.record_own_write(fs::canonical(folder("one")) / "a.md", WrittenState::absent());
  ASSERT_TRUE(service.set_active_workspace(folder("two"), app));

  EXPECT_EQ(watchers.stops, 1);
  EXPECT_EQ(*service.active_workspace_root(), fs::canonical(folder("two")));
  EXPECT_EQ(holds_own_write(*service.own_writes(), fs::canonical(folder("one")) / "a.md"), true);
}

TEST_F(ServiceTest, AFailedSwitchLeavesThePreviousWorkspaceAndItsWatcher) {
  ASSERT_TRUE(service.set_active_workspace(folder("one"), app));
  auto failed = service.set_active_workspace(home.scratch() / "missing", app);

  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "No such file or directory (os error 2)");
  EXPECT_EQ(*service.active_workspace_root(), fs::canonical(folder("one")));
  EXPECT_EQ(watchers.stops, 0);
  EXPECT_EQ(watchers.roots.size(), 1u);  // no watcher was built for the folder that does not exist
}

TEST_F(ServiceTest, AWatcherThatCannotStartLeavesTheWorkspaceActiveAndSaysSo) {
  watchers.fail = true;
  std::vector<std::string> warnings;
  ASSERT_TRUE(service.set_active_workspace(folder("one"), app, &warnings));
  EXPECT_EQ(*service.workspace_root(), fs::canonical(folder("one")));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "Harrowmere cannot see changes that other programs make in this Workspace (Too many open files (os error "
            "24)). Notes changed by another program are not reloaded until Harrowmere is restarted, but a save still "
            "stops rather than overwrite such a change.");
}

TEST_F(ServiceTest, TheRootIsCheckedAgainAtEveryCommand) {
  fs::path root = folder("ws");
  ASSERT_TRUE(service.set_active_workspace(root, app));

  fs::remove(root);
  EXPECT_EQ(service.workspace_root().error().text, "No such file or directory (os error 2)");
  { std::ofstream(root) << "now a file"; }
  auto not_dir = service.workspace_root();
  EXPECT_EQ(not_dir.error().text, "Workspace path is not a directory.");
  EXPECT_EQ(not_dir.error().kind, ErrorKind::invalid_input);
  fs::remove(root);
  fs::create_directory(root);
  EXPECT_EQ(*service.workspace_root(), fs::canonical(root));
}

TEST_F(ServiceTest, APoisonedActiveLockRefusesEveryCommandAndSwitchForGood) {
  ASSERT_TRUE(service.set_active_workspace(folder("one"), app));
  poison(WorkspaceServiceTestAccess::active(service));

  // Poison is tested before the root: a root being set does not matter any more.
  EXPECT_EQ(service.active_workspace_root().error().text, "Workspace state is unavailable.");
  EXPECT_EQ(service.workspace_root().error().text, "Workspace state is unavailable.");
  auto refused = service.set_active_workspace(folder("two"), app);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Workspace state is unavailable.");
  // The watcher built for the refused switch is stopped; the old one is left alone.
  EXPECT_EQ(watchers.roots.size(), 2u);
  EXPECT_EQ(watchers.stops, 1);
  EXPECT_EQ(service.read_workspace_file("a.md").error().text, "Workspace state is unavailable.");
}

TEST_F(ServiceTest, APoisonedLockBeforeAnyActivationStillSaysUnavailable) {
  poison(WorkspaceServiceTestAccess::active(service));
  EXPECT_EQ(service.active_workspace_root().error().text, "Workspace state is unavailable.");
}

// The program's own folders in the test's home for one test: a start-up reads where the
// Workspace is remembered, and an activation writes it there.
class StartingService : public ServiceTest {
 protected:
  void SetUp() override {
    const std::pair<const char*, fs::path> folders[] = {
        {"XDG_CONFIG_HOME", home.config()}, {"XDG_DATA_HOME", home.data()}, {"XDG_DOCUMENTS_DIR", home.documents()}};
    for (const auto& [name, value] : folders) {
      const char* before = std::getenv(name);
      kept.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
      ::setenv(name, value.c_str(), 1);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : kept) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> kept;
};

// The notes listed while the window starts are the Workspace's as the page finds it: a note
// added, and one removed, before the first listing are as they are then.
TEST_F(StartingService, TheFirstListingShowsWhatChangedSinceTheListingMadeAtStart) {
  const fs::path ws = folder("ws");
  std::ofstream(ws / "Plan.md") << "plan";
  std::ofstream(ws / "Gone.md") << "gone";
  auto activated = service.activate_workspace(app, ws.string(), NonEmptyFolder::allow);
  ASSERT_TRUE(activated && activated->state == workspace_state::ready);

  for (const bool changed : {false, true}) {
    WorkspaceService started{watchers.factory()};
    started.prepare_file_listing();
    auto status = started.bootstrap_workspace(app);
    ASSERT_TRUE(status && status->state == workspace_state::ready);
    if (changed) {
      std::ofstream(ws / "Added.md") << "new";
      fs::remove(ws / "Gone.md");
    }
    auto listed = started.list_workspace_files_json();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->find("Added.md") != std::string::npos, changed);
    EXPECT_EQ(listed->find("Gone.md") != std::string::npos, !changed);
    EXPECT_EQ(*listed, to_json(*started.list_workspace_files()));
  }
}

// The Workspace start-up opens, opened while the window starts: the page's first bootstrap is
// answered with what that gave, however the two meet, and nothing is opened twice for it; a
// later bootstrap, or one that came before anything was done ahead, opens it anew.
// The copies the page relies on are looked at once more where the page stops hearing of them:
// at a switch (in the Workspace left behind) and at the program's end; one removed meanwhile
// (no watcher here to have seen it) is written again where it was.
TEST_F(StartingService, KeptCopiesRemovedOutsideAreWrittenAgainAtASwitchAndAtTheEnd) {
  const fs::path a = folder("a");
  const fs::path b = folder("b");
  const auto read = [](const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_TRUE(service.activate_workspace(app, a.string(), NonEmptyFolder::allow));
  auto in_a = service.keep_unsaved_text("note:plan", "Plan.md", "left behind");
  ASSERT_TRUE(in_a && in_a->in_workspace);
  fs::remove_all(a / ".harrowmere/recovery");
  ASSERT_TRUE(service.activate_workspace(app, b.string(), NonEmptyFolder::allow));
  EXPECT_EQ(read(a / in_a->path), "left behind");

  auto in_b = service.keep_unsaved_text("note:plan", "Plan.md", "at the end");
  ASSERT_TRUE(in_b && in_b->in_workspace);
  fs::remove(b / in_b->path);
  auto draft = service.keep_unsaved_text("draft", std::nullopt, "a draft");
  ASSERT_TRUE(draft);
  // The Workspace's drive gone: the draft is kept in the program's data folder.
  fs::rename(b, home.scratch() / "b-away");
  auto in_data = service.keep_unsaved_text("draft", std::nullopt, "a draft, longer");
  ASSERT_TRUE(in_data && !in_data->in_workspace);
  fs::rename(home.scratch() / "b-away", b);
  fs::remove(in_data->path);

  service.keep_unsaved_at_end();
  EXPECT_EQ(read(b / in_b->path), "at the end");
  // Back where the draft's copy would go now: the Workspace takes it again.
  EXPECT_FALSE(fs::exists(in_data->path));
  std::vector<std::string> drafts;
  for (const auto& entry : fs::directory_iterator(b / ".harrowmere/recovery"))
    if (read(entry.path()) == "a draft, longer") drafts.push_back(entry.path().filename().string());
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_TRUE(drafts[0].starts_with("Untitled.md.unsaved.")) << drafts[0];
}

TEST_F(StartingService, TheFirstBootstrapIsAnsweredWithTheOneMadeWhileTheWindowStarts) {
  const fs::path ws = folder("ws");
  ASSERT_TRUE(service.activate_workspace(app, ws.string(), NonEmptyFolder::allow));
  // Answered exactly once, with the opened Workspace.
  const auto bootstrap = [](CommandTable& table) {
    auto answered = std::make_shared<std::promise<CommandOutcome>>();
    auto answer = answered->get_future();
    EXPECT_TRUE(table.dispatch("bootstrap_workspace", json::Value(json::Object{}),
                               [answered](CommandOutcome outcome) { answered->set_value(std::move(outcome)); }));
    EXPECT_EQ(answer.wait_for(30s), std::future_status::ready);
    auto outcome = answer.get();
    EXPECT_TRUE(outcome.ok && outcome.body.find(R"("state":"ready")") != std::string::npos) << outcome.body;
  };
  const auto opened = [&] { return watchers.roots.size(); };

  {
    WorkspaceService started{watchers.factory()};
    CommandTable table(started, app);
    const auto before = opened();
    table.prepare_bootstrap();
    EXPECT_EQ(opened(), before + 1);
    bootstrap(table);
    EXPECT_EQ(opened(), before + 1) << "answered with the one made ahead";
    bootstrap(table);
    EXPECT_EQ(opened(), before + 2) << "a second bootstrap opens it again";
  }
  {
    WorkspaceService started{watchers.factory()};
    CommandTable table(started, app);
    const auto before = opened();
    bootstrap(table);
    table.prepare_bootstrap();
    EXPECT_EQ(opened(), before + 1) << "nothing is done ahead after the page asked";
  }
  for (int round = 0; round < 20; ++round) {
    WorkspaceService started{watchers.factory()};
    CommandTable table(started, app);
    const auto before = opened();
    std::thread ahead([&] { table.prepare_bootstrap(); });
    bootstrap(table);
    ahead.join();
    EXPECT_EQ(opened(), before + 1) << "round " << round;
  }
}

TEST(PoisonLock, OnlyAFailureWhileHoldingPoisons) {
  PoisonLock<int> lock(1);
  EXPECT_EQ(lock.with([](int& v) { return ++v; }).value(), 2);
  EXPECT_FALSE(lock.poisoned());
  EXPECT_THROW((void)lock.with([](int&) -> int { throw std::logic_error("x"); }), std::logic_error);
  EXPECT_TRUE(lock.poisoned());
  bool ran = false;
  EXPECT_FALSE(lock.with([&](int&) { ran = true; }).has_value());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace hm
