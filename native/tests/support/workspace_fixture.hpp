#pragma once
// A Workspace activated through the driver, for black-box tests of the commands that work
// inside it, and a snapshot of a folder tree that makes "nothing on disk changed" one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "support/driver.hpp"

namespace hm::test {

// Every entry below `root` by its "/"-separated relative path: "dir", "link -> target", or
// "file " followed by the file's bytes. Hidden entries are included.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot snapshot_tree(const std::filesystem::path& root);

// {"key": value, ...}; each value is JSON already (use quoted() for texts).
std::string object(std::initializer_list<std::pair<std::string_view, std::string>> members);

// The arguments of the commands that take one Workspace path, and of those that move one.
std::string path_arg(std::string_view relative_path);                   // {"relativePath": ...}
std::string from_to_args(std::string_view from, std::string_view to);  // {"from": ..., "to": ...}

// The lowercase SHA-256 hex of some bytes, computed here rather than by the code under test.
std::string sha256_hex(std::string_view bytes);

class WorkspaceTest : public ::testing::Test {
 protected:
  // Activates a new, empty Workspace folder (so it gets the starting folders and hidden files).
  void SetUp() override;

  const std::filesystem::path& ws() const { return ws_; }
  std::filesystem::path at(std::string_view relative) const { return ws_ / relative; }
  void put(std::string_view relative, std::string_view bytes) const;  // creates parents
  std::string get(std::string_view relative) const;
  bool has(std::string_view relative) const;  // lstat: a dangling link counts

  Reply call(std::string_view name, std::string_view args_json = "{}") { return driver_.call(name, args_json); }
  // The call must succeed; gives its reply as compact JSON.
  std::string ok(std::string_view name, std::string_view args_json = "{}");
  // The call must fail with exactly `error`, and leave every file and folder of the Workspace
  // as it was.
  void refused(std::string_view name, std::string_view args_json, std::string_view error);
  // A row of a table of refused calls.
  struct RefusedCall {
    const char* command;
    std::string args;
    const char* error;
  };
  // `refused` for each row in turn, each failure naming its row.
  void refused_each(std::span<const RefusedCall> calls);
  // Waits until the watcher has reported every change made before the call (a file written
  // last from outside is reported after them), then forgets what it reported.
  void settle_events();
  // Waits until the watcher has reported `path` and every change made before the call, then
  // checks that `path` is the one path reported since the last settle_events (the commands'
  // own writes are not changes).
  void expect_only_reported(std::string_view path);

  HermeticHome home_;
  Driver driver_{home_};
  std::filesystem::path ws_;

 private:
  // Writes a marker from outside and waits for its report; false when none came in time.
  bool marker_reported();
  int markers_ = 0;
};

// A Workspace activated by a driver that runs with `faults` (HARROWMERE_FAULT) from its start.
struct FaultedWorkspace {
  explicit FaultedWorkspace(const std::string& faults);
  HermeticHome home;
  std::filesystem::path ws = home.scratch() / "ws";
  Driver driver;
};

}  // namespace hm::test
