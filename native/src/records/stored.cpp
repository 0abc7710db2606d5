// The four stored files: read from bytes with positioned messages, written pretty.
#include "json/writer.hpp"
#include "records/reading.hpp"
#include "records/records.hpp"

namespace hm {

namespace {

using namespace records_detail;

// Each descriptor gives read_struct a record's type, its name for messages, its keys in order, a
// bit mask where bit i marks keys[i] as optional, a minimum element count, and field(), which
// reads the value of key i into the record.
struct SettingsDesc {
  using Type = WorkspaceSettingsFile;
  static constexpr std::string_view name = "struct WorkspaceSettingsFile";
  static constexpr std::array<std::string_view, 7> keys = {
      "format", "schemaVersion", "workspaceName", "theme", "createdAt", "dailyFolder", "dailyLayout"};
  // Bits 5 and 6 are dailyFolder and dailyLayout, the two keys read by read_optional_string below.
  static constexpr std::uint32_t optional = (1u << 5) | (1u << 6);
  // Five is the number of keys before the first optional one.
  static constexpr std::size_t min_elements = 5;
  template <class Src>
  static bool field(Src& s, Type& r, int i) {
    // Index i follows keys[i]; the default case reads the last key, so any index past it also
    // lands there, e.g. i = 6 reads dailyLayout.
    switch (i) {
      case 0: return s.read_string(r.format);
      case 1: return s.read_u32(r.schema_version);
      case 2: return s.read_string(r.workspace_name);
      case 3: return s.read_string(r.theme);
      case 4: return s.read_string(r.created_at);
      case 5: return s.read_optional_string(r.daily_folder);
      default: return s.read_optional_string(r.daily_layout);
    }
  }
};

struct BoardDesc {
  using Type = BoardFile;
  static constexpr std::string_view name = "struct BoardFile";
  static constexpr std::array<std::string_view, 4> keys = {"format", "schemaVersion", "updatedAt", "tasks"};
  static constexpr std::uint32_t optional = 0;
  static constexpr std::size_t min_elements = 4;
  template <class Src>
  static bool field(Src& s, Type& r, int i) {
    switch (i) {
      case 0: return s.read_string(r.format);
      case 1: return s.read_u32(r.schema_version);
      case 2: return s.read_string(r.updated_at);
      // The tasks array is read by read_task_list from records_detail.
      default: return read_task_list(s, r.tasks);
    }
  }
};

struct OutcomeDesc {
  using Type = MigrationOutcome;
  static constexpr std::string_view name = "struct MigrationOutcome";
  static constexpr std::array<std::string_view, 4> keys = {"sourceKey", "target", "action", "sha256"};
  static constexpr std::uint32_t optional = 0;
  static constexpr std::size_t min_elements = 4;
  template <class Src>
  static bool field(Src& s, Type& r, int i) {
    switch (i) {
      case 0: return s.read_string(r.source_key);
      case 1: return s.read_string(r.target);
      case 2: return s.read_string(r.action);
      default: return s.read_string(r.sha256);
    }
  }
};

struct MigrationDesc {
  using Type = MigrationFile;
  static constexpr std::string_view name = "struct MigrationFile";
  static constexpr std::array<std::string_view, 8> keys = {
      "format", "schemaVersion", "status", "source", "fingerprint", "startedAt", "completedAt", "outcomes"};
  // Bit 6 is completedAt, the only key here read with read_optional_string.
  static constexpr std::uint32_t optional = 1u << 6;
  // completedAt may be null but not left off: it is followed by the outcomes.
  static constexpr std::size_t min_elements = 8;
  template <class Src>
  static bool field(Src& s, Type& r, int i) {
    switch (i) {
      case 0: return s.read_string(r.format);
      case 1: return s.read_u32(r.schema_version);
      case 2: return s.read_string(r.status);
      case 3: return s.read_string(r.source);
      case 4: return s.read_string(r.fingerprint);
      case 5: return s.read_string(r.started_at);
      case 6: return s.read_optional_string(r.completed_at);
      default:
        // Each element is appended to outcomes first and then filled in place by
        // read_struct<OutcomeDesc>, so outcomes keep the file's order.
        return read_seq(s, [&] { return read_struct<OutcomeDesc>(s, r.outcomes.emplace_back()); });
    }
  }
};

struct AppConfigDesc {
  using Type = AppConfigFile;
  static constexpr std::string_view name = "struct AppConfigFile";
  static constexpr std::array<std::string_view, 3> keys = {"version", "lastWorkspacePath", "workspaceBookmark"};
  // Bit 2 is workspaceBookmark, the last key, which is why min_elements is two.
  static constexpr std::uint32_t optional = 1u << 2;
  static constexpr std::size_t min_elements = 2;
  template <class Src>
  static bool field(Src& s, Type& r, int i) {
    switch (i) {
      case 0: return s.read_u32(r.version);
      case 1: return s.read_string(r.last_workspace_path);
      default: return s.read_optional_string(r.workspace_bookmark);
    }
  }
};

struct LegacyAppConfigDesc {
  using Type = LegacyAppConfigFile;
  static constexpr std::string_view name = "struct LegacyAppConfigFile";
  static constexpr std::array<std::string_view, 3> keys = {"format", "schemaVersion", "workspacePath"};
  static constexpr std::uint32_t optional = 0;
  static constexpr std::size_t min_elements = 3;
  template <class Src>
  static bool field(Src& s, Type& r, int i) {
    switch (i) {
      case 0: return s.read_string(r.format);
      case 1: return s.read_u32(r.schema_version);
      default: return s.read_string(r.workspace_path);
    }
  }
};

// A record is read only when its whole value parses and nothing but the end follows it; any
// failure becomes invalid_data carrying the reader's error text.
template <class Desc>
Result<typename Desc::Type> read_stored(std::string_view bytes) {
  json::Reader r(bytes);
  typename Desc::Type rec;
  // Checking r.end() after the struct rejects bytes with a second value or other trailing content.
  if (!read_struct<Desc>(r, rec) || !r.end()) return fail(ErrorKind::invalid_data, r.error_text());
  return rec;
}

// Every written file ends with a single newline after the closing brace.
std::string finish(std::string text) {
  text += '\n';
  return text;
}

}  // namespace

// Each reader below is read_stored with its descriptor, taking the whole file's bytes.
Result<WorkspaceSettingsFile> read_workspace_settings_file(std::string_view bytes) {
  return read_stored<SettingsDesc>(bytes);
}
Result<BoardFile> read_board_file(std::string_view bytes) { return read_stored<BoardDesc>(bytes); }
Result<MigrationFile> read_migration_file(std::string_view bytes) { return read_stored<MigrationDesc>(bytes); }
Result<AppConfigFile> read_app_config_file(std::string_view bytes) { return read_stored<AppConfigDesc>(bytes); }
Result<LegacyAppConfigFile> read_legacy_app_config_file(std::string_view bytes) {
  return read_stored<LegacyAppConfigDesc>(bytes);
}

std::string write_workspace_settings_file(const WorkspaceSettingsFile& r) {
  std::string out;
  json::Writer w(out, json::Writer::Style::pretty);
  w.begin_object();
  w.member("format", r.format);
  w.member("schemaVersion", r.schema_version);
  w.member("workspaceName", r.workspace_name);
  w.member("theme", r.theme);
  w.member("createdAt", r.created_at);
  // An absent optional leaves its key out, so it reads back as absent through the descriptor's
  // optional bits.
  if (r.daily_folder) w.member("dailyFolder", *r.daily_folder);
  if (r.daily_layout) w.member("dailyLayout", *r.daily_layout);
  w.end_object();
  return finish(std::move(out));
}

std::string write_board_file(const BoardFile& r) {
  std::string out;
  // Capacity is only a guess to spare regrowth: 256 bytes plus 320 a task, e.g. 100 tasks reserve
  // 32,256 bytes.
  out.reserve(256 + r.tasks.size() * 320);
  json::Writer w(out, json::Writer::Style::pretty);
  w.begin_object();
  w.member("format", r.format);
  w.member("schemaVersion", r.schema_version);
  w.member("updatedAt", r.updated_at);
  w.key("tasks");
  w.begin_array();
  // Tasks are written in vector order by write_record, one object each.
  for (const Task& t : r.tasks) write_record(w, t);
  w.end_array();
  w.end_object();
  return finish(std::move(out));
}

std::string write_migration_file(const MigrationFile& r) {
  std::string out;
  json::Writer w(out, json::Writer::Style::pretty);
  w.begin_object();
  w.member("format", r.format);
  w.member("schemaVersion", r.schema_version);
  w.member("status", r.status);
  w.member("source", r.source);
  w.member("fingerprint", r.fingerprint);
  w.member("startedAt", r.started_at);
  // Passed as the optional itself, so the key is written even when empty, as the reader requires
  // completedAt to be present.
  w.member("completedAt", r.completed_at);
  w.key("outcomes");
  w.begin_array();
  // Each outcome is written with the four keys in OutcomeDesc's order.
  for (const MigrationOutcome& o : r.outcomes) {
    w.begin_object();
    w.member("sourceKey", o.source_key);
    w.member("target", o.target);
    w.member("action", o.action);
    w.member("sha256", o.sha256);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return finish(std::move(out));
}

std::string write_app_config_file(const AppConfigFile& r) {
  std::string out;
  json::Writer w(out, json::Writer::Style::pretty);
  w.begin_object();
  w.member("version", r.version);
  w.member("lastWorkspacePath", r.last_workspace_path);
  w.end_object();
  return finish(std::move(out));
}

}  // namespace hm
