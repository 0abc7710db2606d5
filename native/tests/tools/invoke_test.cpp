// The headless driver's line protocol.
#include <gtest/gtest.h>

#include "support/driver.hpp"

namespace hm::test {
namespace {

// Each malformed line must get an invalid-input reply beginning with its expected text; the later
// call that reports no active Workspace shows the driver still reads lines, and finish must return
// 0.
TEST(InvokeProtocol, BadLinesAreAnsweredAndTheDriverGoesOn) {
  Driver d;
  struct Case {
    const char* line;
    const char* err_start;
  } cases[] = {
      {"not json", "Invalid request line: "},
      {R"({"cmd":"list_workspace_files")", "Invalid request line: "},
      {"[1,2]", "Invalid request line: expected"},
      {R"({"args":{}})", "Invalid request line: expected"},
      {R"({"cmd":5,"args":{}})", "Invalid request line: expected"},
      {R"({"wait":-1})", "Invalid request line: expected"},
      {R"({"wait":"10"})", "Invalid request line: expected"},
      {R"({"id":"1","cmd":"disable_scribble"})", "Invalid request line: expected"},
      {R"({"id":-1,"cmd":"disable_scribble"})", "Invalid request line: expected"},
  };
  for (const auto& c : cases) {
    auto reply = d.send(c.line);
    EXPECT_FALSE(reply.is_ok) << c.line;
    EXPECT_TRUE(reply.err.starts_with(c.err_start)) << c.line << " -> " << reply.err;
    EXPECT_EQ(reply.kind, "invalid-input") << c.line;
  }
  EXPECT_EQ(d.call("list_workspace_files").err, "No Workspace is active.");
  EXPECT_EQ(d.finish(), 0);
}

TEST(InvokeProtocol, WaitSleepsAndAnswersNull) {
  Driver d;
  auto start = std::chrono::steady_clock::now();
  // Time is taken before the request, so the reply must not come before the requested 150 ms have
  // passed.
  auto reply = d.wait(150);
  EXPECT_TRUE(reply.is_ok);
  EXPECT_EQ(reply.line, R"({"ok":null})");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST(InvokeProtocol, ArgsMayBeLeftOutForACommandThatReadsNone) {
  Driver d;
  // A line with no args works for a command that reads none, while a command needing relativePath
  // reports the missing key.
  EXPECT_EQ(d.send(R"({"cmd":"disable_scribble"})").line, R"({"ok":null})");
  EXPECT_EQ(d.send(R"({"cmd":"read_workspace_file"})").err,
            "invalid args `relativePath` for command `read_workspace_file`: command read_workspace_file missing "
            "required key relativePath");
}

TEST(InvokeProtocol, AnAnswerCarriesTheIdOfItsLine) {
  Driver d;
  // The id comes first in each reply, for a success, an unknown command, and a command refused for
  // lack of a Workspace.
  EXPECT_EQ(d.send(R"({"id":7,"cmd":"disable_scribble"})").line, R"({"id":7,"ok":null})");
  EXPECT_EQ(d.send(R"({"id":8,"cmd":"nope"})").line,
            R"({"id":8,"err":"Command nope not found","kind":"not-found","code":null})");
  EXPECT_EQ(d.send(R"({"id":9,"cmd":"search_workspace_notes","args":{"query":"a"}})").line,
            R"({"id":9,"err":"No Workspace is active.","kind":"other","code":null})");
}

TEST(InvokeProtocol, ErrorTextsAreEscapedIntoOneLine) {
  Driver d;
  // The name carries a quote, newline and backslash; after escaping onto one line the error text
  // must come back with them intact.
  auto reply = d.call("bad\"name\nwith\\breaks", "{}");
  EXPECT_EQ(reply.err, "Command bad\"name\nwith\\breaks not found");
}

TEST(InvokeProtocol, EndOfInputWaitsForARunningFolderTask) {
  Driver d({.env = {{"HARROWMERE_PICK_FOLDER", "/late"}, {"HARROWMERE_PICK_DELAY_MS", "300"}}});
  // send_only does not wait for a reply; with the pick delayed 300 ms, input ends while the task
  // still runs, finish must wait for it, and its reply stays readable afterwards.
  d.send_only(R"({"cmd":"choose_workspace_folder","args":{}})");
  EXPECT_EQ(d.finish(), 0);
  EXPECT_EQ(d.next_reply().ok, "\"/late\"");
}

}  // namespace
}  // namespace hm::test
