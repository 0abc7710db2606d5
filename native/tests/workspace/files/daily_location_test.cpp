/*
 * Checks how a daily note's location is worked out. The date text is checked for its shape and
 * then as a calendar date, the folder and layout settings are validated, and both are joined into
 * a path relative to the Workspace. resolve_daily_note_path loads those settings from the
 * Workspace's settings file, checks the date before them, and refuses a folder that a link leads
 * out of. Errors from each step pass through with their own text.
 */
#include "workspace/files/daily_location.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fixtures.hpp"
#include "support/store_support.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

constexpr const char* kShape = "Daily date must use YYYY-MM-DD.";
constexpr const char* kCalendar = "Daily date is not a real calendar date.";
constexpr const char* kVisible = "The Daily folder must be a visible folder inside the Workspace.";

using test::error_text;

// Shape errors cover wrong separators, missing zero padding, a trailing space, a non-digit and
// full-width digits, so only ASCII digits in the exact pattern pass. Leap days follow the
// Gregorian rule, century years included. Every four-digit year from the lowest to the highest is
// accepted, while month zero, month thirteen, day zero and a day past a month's end are calendar
// errors.
TEST(DailyDate, ShapeAndCalendar) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2025-03-07", ""},       {"2024-02-29", ""},       {"2000-02-29", ""},       {"0000-02-29", ""},
      {"9999-12-31", ""},       {"2025-01-31", ""},       {"2023-02-29", kCalendar}, {"1900-02-29", kCalendar},
      {"2100-02-29", kCalendar}, {"2025-00-10", kCalendar}, {"2025-13-01", kCalendar}, {"2025-04-31", kCalendar},
      {"2025-01-00", kCalendar}, {"2025-3-7", kShape},      {"2025/03/07", kShape},    {"20250307", kShape},
      {"2025-03-07 ", kShape},  {"", kShape},             {"2025-03-0x", kShape},
      {"２０２５-03-07", kShape},  // full-width digits
  };
  for (const auto& [date, error] : cases) {
    auto checked = validate_daily_date(date);
    EXPECT_EQ(error_text(checked), error) << date;
    if (!checked) {
      EXPECT_EQ(checked.error().kind, ErrorKind::invalid_input);
    }
  }
}

// Layout must be year-month or flat, with case counted. An empty folder is allowed and means the
// Workspace root. A leading slash gets the parent-traversal text while a drive prefix gets the
// absolute-path text, and a backslash or a dot-leading segment at either depth fails as not
// visible.
TEST(DailyConfigRules, ValidationTable) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"Daily", "year-month", ""},
      {"", "flat", ""},
      {"Journal/Days", "flat", ""},
      {"Daily", "Flat", "Daily layout is invalid."},
      {"Daily", "", "Daily layout is invalid."},
      {"../Out", "flat", test::kParentTraversal},
      {"/abs", "flat", test::kParentTraversal},
      {"C:/abs", "flat", "Absolute paths are not allowed."},
      {"con", "flat", "Reserved file name is not allowed: con"},
      {".hidden", "flat", kVisible},
      {"Journal/.days", "flat", kVisible},
      {"Journal\\Days", "flat", kVisible},
  };
  for (const auto& [folder, layout, error] : cases) {
    EXPECT_EQ(error_text(validate_daily_config(DailyConfig{folder, layout})), error) << folder << " " << layout;
  }
}

// year-month puts the note under year and month folders, and an empty folder drops the leading
// part.
TEST(DailyConfigRules, RelativePathLayouts) {
  EXPECT_EQ(daily_note_relative_path("2025-03-07", DailyConfig{"Daily", "year-month"}), "Daily/2025/03/2025-03-07.md");
  EXPECT_EQ(daily_note_relative_path("2025-03-07", DailyConfig{"Journal/Days", "flat"}), "Journal/Days/2025-03-07.md");
  EXPECT_EQ(daily_note_relative_path("2025-03-07", DailyConfig{"", "year-month"}), "2025/03/2025-03-07.md");
  EXPECT_EQ(daily_note_relative_path("2025-03-07", DailyConfig{"", "flat"}), "2025-03-07.md");
}

class DailyLocation : public ::testing::Test {
 protected:
  TempDir root;
  // Passing nullopt for both leaves the defaults, which the next test shows to be folder Daily
  // with the year-month layout.
  void settings(std::optional<std::string_view> folder, std::optional<std::string_view> layout) {
    test::write_bytes(root / ".harrowmere/settings.json",
                      test::settings_json({.daily_folder = folder, .daily_layout = layout}));
  }
};

TEST_F(DailyLocation, DefaultsAndStoredLocation) {
  settings(std::nullopt, std::nullopt);
  EXPECT_EQ(resolve_daily_note_path(root.path(), "2025-03-07").value(), root / "Daily/2025/03/2025-03-07.md");
  settings("", "flat");
  EXPECT_EQ(resolve_daily_note_path(root.path(), "2025-03-07").value(), root / "2025-03-07.md");
  settings("Journal/Days", std::nullopt);
  auto config = load_daily_config(root.path());
  ASSERT_TRUE(config);
  EXPECT_EQ(config->layout, "year-month");
  EXPECT_EQ(resolve_daily_note_path(root.path(), "2025-03-07").value(), root / "Journal/Days/2025/03/2025-03-07.md");
}

// With no settings file, the OS error is returned as is, not replaced by defaults.
TEST_F(DailyLocation, ErrorsPassThrough) {
  EXPECT_EQ(resolve_daily_note_path(root.path(), "2025-03-07").error().text, "No such file or directory (os error 2)");
  settings("A\\B", std::nullopt);
  EXPECT_EQ(resolve_daily_note_path(root.path(), "2025-03-07").error().text, kVisible);
  EXPECT_EQ(resolve_daily_note_path(root.path(), "2025-3-7").error().text, kShape) << "the date is checked first";
  settings(std::nullopt, "weekly");
  EXPECT_EQ(load_daily_config(root.path()).error().text, "Daily layout is invalid.");
}

TEST_F(DailyLocation, FolderLinkLeadingOutIsRefused) {
  TempDir outside;
  settings("Journal", std::nullopt);
  // The folder name itself is valid; only the link's target lies outside, and that alone is
  // refused.
  ASSERT_EQ(::symlink(outside.path().c_str(), (root / "Journal").c_str()), 0);
  EXPECT_EQ(resolve_daily_note_path(root.path(), "2025-03-07").error().text,
            "Path resolves outside the active Workspace.");
}

}  // namespace
}  // namespace hm
