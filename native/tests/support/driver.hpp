#pragma once
// Runs build/bin/harrowmere-invoke as a child process with hermetic folders, for black-box
// tests through the same command table and service as the desktop program.
//
//   hm::test::Driver d;
//   auto r = d.call("read_workspace_file", R"({"relativePath":"a.md"})");
//   EXPECT_EQ(r.err, "No Workspace is active.");
//
// Every wait is bounded: a driver that hangs fails the test instead of hanging the suite.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "json/value.hpp"

namespace hm::test {

// A fresh temporary folder with home/, config/, documents/ and data/ inside, removed at the end.
// Share one between two Drivers to test what a second launch finds.
class HermeticHome {
 public:
  HermeticHome();
  ~HermeticHome();
  HermeticHome(const HermeticHome&) = delete;
  HermeticHome& operator=(const HermeticHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }          // HOME
  std::filesystem::path config() const { return root_ / "config"; }      // XDG_CONFIG_HOME
  std::filesystem::path documents() const { return root_ / "documents"; }  // XDG_DOCUMENTS_DIR
  std::filesystem::path data() const { return root_ / "data"; }          // XDG_DATA_HOME
  // A scratch folder for Workspaces and fixtures, outside every folder the program reads itself.
  std::filesystem::path scratch() const { return root_ / "scratch"; }

 private:
  std::filesystem::path root_;
};

struct Reply {
  bool is_ok = false;
  std::string ok;    // the reply as the driver printed it (compact JSON); empty on failure
  std::string err;   // the error text; empty on success
  std::string kind;  // the refusal's kind ("not-found", ...); empty on success
  std::string code;  // the code the error text begins with; empty when it has none
  std::string line;  // the whole protocol line
  json::Value json() const;  // `ok` parsed (null on failure)
};

struct Event {
  std::string name;
  std::string payload;  // compact JSON as emitted
  json::Value json() const;
  // The paths of a "workspace-file-change" batch, in its order.
  std::vector<std::string> changed_paths() const;
};

struct DriverOptions {
  // Added to (or replacing) the hermetic environment, e.g. {"HARROWMERE_PICK_FOLDER", "/x"}.
  std::vector<std::pair<std::string, std::string>> env;
  std::chrono::milliseconds timeout{15000};  // for each reply, and for the driver to exit
};

// A started harrowmere-invoke whose standard input and output are pipes held by the test.
struct InvokeChild {
  int pid = -1;
  int to_child = -1;
  int from_child = -1;
};
// Starts harrowmere-invoke with the inherited environment, less what would let the
// developer's own session leak in, plus `vars` (which must give HOME and the XDG folders).
// Throws std::system_error when it cannot.
InvokeChild spawn_invoke(const std::vector<std::pair<std::string, std::string>>& vars);

class Driver {
 public:
  Driver();
  explicit Driver(DriverOptions options);
  // Uses `home` for its folders (it is not removed with the driver).
  explicit Driver(const HermeticHome& home, DriverOptions options = {});
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Sends {"cmd": name, "args": args_json} and gives the next reply line.
  Reply call(std::string_view name, std::string_view args_json = "{}");
  // Sends any line (it need not be valid JSON) and gives the next reply line.
  Reply send(std::string_view line);
  // Sends without waiting; pair with next_reply() for replies that come out of order.
  void send_only(std::string_view line);
  Reply next_reply();
  // {"wait": ms}: lets change events arrive.
  Reply wait(int ms);

  // Events received so far (in arrival order), and a bounded wait for the next unseen one.
  std::vector<Event> events();
  std::optional<Event> next_event(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
  void clear_events();

  // Closes the driver's input and waits for it to end; gives its exit code (-1 when killed or
  // timed out). Called by the destructor, which also fails the test if the driver crashed.
  int finish();

  const HermeticHome& folders() const { return *home_; }

 private:
  void start(const HermeticHome& home);
  void read_loop();

  DriverOptions options_;
  std::optional<HermeticHome> own_home_;
  const HermeticHome* home_ = nullptr;
  int pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::optional<int> exit_code_;
  std::thread reader_;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Reply> replies_;
  std::vector<Event> events_;
  std::size_t events_seen_ = 0;
  bool closed_ = false;  // the driver's output ended
};

// A JSON string literal of `text`, for building argument objects. The overloads make an
// unqualified call pick these over std::quoted, which argument-dependent lookup also finds.
std::string quoted(std::string_view text);
inline std::string quoted(const std::string& text) { return quoted(std::string_view(text)); }
inline std::string quoted(std::string& text) { return quoted(std::string_view(text)); }
inline std::string quoted(const char* text) { return quoted(std::string_view(text)); }

}  // namespace hm::test
