/*
 * Checks Daily dates and Daily settings, and turns a date into its note's file path.
 * resolve_daily_note_path ties the steps together in order: it checks the date, reads folder and
 * layout from the Workspace settings with their defaults, builds the relative path, joins it to
 * the root and confirms the result stays inside the Workspace.
 */
#include "workspace/files/daily_location.hpp"

#include "filestore/paths.hpp"
#include "workspace/files/settings.hpp"

namespace hm {
namespace {

std::unexpected<Error> invalid(std::string text) { return fail(ErrorKind::invalid_input, std::move(text)); }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Only called on text already checked to be ASCII digits, four at most, so the value cannot
// overflow an int.
int digits_value(std::string_view s) {
  int value = 0;
  for (char c : s) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

Status validate_daily_date(std::string_view date) {
  // The shape test comes first, so the digit slices below always exist.
  bool shape = date.size() == 10 && date[4] == '-' && date[7] == '-';
  for (std::size_t i = 0; shape && i < date.size(); ++i)
    if (i != 4 && i != 7 && !is_ascii_digit(date[i])) shape = false;
  if (!shape) return invalid("Daily date must use YYYY-MM-DD.");
  const int year = digits_value(date.substr(0, 4));
  const int month = digits_value(date.substr(5, 2));
  const int day = digits_value(date.substr(8, 2));
  // Gregorian rule: 2000 and 2024 are leap years and 1900 is not, so "2023-02-29" allows only 28
  // days and is refused.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month range is tested before lengths is indexed, so "2024-13-01" is refused rather than
  // read past the table.
  const bool real = month >= 1 && month <= 12 && day >= 1 && day <= (month == 2 && leap ? 29 : lengths[month - 1]);
  if (!real) return invalid("Daily date is not a real calendar date.");
  return {};
}

Status validate_daily_config(const DailyConfig& config) {
  if (!is_daily_layout(config.layout)) return invalid("Daily layout is invalid.");
  // An empty folder puts Daily notes directly in the Workspace root.
  if (config.folder.empty()) return {};
  HM_TRY(validate_relative_path(config.folder));
  if (has_hidden_component(std::string_view(config.folder)) || config.folder.find('\\') != std::string::npos)
    return invalid("The Daily folder must be a visible folder inside the Workspace.");
  return {};
}

Result<DailyConfig> load_daily_config(const std::filesystem::path& root) {
  auto settings = HM_TRY(read_workspace_settings(root));
  DailyConfig config;
  config.folder = settings.daily_folder.value_or(std::string(default_daily_folder));
  config.layout = settings.daily_layout.value_or(std::string(default_daily_layout));
  HM_TRY(validate_daily_config(config));
  return config;
}

std::string daily_note_relative_path(std::string_view date, const DailyConfig& config) {
  std::string out;
  if (!config.folder.empty()) out = config.folder + "/";
  // With folder "Daily", the year_month layout turns "2024-03-05" into
  // "Daily/2024/03/2024-03-05.md"; any other layout gives "Daily/2024-03-05.md".
  if (config.layout == daily_layout::year_month) {
    out.append(date.substr(0, 4)).append("/").append(date.substr(5, 2)).append("/");
  }
  out.append(date).append(".md");
  return out;
}

Result<std::filesystem::path> resolve_daily_note_path(const std::filesystem::path& root, std::string_view date) {
  HM_TRY(validate_daily_date(date));
  auto config = HM_TRY(load_daily_config(root));
  const std::filesystem::path path = join_relative_text(root, daily_note_relative_path(date, config));
  HM_TRY(ensure_inside_workspace(root, path));
  return path;
}

}  // namespace hm
