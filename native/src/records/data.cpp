// WorkspaceData, Task and MigrationChoice as command arguments, and their compact form.
#include "json/writer.hpp"
#include "records/reading.hpp"
#include "records/records.hpp"

namespace hm {

namespace {

using namespace records_detail;

// One required key, so the object form must contain "theme" and the array form is exactly
// ["dark"]-shaped.
struct UiSettingsDesc {
  using Type = UiSettings;
  static constexpr std::string_view name = "struct UiSettings";
  static constexpr std::array<std::string_view, 1> keys = {"theme"};
  static constexpr std::uint32_t optional = 0;
  static constexpr std::size_t min_elements = 1;
  template <class Src>
  static bool field(Src& s, Type& r, int) {
    return s.read_string(r.theme);
  }
};

// The key order must match field(): index 0 (first key or first element) is name, and any other
// index is storageMode.
struct WorkspaceUiDesc {
  using Type = WorkspaceUi;
  static constexpr std::string_view name = "struct WorkspaceUi";
  static constexpr std::array<std::string_view, 2> keys = {"name", "storageMode"};
  static constexpr std::uint32_t optional = 0;
  static constexpr std::size_t min_elements = 2;
  template <class Src>
  static bool field(Src& s, Type& r, int i) {
    return i == 0 ? s.read_string(r.name) : s.read_string(r.storage_mode);
  }
};

// Index 2 arrives as default: sourceKeys must be an array whose elements are all strings.
struct MigrationMetadataDesc {
  using Type = BrowserMigrationMetadata;
  static constexpr std::string_view name = "struct BrowserMigrationMetadata";
  static constexpr std::array<std::string_view, 3> keys = {"status", "copiedAt", "sourceKeys"};
  static constexpr std::uint32_t optional = 0;
  static constexpr std::size_t min_elements = 3;
  template <class Src>
  static bool field(Src& s, Type& r, int i) {
    switch (i) {
      case 0: return s.read_string(r.status);
      case 1: return s.read_string(r.copied_at);
      default: return read_string_list(s, r.source_keys);
    }
  }
};

// All seven keys are required, and the array form needs all seven values in key order. The indices
// in field() follow this key order.
struct WorkspaceDataDesc {
  using Type = WorkspaceData;
  static constexpr std::string_view name = "struct WorkspaceData";
  static constexpr std::array<std::string_view, 7> keys = {
      "schemaVersion", "dailyNotes", "tasks", "settings", "workspace", "migration", "updatedAt"};
  static constexpr std::uint32_t optional = 0;
  static constexpr std::size_t min_elements = 7;
  template <class Src>
  static bool field(Src& s, Type& r, int i) {
    switch (i) {
      // schemaVersion must be an unsigned integer that fits 32 bits; see read_u32 for the failure
      // texts.
      case 0: return s.read_u32(r.schema_version);
      // dailyNotes must be an object whose values are strings; if a key repeats, the last value is
      // kept.
      case 1: return read_string_map(s, r.daily_notes);
      case 2: return read_task_list(s, r.tasks);
      case 3: return read_struct<UiSettingsDesc>(s, r.settings);
      case 4: return read_struct<WorkspaceUiDesc>(s, r.workspace);
      case 5: return read_struct<MigrationMetadataDesc>(s, r.migration);
      default: return s.read_string(r.updated_at);
    }
  }
};

// Default-constructs T, runs read over a ValueSource on v, and on failure returns invalid_input
// with the first failure message. Nothing partly read escapes.
template <class T, class F>
Result<T> from_value(const json::Value& v, F&& read) {
  ValueSource s(v);
  T out;
  if (!read(s, out)) return fail(ErrorKind::invalid_input, s.message());
  return out;
}

}  // namespace

Result<WorkspaceData> workspace_data_from_value(const json::Value& v) {
  return from_value<WorkspaceData>(v, [](ValueSource& s, WorkspaceData& r) { return read_struct<WorkspaceDataDesc>(s, r); });
}

Result<Task> task_from_value(const json::Value& v) {
  return from_value<Task>(v, [](ValueSource& s, Task& r) { return read_struct<TaskDesc>(s, r); });
}

// The top level must be an array; each element is read as a Task in object or array form.
Result<std::vector<Task>> task_list_from_value(const json::Value& v) {
  return from_value<std::vector<Task>>(v, [](ValueSource& s, std::vector<Task>& r) { return read_task_list(s, r); });
}

// Accepts either the bare name, such as "both", or a map with one key whose value is null, such as
// {"both": null}.
Result<MigrationChoice> migration_choice_from_value(const json::Value& v) {
  auto variant = [](std::string_view name) -> Result<MigrationChoice> {
    if (name == "current") return MigrationChoice::current;
    if (name == "imported") return MigrationChoice::imported;
    if (name == "both") return MigrationChoice::both;
    return fail(ErrorKind::invalid_input,
                "unknown variant `" + std::string(name) + "`, expected one of `current`, `imported`, `both`");
  };
  if (v.is_string()) return variant(v.as_string());
  if (v.is_object()) {
    const json::Object& o = v.as_object();
    // Maps with zero keys or with two or more keys are rejected before any name is looked at.
    if (o.size() != 1) return fail(ErrorKind::invalid_input, "invalid value: map, expected map with a single key");
    // The name is checked before the value, so {"other": 1} reports the unknown variant rather
    // than the non-null value.
    const MigrationChoice choice = HM_TRY(variant(o.front().first));
    // The single member's value must be null; {"both": 1} fails with the invalid-type text
    // expecting "unit variant".
    if (!o.front().second.is_null())
      return fail(ErrorKind::invalid_input, ValueSource::invalid_type(o.front().second, "unit variant"));
    return choice;
  }
  return fail(ErrorKind::invalid_input, ValueSource::invalid_type(v, "string or map"));
}

std::string_view to_string(MigrationChoice c) {
  switch (c) {
    case MigrationChoice::current: return "current";
    case MigrationChoice::imported: return "imported";
    case MigrationChoice::both: return "both";
  }
  // Reached only for a value outside the three enumerators, which then prints as "current".
  return "current";
}

// Members are written in TaskDesc key order, so the text reads back through task_from_value in
// either form.
void write_record(json::Writer& w, const Task& t) {
  w.begin_object();
  w.member("id", t.id);
  w.member("title", t.title);
  w.member("note", t.note);
  w.member("ownerName", t.owner_name);
  w.member("ownerEmail", t.owner_email);
  w.member("status", t.status);
  w.member("column", t.column);
  w.member("sortOrder", t.sort_order);
  w.member("createdAt", t.created_at);
  w.member("updatedAt", t.updated_at);
  w.end_object();
}

void write_record(json::Writer& w, const WorkspaceData& d) {
  w.begin_object();
  w.member("schemaVersion", d.schema_version);
  w.key("dailyNotes");
  w.begin_object();
  // std::map iterates in key order, so the same notes always produce the same text.
  for (const auto& [date, text] : d.daily_notes) w.member(date, text);
  w.end_object();
  w.key("tasks");
  w.begin_array();
  for (const Task& t : d.tasks) write_record(w, t);
  w.end_array();
  w.key("settings");
  w.begin_object();
  w.member("theme", d.settings.theme);
  w.end_object();
  w.key("workspace");
  w.begin_object();
  w.member("name", d.workspace.name);
  w.member("storageMode", d.workspace.storage_mode);
  w.end_object();
  w.key("migration");
  w.begin_object();
  w.member("status", d.migration.status);
  w.member("copiedAt", d.migration.copied_at);
  w.key("sourceKeys");
  w.begin_array();
  // sourceKeys is written as an array of strings, keeping the order of the vector.
  for (const auto& k : d.migration.source_keys) w.string(k);
  w.end_array();
  w.end_object();
  w.member("updatedAt", d.updated_at);
  w.end_object();
}

// Writes into a fresh string with the writer's default settings, the same construction that
// compact() in reply.cpp uses.
std::string to_json(const WorkspaceData& r) {
  std::string out;
  json::Writer w(out);
  write_record(w, r);
  return out;
}

std::string to_json(const Task& r) {
  std::string out;
  json::Writer w(out);
  write_record(w, r);
  return out;
}

// An empty list produces "[]".
std::string to_json(const std::vector<Task>& r) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  for (const Task& t : r) write_record(w, t);
  w.end_array();
  return out;
}

Task clone_task(const Task& t) { return t; }

// Numbers are compared with ==, so a NaN never matches and 0 matches -0. Texts are compared byte
// for byte, and the chain stops at the first difference.
bool task_equals(const Task& a, const Task& b) {
  return a.sort_order == b.sort_order && a.created_at == b.created_at && a.updated_at == b.updated_at &&
         a.id == b.id && a.title == b.title && a.note == b.note && a.owner_name == b.owner_name &&
         a.owner_email == b.owner_email && a.status == b.status && a.column == b.column;
}

}  // namespace hm
