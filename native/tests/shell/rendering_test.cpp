/*
 * Checks has_render_node against a temporary folder filled with empty files. Each test gets its
 * own folder, files are created with chosen permissions, and the cases show that a missing folder,
 * an empty folder and a card0 file all give false, while a renderD128 file the process can open
 * for writing gives true.
 */
#include "shell/rendering.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class RenderNode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the process id and the test name, so concurrent test processes and
    // tests within one run never share a folder.
    dir_ = fs::temp_directory_path() / ("hm-dri-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Owner permissions are added back before removal so that remove_all is not blocked by
    // anything a test narrowed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  void put(const std::string& name, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(dir_ / name).put('\n');
    fs::permissions(dir_ / name, perms);
  }
  fs::path dir_;
};

TEST_F(RenderNode, OnlyARenderNodeThisProgramMayOpenCounts) {
  EXPECT_FALSE(hm::shell::has_render_node(dir_ / "missing"));
  EXPECT_FALSE(hm::shell::has_render_node(dir_));
  // A display device alone is not a render node.
  put("card0");
  EXPECT_FALSE(hm::shell::has_render_node(dir_));
  put("renderD128");
  EXPECT_TRUE(hm::shell::has_render_node(dir_));
}

TEST_F(RenderNode, ANodeThatCannotBeOpenedForWritingIsNone) {
  // A superuser could still open a read-only file for writing, so the expectation below would not
  // hold for one.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may open any file";
  put("renderD128", fs::perms::owner_read);
  EXPECT_FALSE(hm::shell::has_render_node(dir_));
}

}  // namespace
