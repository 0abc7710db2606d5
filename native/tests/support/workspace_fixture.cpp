/*
 * Support for driver-based Workspace tests. snapshot_tree reads a whole folder into a map, so two
 * snapshots compare with one equality; object and its wrappers build JSON argument strings;
 * WorkspaceTest wraps a Driver with checking calls. SetUp activates a fresh folder before any test
 * body runs, and ws_ is canonicalised only after activation succeeds. The watcher checks write a
 * marker file from outside and wait for its report, relying on reports arriving in the order
 * changes happened.
 */
#include "support/workspace_fixture.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/store_support.hpp"

namespace hm::test {

namespace stdfs = std::filesystem;

TreeSnapshot snapshot_tree(const stdfs::path& root) {
  TreeSnapshot out;
  std::error_code ec;
  for (auto it = stdfs::recursive_directory_iterator(root, ec); !ec && it != stdfs::recursive_directory_iterator();
       it.increment(ec)) {
    // generic_string gives "/" separators, matching the keys tests compare against.
    const std::string relative = it->path().lexically_relative(root).generic_string();
    // The link test comes first because is_directory follows links; a link to a folder is recorded
    // as a link, and the iterator's default options do not descend through it.
    if (it->is_symlink(ec)) {
      out[relative] = "link -> " + stdfs::read_symlink(it->path(), ec).string();
    } else if (it->is_directory(ec)) {
      out[relative] = "dir";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      out[relative] = "file " + bytes.str();
    }
  }
  // ec is shared with the entry queries and read_symlink, so any of their errors also ends the
  // loop early; reporting here keeps a partial snapshot from passing unnoticed.
  if (ec) ADD_FAILURE() << "cannot walk " << root << ": " << ec.message();
  return out;
}

// Values are pasted in unescaped and only keys are quoted, so each value must already be JSON:
// {{"a", quoted("x")}, {"b", "true"}} gives {"a":"x","b":true}.
std::string object(std::initializer_list<std::pair<std::string_view, std::string>> members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    // A size above 1 means a member is already written, so commas fall only between members.
    if (out.size() > 1) out += ',';
    out += quoted(key) + ":" + value;
  }
  return out + "}";
}

std::string path_arg(std::string_view relative_path) { return object({{"relativePath", quoted(relative_path)}}); }

std::string from_to_args(std::string_view from, std::string_view to) {
  return object({{"from", quoted(from)}, {"to", quoted(to)}});
}

// Each of the 32 digest bytes becomes two lowercase hex digits, 64 characters in all; two has room
// for the null snprintf writes.
std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  char two[3];
  for (unsigned char byte : digest) {
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

void WorkspaceTest::SetUp() {
  ws_ = home_.scratch() / "ws";
  // The folder is new, so activation is asked to refuse a non-empty one.
  const Reply r = driver_.call("activate_workspace", object({{"path", quoted(ws_.string())}, {"allowNonEmpty", "false"}}));
  ASSERT_TRUE(r.is_ok) << r.line;
  ASSERT_EQ(r.json().find("state")->as_string(), "ready") << r.line;
  ws_ = stdfs::canonical(ws_);
}

FaultedWorkspace::FaultedWorkspace(const std::string& faults)
    : driver(home, {.env = {{"HARROWMERE_FAULT", faults}}}) {
  // Unlike SetUp the folder may be non-empty, and a failed activation is only recorded, not fatal.
  const Reply r = driver.call("activate_workspace", object({{"path", quoted(ws.string())}, {"allowNonEmpty", "true"}}));
  EXPECT_TRUE(r.is_ok) << r.line;
}

void WorkspaceTest::put(std::string_view relative, std::string_view bytes) const { write_bytes(at(relative), bytes); }
std::string WorkspaceTest::get(std::string_view relative) const { return read_bytes(at(relative)); }
bool WorkspaceTest::has(std::string_view relative) const { return exists(at(relative)); }

std::string WorkspaceTest::ok(std::string_view name, std::string_view args_json) {
  const Reply r = call(name, args_json);
  EXPECT_TRUE(r.is_ok) << name << " " << args_json << " -> " << r.line;
  return r.ok;
}

void WorkspaceTest::refused_each(std::span<const RefusedCall> calls) {
  for (const RefusedCall& c : calls) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    refused(c.command, c.args, c.error);
  }
}

// The watcher reports in the order things happened, so once a change made last is in, every
// earlier one is. The bound is for a machine busy with other work; the wait ends at the event.
bool WorkspaceTest::marker_reported() {
  // Each call uses a new name (marker-1.md, marker-2.md, ...) so an earlier marker's report cannot
  // satisfy a later wait.
  const std::string marker = "marker-" + std::to_string(++markers_) + ".md";
  put(marker, "m");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    // The reported paths are rechecked after every event, so a marker already reported is found at
    // once.
    for (const std::string& p : driver_.reported_paths())
      if (p == marker) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // next_event waits at most the time left; an expired deadline or no event ends the wait with
    // false.
    if (left.count() <= 0 || !driver_.next_event(left)) return false;
  }
}

void WorkspaceTest::settle_events() {
  ASSERT_TRUE(marker_reported()) << "no report of a file written from outside";
  // Clearing after the marker's report drops it and every report before it.
  driver_.clear_events();
}

void WorkspaceTest::expect_only_reported(std::string_view path) {
  ASSERT_TRUE(marker_reported()) << "no report of a file written from outside";
  const std::vector<std::string> reported = driver_.reported_paths();
  EXPECT_NE(std::find(reported.begin(), reported.end(), path), reported.end()) << path << " was not reported";
  for (const std::string& p : reported) {
    // Markers from this and earlier calls are ignored; every other reported path must equal
    // `path`.
    if (!p.starts_with("marker-")) {
      EXPECT_EQ(p, path);
    }
  }
}

void WorkspaceTest::refused(std::string_view name, std::string_view args_json, std::string_view error) {
  // The snapshot includes hidden files, so a refused call that changed internal state also fails.
  const TreeSnapshot before = snapshot_tree(ws_);
  const Reply r = call(name, args_json);
  EXPECT_FALSE(r.is_ok) << name << " " << args_json << " -> " << r.line;
  EXPECT_EQ(r.err, error) << name << " " << args_json;
  EXPECT_EQ(snapshot_tree(ws_), before) << name << " " << args_json << " changed the Workspace";
}

}  // namespace hm::test
