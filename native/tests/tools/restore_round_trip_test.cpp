// Backups round trip through the driver as the page makes and restores them: for each Daily
// location, a backup is taken, the location changes, and the backup is merged into one
// Workspace and replaces another, both holding notes of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "json/writer.hpp"
#include "support/driver.hpp"

namespace hm::test {
namespace {

namespace fs = std::filesystem;

struct Location {
  const char* name;
  const char* folder;
  const char* layout;
  std::string path(const std::string& date) const {
    const std::string file = date + ".md";
    const std::string in_folder = std::string(layout) == "flat" ? file : date.substr(0, 4) + "/" + date.substr(5, 2) + "/" + file;
    return std::string(folder) + "/" + in_folder;
  }
};

const Location kLocations[] = {
    {"default", "Daily", "year-month"},
    {"Journal flat", "Journal", "flat"},
    {"Journal by year and month", "Journal", "year-month"},
};

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> recovered_texts(const fs::path& root) {
  std::vector<std::string> texts;
  const fs::path folder = root / ".harrowmere/recovery";
  if (!fs::exists(folder)) return texts;
  for (const auto& entry : fs::directory_iterator(folder)) texts.push_back(read_text(entry.path()));
  return texts;
}

// The path with " (imported)" before its extension.
std::string imported_copy(const std::string& path) {
  const auto dot = path.rfind('.');
  return path.substr(0, dot) + " (imported)" + path.substr(dot);
}

class RoundTrip {
 public:
  explicit RoundTrip(Driver& d) : d_(d) {}

  json::Value ok(std::string_view cmd, const std::string& args) {
    const Reply r = d_.call(cmd, args);
    EXPECT_TRUE(r.is_ok) << cmd << ": " << r.err;
    return r.json();
  }

  fs::path open(const fs::path& folder, const Location& at) {
    ok("activate_workspace", R"({"path":)" + quoted(folder.string()) + R"(,"allowNonEmpty":true})");
    set_location(at);
    return fs::canonical(folder);
  }

  void set_location(const Location& at) {
    ok("save_daily_settings", R"({"folder":)" + quoted(at.folder) + R"(,"layout":)" + quoted(at.layout) + "}");
  }

  // What "Download backup" gathers: the snapshot's data and every listed note that is not a
  // Daily note of the location in force.
  void take_backup(const Location& at) {
    const json::Value snapshot = ok("load_workspace_snapshot", "{}");
    data_ = *snapshot.find("data");
    daily_.clear();
    const json::Value daily = *data_.find("dailyNotes");
    for (const auto& [date, text] : daily.as_object()) daily_[date] = text.as_string();
    files_.clear();
    const json::Value listed = ok("list_workspace_files", "{}");
    for (const json::Value& file : listed.as_array()) {
      const std::string path = file.find("relativePath")->as_string();
      bool is_daily = false;
      for (const auto& [date, text] : daily_) is_daily = is_daily || at.path(date) == path;
      if (is_daily) continue;
      files_[path] = ok("read_workspace_file", R"({"relativePath":)" + quoted(path) + "}").find("content")->as_string();
    }
  }

  std::string files_json() const {
    json::Object files;
    for (const auto& [path, text] : files_) files.emplace_back(path, json::Value(text));
    return json::to_compact(json::Value(std::move(files)));
  }

  // "Merge backup", and "Use backup versions" when it finds conflicts.
  void merge() {
    const std::string data = json::to_compact(data_);
    ok("preview_browser_migration", R"({"data":)" + data + "}");
    ok("preview_workspace_file_import", R"({"files":)" + files_json() + "}");
    ok("migrate_browser_workspace", R"({"data":)" + data + R"(,"choice":"imported"})");
    ok("import_workspace_file_bundle", R"({"files":)" + files_json() + R"(,"choice":"imported","replace":false})");
  }

  // "Replace from backup".
  void replace() {
    ok("preview_workspace_file_import", R"({"files":)" + files_json() + "}");
    ok("replace_workspace_snapshot", R"({"data":)" + json::to_compact(data_) + R"(,"replace":true})");
    ok("import_workspace_file_bundle", R"({"files":)" + files_json() + R"(,"choice":"imported","replace":true})");
  }

  // Every note and Daily note of the backup is back: a note at its path, or beside it when the
  // backup's Daily section put that day's note there.
  void expect_backup_back(const fs::path& root, const Location& now) {
    for (const auto& [date, text] : daily_) {
      SCOPED_TRACE(date);
      EXPECT_EQ(ok("read_daily_note", R"({"date":)" + quoted(date) + "}").find("content")->as_string(), text);
    }
    for (const auto& [path, text] : files_) {
      SCOPED_TRACE(path);
      bool daily_section_holds_it = false;
      for (const auto& [date, daily_text] : daily_)
        daily_section_holds_it = daily_section_holds_it || (now.path(date) == path && daily_text != text);
      EXPECT_EQ(read_text(root / (daily_section_holds_it ? imported_copy(path) : path)), text);
    }
  }

 private:
  Driver& d_;
  json::Value data_;
  std::map<std::string, std::string> daily_;
  std::map<std::string, std::string> files_;
};

// What a Workspace held, and the check that each of it is still there or in recovery.
using Held = std::map<std::string, std::string>;

Held hold_other_notes(const fs::path& folder, const Location& at) {
  const Held held = {{"Other/x.md", "the target's own note"},
                     {"Notes/a.md", "the target's version of a"},
                     {at.path("2024-05-05"), "the target's own day"}};
  for (const auto& [path, text] : held) write_text(folder / path, text);
  write_text(folder / ".harrowmere/ink/Other/x.md.ink.json", R"({"strokes":[]})");
  return held;
}

void expect_kept(const fs::path& root, const Held& held) {
  const std::vector<std::string> recovered = recovered_texts(root);
  for (const auto& [path, text] : held) {
    SCOPED_TRACE(path);
    const bool in_place = fs::exists(root / path) && read_text(root / path) == text;
    const bool in_recovery = std::find(recovered.begin(), recovered.end(), text) != recovered.end();
    EXPECT_TRUE(in_place || in_recovery);
  }
}

TEST(RestoreRoundTrip, EveryBackupRestoresAfterTheDailyLocationChanged) {
  for (std::size_t i = 0; i < std::size(kLocations); ++i) {
    const Location& then = kLocations[i];
    const Location& now = kLocations[(i + 1) % std::size(kLocations)];
    SCOPED_TRACE(std::string("backup under ") + then.name + ", restored under " + now.name);
    Driver d;
    RoundTrip trip(d);
    const fs::path scratch = d.folders().scratch();

    // The source: its Daily notes, notes left at every other location's paths (one of them
    // on a day its Daily section also has), and ordinary notes.
    const fs::path source_folder = scratch / "source";
    write_text(source_folder / then.path("2024-03-01"), "day one");
    write_text(source_folder / then.path("2024-03-02"), "day two");
    for (const Location& other : kLocations) {
      if (&other == &then) continue;
      write_text(source_folder / other.path("2024-03-01"), std::string("left under ") + other.name);
      write_text(source_folder / other.path(other.layout == std::string("flat") ? "2024-04-10" : "2024-04-20"),
                 std::string("only under ") + other.name);
    }
    write_text(source_folder / "Notes/a.md", "the backup's a");
    write_text(source_folder / "Notes/deep/b.md", "the backup's b");
    trip.open(source_folder, then);
    trip.take_backup(then);
    trip.set_location(now);

    // A merge keeps the target's own note; a replace takes it, and its drawing goes with it.
    struct Restore {
      const char* folder;
      void (RoundTrip::*run)();
      bool keeps_own_note;
    };
    const Restore ways[] = {{"merged", &RoundTrip::merge, true}, {"replaced", &RoundTrip::replace, false}};
    for (const Restore& how : ways) {
      SCOPED_TRACE(how.folder);
      const fs::path folder = scratch / how.folder;
      const Held held = hold_other_notes(folder, now);
      const fs::path restored = trip.open(folder, now);
      (trip.*how.run)();
      trip.expect_backup_back(restored, now);
      expect_kept(restored, held);
      if (how.keeps_own_note) {
        EXPECT_EQ(read_text(restored / "Other/x.md"), "the target's own note");
      } else {
        EXPECT_FALSE(fs::exists(restored / "Other/x.md"));
        EXPECT_FALSE(fs::exists(restored / ".harrowmere/ink/Other/x.md.ink.json"));
      }
    }
  }
}

}  // namespace
}  // namespace hm::test
