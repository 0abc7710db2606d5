// Daily commands through the driver: read, save, copy and the Daily location.
#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.hpp"
#include "support/store_support.hpp"
#include "support/workspace_fixture.hpp"

namespace hm::test {
namespace {

using DailyTest = WorkspaceTest;

// Each helper builds one command's JSON arguments. Strings go through quoted, but revision_json is
// inserted as raw JSON, so callers pass "null" or an already quoted hash.
std::string date_arg(std::string_view date) { return object({{"date", quoted(date)}}); }
std::string save_args(std::string_view date, std::string_view content, std::string revision_json, bool force) {
  return object({{"date", quoted(date)},
                 {"content", quoted(content)},
                 {"expectedRevision", std::move(revision_json)},
                 {"force", force ? "true" : "false"}});
}
std::string settings_args(std::string_view folder, std::string_view layout) {
  return object({{"folder", quoted(folder)}, {"layout", quoted(layout)}});
}

// Leap days in years divisible by 400, including year 0000, are accepted, as is 9999-12-31. 1900
// is refused because a century year must divide by 400. A well-formed string naming no real day
// gets one message; anything not exactly YYYY-MM-DD (single digits, slashes, a trailing space, a
// path) gets the other.
TEST_F(DailyTest, DatesMustBeRealCalendarDaysInOneForm) {
  for (const char* good : {"2024-02-29", "2000-02-29", "0000-02-29", "9999-12-31"}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(call("read_daily_note", date_arg(good)).is_ok);
  }
  struct Case {
    const char* date;
    const char* error;
  };
  const Case bad[] = {
      {"2023-02-29", "Daily date is not a real calendar date."},
      {"1900-02-29", "Daily date is not a real calendar date."},
      {"2025-04-31", "Daily date is not a real calendar date."},
      {"2025-13-01", "Daily date is not a real calendar date."},
      {"2025-01-00", "Daily date is not a real calendar date."},
      {"2025-3-7", "Daily date must use YYYY-MM-DD."},
      {"2025/03/07", "Daily date must use YYYY-MM-DD."},
      {"2025-03-07 ", "Daily date must use YYYY-MM-DD."},
      {"../../x.md", "Daily date must use YYYY-MM-DD."},
  };
  // All three Daily commands are checked. The save is forced so that only the date can cause the
  // refusal.
  for (const Case& c : bad) {
    SCOPED_TRACE(c.date);
    refused("read_daily_note", date_arg(c.date), c.error);
    refused("save_daily_note", save_args(c.date, "x", "null", true), c.error);
    refused("save_daily_copy", object({{"date", quoted(c.date)}, {"content", quoted("x")}}), c.error);
  }
}

TEST_F(DailyTest, SaveCycleOfADailyNote) {
  // The default location is Daily/YYYY/MM/date.md. Reading a day with no note reports empty
  // content and a null revision rather than failing.
  EXPECT_EQ(ok("read_daily_note", date_arg("2025-03-07")),
            R"({"date":"2025-03-07","relativePath":"Daily/2025/03/2025-03-07.md","content":"","exists":false,)"
            R"("revision":null,"encoding":"utf-8","writableAsUtf8":true,"modifiedAtMs":null})");

  // An empty day writes nothing at all.
  const TreeSnapshot before = snapshot_tree(ws());
  // Saving empty content for a day with no note returns a null revision and leaves the tree
  // unchanged.
  EXPECT_EQ(ok("save_daily_note", save_args("2025-03-07", "", "null", false)),
            R"({"relativePath":"Daily/2025/03/2025-03-07.md","revision":null,"recoveryPath":null,"deleted":false})");
  EXPECT_EQ(snapshot_tree(ws()), before);

  ok("save_daily_note", save_args("2025-03-07", "first", "null", false));
  EXPECT_EQ(get("Daily/2025/03/2025-03-07.md"), "first");
  // Without a revision the day is expected to have no note: the one there (another program
  // may have made it) is a change from outside.
  refused("save_daily_note", save_args("2025-03-07", "second", "null", false),
          "EXTERNAL_CHANGE|This file changed outside Harrowmere.");
  // The revision is the SHA-256 hex of the content last saved, so this save is accepted only while
  // the file still holds "first".
  ok("save_daily_note", save_args("2025-03-07", "second", quoted(sha256_hex("first")), false));

  // put stands for an edit from outside. The stale revision is refused until force is set.
  put("Daily/2025/03/2025-03-07.md", "edited elsewhere");
  refused("save_daily_note", save_args("2025-03-07", "mine", quoted(sha256_hex("second")), false),
          "EXTERNAL_CHANGE|This file changed outside Harrowmere.");
  // Forced, the save keeps the version it replaces in recovery and says where.
  const json::Value forced = call("save_daily_note", save_args("2025-03-07", "mine", quoted(sha256_hex("second")), true)).json();
  EXPECT_EQ(get("Daily/2025/03/2025-03-07.md"), "mine");
  EXPECT_EQ(get(forced.find("recoveryPath")->as_string()), "edited elsewhere");

  // An existing note saved empty is emptied, not removed.
  ok("save_daily_note", save_args("2025-03-07", "", quoted(sha256_hex("mine")), false));
  EXPECT_TRUE(has("Daily/2025/03/2025-03-07.md"));
  EXPECT_EQ(get("Daily/2025/03/2025-03-07.md"), "");

  // A note the error reports as utf-8-bom is refused even when forced, so force overrides only the
  // revision check.
  put("Daily/2025/03/2025-03-08.md", "\xEF\xBB\xBFmarked");
  refused("save_daily_note", save_args("2025-03-08", "x", "null", true),
          "ENCODING_CONVERSION_REQUIRED|This file uses utf-8-bom. It was not overwritten; explicit UTF-8 "
          "conversion is required.");
}

// Copies never touch the day's note. Each takes the first free suffix in turn, (copy), then (copy
// 2), then (copy 3), and returns the hash of what it wrote as its revision.
TEST_F(DailyTest, CopiesOfADayTakeFreeNamesAndCarryTheirRevision) {
  const std::string args = object({{"date", quoted("2025-03-07")}, {"content", quoted("kept")}});
  EXPECT_EQ(ok("save_daily_copy", args), R"({"relativePath":"Daily/2025/03/2025-03-07 (copy).md","revision":")" +
                                             sha256_hex("kept") + R"(","recoveryPath":null,"deleted":false})");
  EXPECT_EQ(call("save_daily_copy", args).json().find("relativePath")->as_string(),
            "Daily/2025/03/2025-03-07 (copy 2).md");
  EXPECT_EQ(get("Daily/2025/03/2025-03-07 (copy 2).md"), "kept");
  EXPECT_FALSE(has("Daily/2025/03/2025-03-07.md"));

  // Empty content is still written as a copy.
  EXPECT_EQ(call("save_daily_copy", object({{"date", quoted("2025-03-07")}, {"content", quoted("")}}))
                .json()
                .find("revision")
                ->as_string(),
            sha256_hex(""));
  EXPECT_EQ(get("Daily/2025/03/2025-03-07 (copy 3).md"), "");
}

TEST_F(DailyTest, SettingsAreNormalisedStoredAndFollowedByTheNextNote) {
  put("Daily/2025/03/2025-03-07.md", "old place");
  const std::string settings_before = get(".harrowmere/settings.json");

  struct Case {
    std::string folder;
    const char* layout;
    const char* reply;
  };
  const Case cases[] = {
      {" Journal \\ Days/ ", "flat", R"({"folder":"Journal/Days","layout":"flat"})"},
      {"/", "year-month", R"({"folder":"","layout":"year-month"})"},
      {" \\ / ", "flat", R"({"folder":"","layout":"flat"})"},
      // Unicode white space is trimmed as well (ideographic space, no-break space).
      {"\xE3\x80\x80Log\xC2\xA0/ Daily//", "year-month", R"({"folder":"Log/Daily","layout":"year-month"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(ok("save_daily_settings", settings_args(c.folder, c.layout)), c.reply);
  }

  ok("save_daily_settings", settings_args(" Journal \\ Days/ ", "flat"));
  const std::string stored = get(".harrowmere/settings.json");
  EXPECT_NE(stored.find("\"dailyFolder\": \"Journal/Days\""), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"dailyLayout\": \"flat\""), std::string::npos) << stored;
  // Every other field keeps its value.
  const auto created = settings_before.find("\"createdAt\"");
  ASSERT_NE(created, std::string::npos);
  const std::string created_line = settings_before.substr(created, settings_before.find('\n', created) - created);
  EXPECT_NE(stored.find(created_line), std::string::npos) << stored;

  // With the flat layout the note sits directly in the folder. The note at the old location is
  // neither moved nor changed.
  EXPECT_EQ(call("read_daily_note", date_arg("2025-03-07")).json().find("relativePath")->as_string(),
            "Journal/Days/2025-03-07.md");
  ok("save_daily_note", save_args("2025-03-07", "new place", "null", false));
  EXPECT_EQ(get("Journal/Days/2025-03-07.md"), "new place");
  EXPECT_EQ(get("Daily/2025/03/2025-03-07.md"), "old place");
}

// Layout names are case-sensitive. The folder must be visible and relative, contain no parent
// steps, and not be a reserved device name.
TEST_F(DailyTest, RefusedSettingsLeaveSettingsUntouched) {
  struct Case {
    const char* folder;
    const char* layout;
    const char* error;
  };
  const Case cases[] = {
      {"Journal", "Flat", "Daily layout is invalid."},
      {"Journal", "monthly", "Daily layout is invalid."},
      {"Journal/.days", "flat", "The Daily folder must be a visible folder inside the Workspace."},
      {"Journal/../x", "flat", kParentTraversal},
      {"C:/Journal", "flat", "Absolute paths are not allowed."},
      {"CON", "flat", "Reserved file name is not allowed: CON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    refused("save_daily_settings", settings_args(c.folder, c.layout), c.error);
  }
}

}  // namespace
}  // namespace hm::test
