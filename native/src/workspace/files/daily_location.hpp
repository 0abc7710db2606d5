#pragma once
// Daily dates and where a date's Daily note lives.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "records/records.hpp"

namespace hm {

inline constexpr std::string_view default_daily_folder = "Daily";
inline constexpr std::string_view default_daily_layout = "year-month";

// "YYYY-MM-DD" with ASCII digits naming a real Gregorian day (years 0000-9999).
Status validate_daily_date(std::string_view date);
Status validate_daily_config(const DailyConfig& config);
// The location stored in settings.json (defaults for absent keys), checked. Reads the file.
Result<DailyConfig> load_daily_config(const std::filesystem::path& root);
// folder[/YYYY/MM]/YYYY-MM-DD.md for a valid date and location.
std::string daily_note_relative_path(std::string_view date, const DailyConfig& config);
// The absolute path of the date's Daily note, checked to lie inside the root. Reads files.
Result<std::filesystem::path> resolve_daily_note_path(const std::filesystem::path& root, std::string_view date);

}  // namespace hm
