// Ending while commands still run on threads of their own: every search and folder picker has
// answered, and stopped using the service and the handle, by the time the table is gone. Run
// under the sanitizers (scripts/sanitize), a thread left behind shows as a fault.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "commands/command_table.hpp"
#include "json/reader.hpp"
#include "support/driver.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm::test {
namespace {

// Enough notes that a search is still reading when the end comes.
void write_notes(const std::filesystem::path& folder, int count) {
  std::filesystem::create_directories(folder / "N");
  const std::string text(4096, 'x');
  for (int i = 0; i < count; ++i) std::ofstream(folder / "N" / (std::to_string(i) + ".md")) << text;
}

// A picker that stays open until the test lets it answer.
class HeldPickerApp final : public AppHandle {
 public:
  std::optional<std::string> pick_folder(const std::string&) override {
    opened_.set_value();
    release_.wait();
    return std::nullopt;
  }
  Status open_path(const std::string&) override { return {}; }
  void emit(const std::string&, const std::string&) override {}

  std::shared_future<void> opened() { return opened_future_; }
  void release() { release_promise_.set_value(); }

 private:
  std::promise<void> opened_;
  std::shared_future<void> opened_future_ = opened_.get_future().share();
  std::promise<void> release_promise_;
  std::shared_future<void> release_ = release_promise_.get_future().share();
};

TEST(EndingWhileCommandsRun, TheTableAnswersEverySearchAndPickerBeforeItGoes) {
  HermeticHome home;
  HeldPickerApp app;
  write_notes(home.scratch(), 1500);
  auto service = std::make_unique<WorkspaceService>(WatcherFactory{});
  ASSERT_TRUE(service->set_active_workspace(home.scratch(), app));
  auto table = std::make_unique<CommandTable>(*service, app);

  std::atomic<int> searches{0};
  std::atomic<int> pickers{0};
  const json::Value no_args{json::Object{}};
  const json::Value query = *json::parse(R"({"query":"absent"})");
  ASSERT_TRUE(table->dispatch("choose_workspace_folder", no_args, [&](CommandOutcome) { ++pickers; }));
  for (int k = 0; k < 3; ++k)
    ASSERT_TRUE(table->dispatch("search_workspace_notes", query, [&](CommandOutcome) { ++searches; }));
  // The picker's owner answers it before the end (the window shell's handle does so when its
  // loop ends); the searches are ended by the table itself.
  ASSERT_EQ(app.opened().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  app.release();
  table.reset();
  EXPECT_EQ(searches.load(), 3);
  EXPECT_EQ(pickers.load(), 1);
  service.reset();
}

TEST(EndingWhileCommandsRun, TheDriverEndsCleanlyWhenItsInputEndsInTheMiddleOfASearch) {
  Driver d;
  const auto workspace = d.folders().scratch() / "ws";
  write_notes(workspace, 1500);
  ASSERT_TRUE(d.call("activate_workspace", R"({"path":)" + quoted(workspace.string()) + R"(,"allowNonEmpty":true})").is_ok);
  d.send_only(R"({"id":1,"cmd":"search_workspace_notes","args":{"query":"absent"}})");
  d.send_only(R"({"id":2,"cmd":"search_workspace_notes","args":{"query":"xx"}})");
  EXPECT_EQ(d.finish(), 0);
}

}  // namespace
}  // namespace hm::test
