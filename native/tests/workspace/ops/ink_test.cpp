// Ink commands through the driver: a note's drawing is stored and returned byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fixtures.hpp"
#include "support/store_support.hpp"
#include "workspace/files/ink.hpp"
#include "support/workspace_fixture.hpp"

namespace hm::test {
namespace {

using InkTest = WorkspaceTest;

std::string read_args(std::string_view path) { return object({{"relativePath", quoted(path)}}); }
std::string save_args(std::string_view path, std::string content_json) {
  return object({{"relativePath", quoted(path)}, {"content", std::move(content_json)}});
}

std::string save_args(std::string_view path, std::string content_json, std::string revision_json) {
  return object({{"relativePath", quoted(path)}, {"content", std::move(content_json)}, {"expectedRevision", std::move(revision_json)}});
}

TEST_F(InkTest, DrawingRoundTripAndRemoval) {
  EXPECT_EQ(ok("read_note_ink", read_args("Notes/Sub/Plan.md")), "null");

  // Stored exactly as sent, never parsed: odd spacing, non-ASCII text and unknown members stay.
  const std::string drawing =
      R"({"format":"harrowmere-ink", "version":2,"unit":28,"strokes":[{"id":"lx-ä","extra":true}]})";
  EXPECT_EQ(ok("save_note_ink", save_args("Notes/Sub/Plan.md", quoted(drawing), "null")),
            object({{"relativePath", quoted(".harrowmere/ink/Notes/Sub/Plan.md.ink.json")},
                    {"revision", quoted(sha256_hex(drawing))},
                    {"recoveryPath", "null"},
                    {"deleted", "false"}}));
  EXPECT_EQ(get(".harrowmere/ink/Notes/Sub/Plan.md.ink.json"), drawing);
  EXPECT_EQ(names_in(at(".harrowmere/ink/Notes/Sub")), std::vector<std::string>{"Plan.md.ink.json"});
  EXPECT_EQ(ok("read_note_ink", read_args("Notes/Sub/Plan.md")), quoted(drawing));
  // The note's path may use either separator and still names the same drawing.
  EXPECT_EQ(ok("read_note_ink", read_args("Notes\\Sub\\Plan.md")), quoted(drawing));

  ok("save_note_ink", save_args("Notes/Sub/Plan.md", quoted("{}"), quoted(sha256_hex(drawing))));
  EXPECT_EQ(get(".harrowmere/ink/Notes/Sub/Plan.md.ink.json"), "{}");

  // Null and an absent content both remove it; removing what is not there succeeds.
  EXPECT_TRUE(call("save_note_ink", save_args("Notes/Sub/Plan.md", "null", quoted(sha256_hex("{}")))).json().find("revision")->is_null());
  EXPECT_FALSE(has(".harrowmere/ink/Notes/Sub/Plan.md.ink.json"));
  ok("save_note_ink", read_args("Notes/Sub/Plan.md"));
  EXPECT_EQ(ok("read_note_ink", read_args("Notes/Sub/Plan.md")), "null");
  // Every version replaced was the one the save named: nothing was kept aside.
  EXPECT_EQ(names_in(at(".harrowmere/recovery")), std::vector<std::string>{});
}

// Another program (a sync tool) wrote the drawing since the page read it: whatever stands in
// the drawing's place, other than the version the save names, is kept before it goes.
TEST_F(InkTest, AVersionTheSaveDidNotNameIsKeptBeforeItIsReplacedOrRemoved) {
  const std::string read = R"({"strokes":["read"]})";
  const std::string theirs = R"({"strokes":["read","synced Grüße"]})";
  struct Case {
    const char* name;
    std::optional<std::string> on_disk;   // none: no drawing there
    std::optional<std::string> expected;  // the revision the save names; none: it saw no drawing
    std::optional<std::string> content;   // none: a removal
    bool kept;
  };
  const Case cases[] = {
      {"the version read, written over", read, sha256_hex(read), R"({"strokes":["mine"]})", false},
      {"another version, written over", theirs, sha256_hex(read), R"({"strokes":["read","mine"]})", true},
      {"a drawing where none was seen", theirs, std::nullopt, R"({"strokes":["mine"]})", true},
      {"the version read, removed", read, sha256_hex(read), std::nullopt, false},
      {"another version, removed", theirs, sha256_hex(read), std::nullopt, true},
      {"removed outside, written again", std::nullopt, sha256_hex(read), R"({"strokes":["mine"]})", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string note = "Notes/Draw" + std::to_string(++n) + ".md";
    const std::string ink = ".harrowmere/ink/" + note + ".ink.json";
    if (c.on_disk) put(ink, *c.on_disk);
    const auto before = names_in(at(".harrowmere/recovery"));
    const Reply r = call("save_note_ink", save_args(note, c.content ? quoted(*c.content) : "null",
                                                    c.expected ? quoted(*c.expected) : "null"));
    ASSERT_TRUE(r.is_ok) << r.err;
    if (c.content) {
      EXPECT_EQ(get(ink), *c.content);
    } else {
      EXPECT_FALSE(has(ink));
    }
    const json::Value reply = r.json();
    const json::Value* recovery = reply.find("recoveryPath");
    auto after = names_in(at(".harrowmere/recovery"));
    if (!c.kept) {
      EXPECT_TRUE(recovery->is_null());
      EXPECT_EQ(after, before);
      continue;
    }
    ASSERT_TRUE(recovery->is_string());
    const std::string kept = recovery->as_string();
    EXPECT_TRUE(kept.starts_with(".harrowmere/recovery/Draw" + std::to_string(n) + ".md.ink.json.previous-")) << kept;
    EXPECT_TRUE(kept.ends_with(".bak")) << kept;
    EXPECT_EQ(get(kept), theirs);
    EXPECT_EQ(after.size(), before.size() + 1);
  }
}

TEST_F(InkTest, RefusalsTouchNothing) {
  struct Case {
    const char* path;
    const char* error;
  };
  const Case cases[] = {
      {".harrowmere/x.md", "Hidden and internal files (such as .harrowmere or .git) cannot be opened as notes."},
      {"Notes/picture.png", "Only .md, .markdown, and .txt files are supported."},
      {"../outside.md", kParentTraversal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    refused("read_note_ink", read_args(c.path), c.error);
    refused("save_note_ink", save_args(c.path, quoted("{}")), c.error);
    refused("save_note_ink", save_args(c.path, "null"), c.error);
  }

  put(".harrowmere/ink/Notes/bad.md.ink.json", "\xFF\xFE");
  refused("read_note_ink", read_args("Notes/bad.md"), "stream did not contain valid UTF-8");
  std::filesystem::create_directories(at(".harrowmere/ink/Notes/folder.md.ink.json"));
  refused("read_note_ink", read_args("Notes/folder.md"), "Is a directory (os error 21)");
}

TEST_F(InkTest, ADrawingOverTheLimitIsRefusedAndLeftAsItIs) {
  // Exactly at the limit is still read.
  const std::string at_limit = std::string(max_note_ink_bytes - 2, 'a');
  put(".harrowmere/ink/Notes/edge.md.ink.json", "\"" + at_limit + "\"");
  EXPECT_EQ(ok("read_note_ink", read_args("Notes/edge.md")).size(), max_note_ink_bytes + 4);

  const std::string over = std::string(max_note_ink_bytes + 1024 * 1024 / 10, ' ') + "{}";
  put(".harrowmere/ink/Notes/big.md.ink.json", over);
  refused("read_note_ink", read_args("Notes/big.md"),
          "INK_TOO_LARGE|This note's drawing file is 8.1 MB, larger than the 8 MB a drawing may be.");
  EXPECT_EQ(get(".harrowmere/ink/Notes/big.md.ink.json"), over);
}

// What is refused on reading is refused on writing too: a drawing saved past the limit could
// never be opened again. The drawing on disk stays as it was, and the limit itself still saves.
TEST_F(InkTest, ASaveOverTheLimitIsRefusedAndTheDrawingOnDiskStaysReadable) {
  put(".harrowmere/ink/Notes/a.md.ink.json", "\"earlier\"");
  const std::string at_limit = "\"" + std::string(max_note_ink_bytes - 2, 'a') + "\"";
  const std::string one_over = "\"" + std::string(max_note_ink_bytes - 1, 'a') + "\"";
  const Reply r = call("save_note_ink", save_args("Notes/a.md", quoted(one_over)));
  EXPECT_FALSE(r.is_ok);
  EXPECT_EQ(r.code, "INK_TOO_LARGE");
  EXPECT_EQ(r.err, "INK_TOO_LARGE|This drawing is 8.000001 MB, larger than the 8 MB a drawing may be. It was not saved.");
  EXPECT_EQ(get(".harrowmere/ink/Notes/a.md.ink.json"), "\"earlier\"");
  EXPECT_EQ(ok("read_note_ink", read_args("Notes/a.md")), quoted("\"earlier\""));

  ok("save_note_ink", save_args("Notes/a.md", quoted(at_limit), quoted(sha256_hex("\"earlier\""))));
  EXPECT_EQ(ok("read_note_ink", read_args("Notes/a.md")).size(), max_note_ink_bytes + 4);
}

TEST(InkSizeTextTest, SizesOverTheLimitNeverReadAsTheLimit) {
  constexpr std::uint64_t mb = 1024 * 1024;
  const std::vector<std::pair<std::uint64_t, std::string>> rows = {
      {8'389'008, "8.0004"},            // 400 bytes over: "8.0" would read as the limit
      {8 * mb + 1, "8.000001"},         // one byte over
      {8 * mb + mb / 10 + 2, "8.1"},
      {8 * mb + mb * 4 / 100, "8.04"},  // rounds to the limit at one decimal
      {static_cast<std::uint64_t>(76.2 * mb), "76.2"},
      {9 * mb, "9.0"},
  };
  for (const auto& [size, text] : rows) EXPECT_EQ(megabytes_above(size, 8 * mb), text) << size;
}

TEST(InkLegacyFolderTest, AWorkspaceWithTheOlderHiddenFolderKeepsDrawingsThere) {
  HermeticHome home;
  const std::filesystem::path ws = home.scratch() / "legacy";
  write_bytes(ws / ".vexo-daily/settings.json", settings_json({.name = "Old", .theme = "light"}));
  Driver driver(home);
  const Reply activated =
      driver.call("activate_workspace", object({{"path", quoted(ws.string())}, {"allowNonEmpty", "true"}}));
  ASSERT_TRUE(activated.is_ok) << activated.line;

  ASSERT_TRUE(driver.call("save_note_ink", save_args("a.md", quoted("{\"strokes\":[]}"))).is_ok);
  EXPECT_EQ(read_bytes(ws / ".vexo-daily/ink/a.md.ink.json"), "{\"strokes\":[]}");
  EXPECT_FALSE(exists(ws / ".harrowmere"));
}

}  // namespace
}  // namespace hm::test
