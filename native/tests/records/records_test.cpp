/*
 * Tests how the workspace records are read from stored file text, written back to it, read from
 * already-parsed JSON values and written as compact replies. Stored-file readers report a reason
 * followed by "at line L column C". Argument readers report the same kinds of reasons with no
 * position. The helpers error_of and reason_of turn each Result into the string "read" on success
 * or into its error text, so success and failure cases can share one expected-string column.
 * Several tests write a record and then read the text back, so writer and reader are checked
 * against each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "records/records.hpp"
#include "support/fixtures.hpp"

using namespace hm;

namespace {

// Success becomes "read" so a passing case can sit in the same table as failures. On failure it
// also checks that the error kind is invalid_data, so a failure of any other kind fails the test
// even when the text matches.
template <class R>
std::string error_of(const Result<R>& r) {
  if (r) return "read";
  EXPECT_EQ(r.error().kind, ErrorKind::invalid_data);
  return r.error().text;
}

template <class R>
std::string reason_of(const Result<R>& r) {
  return r ? "read" : r.error().text;
}

// A parse failure is reported with the offending text, and then an empty default Value is returned
// so the test keeps running. The reader under test then sees that empty value.
json::Value value(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text << ": " << v.error().text;
  return v ? *v : json::Value();
}

// The title holds quotes and the note holds a newline, so the golden bytes show string escaping.
// The .5 in updated_at checks that a fractional part survives writing.
Task sample_task() {
  return Task{"t1", "Write \"report\"", "line 1\nline 2", "Ann", "ann@example.org", "todo", "col_todo",
              3.0, 1700000000000.0, 1700000000123.5};
}

const std::string settings_lines = test::settings_json({.name = "Notes", .created_at = "1700000000"});

}  // namespace

// ---- stored files: reading ----------------------------------------------------------------

TEST(StoredRead, SettingsWithAndWithoutTheDailyFields) {
  // Neither daily key is present here, so both optional fields must come back empty.
  auto s = read_workspace_settings_file(settings_lines);
  ASSERT_TRUE(s) << s.error().text;
  EXPECT_EQ(s->format, "vexo-daily-workspace");
  EXPECT_EQ(s->schema_version, 1u);
  EXPECT_EQ(s->workspace_name, "Notes");
  EXPECT_EQ(s->theme, "dark");
  EXPECT_EQ(s->created_at, "1700000000");
  EXPECT_FALSE(s->daily_folder);
  EXPECT_FALSE(s->daily_layout);

  // An empty dailyFolder is kept as a present empty string. A null dailyLayout reads the same as a
  // missing one.
  auto d = read_workspace_settings_file(
      R"({"format":"f","schemaVersion":1,"workspaceName":"n","theme":"light","createdAt":"1","dailyFolder":"","dailyLayout":null})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->daily_folder, std::optional<std::string>(""));
  EXPECT_FALSE(d->daily_layout);
}

TEST(StoredRead, FailuresCarryTheReaderMessageAndPosition) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Holds the three leading required fields and is 52 characters long, so each column below counts
  // on from it. For example, in "theme":null, null takes columns 61 to 64, and the type error is
  // placed at 64, its last character.
  const std::string head = R"({"format":"f","schemaVersion":1,"workspaceName":"n",)";
  const std::vector<Case> cases = {
      // A missing key is reported just after the closing brace.
      {"{\n  \"format\": \"f\",\n  \"schemaVersion\": 1,\n  \"workspaceName\": \"n\",\n  \"createdAt\": \"1\"\n}",
       "missing field `theme` at line 6 column 1"},
      {"{}", "missing field `format` at line 1 column 2"},
      // A key differing only in letter case is an unknown key.
      {head + R"("Theme":"dark","createdAt":"1"})", "missing field `theme` at line 1 column 83"},
      // A repeated key is reported just after its second occurrence, even when the first was null.
      {"{\n  \"dailyLayout\": null,\n  \"dailyLayout\": \"flat\",\n}", "duplicate field `dailyLayout` at line 3 column 15"},
      {head + R"("theme":"dark","theme":"dark"})", "duplicate field `theme` at line 1 column 74"},
      // Field types.
      {head + R"("theme":null,"createdAt":"1"})", "invalid type: null, expected a string at line 1 column 64"},
      {head + R"("theme":7,"createdAt":"1"})", "invalid type: integer `7`, expected a string at line 1 column 61"},
      {head + R"("theme":["dark"],"createdAt":"1"})", "invalid type: sequence, expected a string at line 1 column 60"},
      {head + R"("theme":"dark","createdAt":"1","dailyFolder":false})",
       "invalid type: boolean `false`, expected a string at line 1 column 102"},
      {R"({"format":"f","schemaVersion":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 33"},
      {R"({"format":"f","schemaVersion":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 40"},
      {R"({"format":"f","schemaVersion":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 32"},
      {R"({"format":"f","schemaVersion":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 33"},
      {"5", "invalid type: integer `5`, expected struct WorkspaceSettingsFile at line 1 column 1"},
      {"\"x\"", "invalid type: string \"x\", expected struct WorkspaceSettingsFile at line 1 column 3"},
      {"null", "invalid type: null, expected struct WorkspaceSettingsFile at line 1 column 4"},
      // Syntax.
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      {std::string(settings_lines) + "\n\n  x\n", "trailing characters at line 10 column 3"},
      {head + R"("theme":"dark","createdAt":"1",})", "trailing comma at line 1 column 84"},
      {R"({"format" "f"})", "expected `:` at line 1 column 11"},
      // The first failure in reading order wins: a type failure early beats a syntax failure later.
      {R"({"format":1,"schemaVersion":?})", "invalid type: integer `1`, expected a string at line 1 column 11"},
      {R"({"extra":?,"format":1})", "expected value at line 1 column 10"},
  };
  // The input is printed on mismatch, so a failing row can be found without an index.
  for (const auto& c : cases) EXPECT_EQ(error_of(read_workspace_settings_file(c.text)), c.error) << c.text;
}

TEST(StoredRead, UnknownKeysAreSkippedButMustBeWellFormed) {
  // A complete valid record ending in a comma, 83 characters long, so "x": ends at column 87 and
  // the skipped value starts at 88. In [1 2] the stray 2 is at 91, and in "\q" the q is at 90.
  const std::string head = R"({"format":"f","schemaVersion":1,"workspaceName":"n","theme":"dark","createdAt":"1",)";
  EXPECT_EQ(error_of(read_workspace_settings_file(head + R"("x":{"a":[1,{"b":"\u00e9"}],"c":null}})")), "read");
  EXPECT_EQ(error_of(read_workspace_settings_file(head + R"("x":[1 2]})")), "expected `,` or `]` at line 1 column 91");
  EXPECT_EQ(error_of(read_workspace_settings_file(head + R"("x":"\q"})")), "invalid escape at line 1 column 90");
  // Nesting counts from the file's top level, also inside skipped values.
  std::string deep127 = std::string(127, '[') + std::string(127, ']');
  // The outer object is one level, so 127 arrays make 128 levels and still read. The 128th bracket
  // sits at column 87 + 128 = 215 and is the first one refused.
  std::string deep128 = std::string(128, '[') + std::string(128, ']');
  // A record with 127 nested empty arrays under an unknown key must still read.
  EXPECT_EQ(error_of(read_workspace_settings_file(head + "\"x\":" + deep127 + "}")), "read");
  EXPECT_EQ(error_of(read_workspace_settings_file(head + "\"x\":" + deep128 + "}")),
            "recursion limit exceeded at line 1 column 215");
  // Half a million unclosed brackets fail at the same column 215. The reader stops at the limit
  // instead of reaching the end of the input.
  EXPECT_EQ(error_of(read_workspace_settings_file(head + "\"x\":" + std::string(500'000, '['))),
            "recursion limit exceeded at line 1 column 215");
}

// A record may also be a JSON array of its fields in declared order. The trailing optional fields
// may be left off, so 5, 6 or 7 elements read. Too few elements names the full count of 7. An
// extra element or a trailing comma is reported as a syntax failure at the bracket.
TEST(StoredRead, ArrayForms) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"(["f",1,"n","dark","1"])", "read"},
      {R"(["f",1,"n","dark","1","Daily"])", "read"},
      {R"(["f",1,"n","dark","1","Daily","flat"])", "read"},
      {R"(["f",1,"n","dark"])", "invalid length 4, expected struct WorkspaceSettingsFile with 7 elements at line 1 column 18"},
      {R"(["f",1,"n","dark","1","Daily","flat","x"])", "trailing characters at line 1 column 38"},
      {R"(["f",1,"n","dark","1","Daily","flat",])", "trailing comma at line 1 column 38"},
      {R"(["f",1,"n",true,"1"])", "invalid type: boolean `true`, expected a string at line 1 column 15"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(read_workspace_settings_file(c.text)), c.error) << c.text;

  // With six elements the folder is present and the layout is absent. This shows that elements map
  // by position.
  auto s = read_workspace_settings_file(R"(["f",1,"n","dark","1","Daily"])");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->daily_folder, std::optional<std::string>("Daily"));
  EXPECT_FALSE(s->daily_layout);

  // completedAt may be null in the array form but not left off.
  EXPECT_EQ(error_of(read_migration_file(R"(["f",1,"pending","s","","1",null,[]])")), "read");
  // Seven elements are one short, because completedAt only counts as optional when written as null
  // in the array form.
  EXPECT_EQ(error_of(read_migration_file(R"(["f",1,"pending","s","","1",null])")),
            "invalid length 7, expected struct MigrationFile with 8 elements at line 1 column 33");
  // Nested records take the array form too.
  auto b = read_board_file(R"(["f",1,"2",[["a","t","n","","","done","col_done",1,2,3.5]]])");
  ASSERT_TRUE(b) << b.error().text;
  ASSERT_EQ(b->tasks.size(), 1u);
  EXPECT_EQ(b->tasks[0].column, "col_done");
  EXPECT_EQ(b->tasks[0].updated_at, 3.5);
  // Only one of ten task fields is given, and the error points at the closing bracket of the inner
  // array.
  EXPECT_EQ(error_of(read_board_file(R"(["f",1,"2",[["a"]]])")),
            "invalid length 1, expected struct Task with 10 elements at line 1 column 17");
}

TEST(StoredRead, BoardTasksAndNumbers) {
  // Integer, negative and exponent forms all read into the f64 task numbers. The unknown color key
  // is skipped.
  auto b = read_board_file(R"({"format":"vexo-daily-board","schemaVersion":1,"updatedAt":"9","tasks":[
    {"id":"a","title":"t","note":"","ownerName":"","ownerEmail":"","status":"todo","column":"col_todo",
     "sortOrder":3,"createdAt":-2,"updatedAt":1e3,"color":"red"}]})");
  ASSERT_TRUE(b) << b.error().text;
  EXPECT_EQ(b->tasks[0].sort_order, 3.0);
  EXPECT_EQ(b->tasks[0].created_at, -2.0);
  EXPECT_EQ(b->tasks[0].updated_at, 1000.0);

  // For the sequence type error, the expected column 56 is the colon before tasks' value, not its
  // opening brace.
  EXPECT_EQ(error_of(read_board_file(R"({"format":"f","schemaVersion":1,"updatedAt":"9","tasks":{}})")),
            "invalid type: map, expected a sequence at line 1 column 56");
  EXPECT_EQ(error_of(read_board_file(R"({"format":"f","schemaVersion":1,"updatedAt":"9","tasks":[5]})")),
            "invalid type: integer `5`, expected struct Task at line 1 column 58");
  // A string is refused for an f64 field even when it holds digits.
  EXPECT_EQ(error_of(read_board_file(R"({"format":"f","schemaVersion":1,"updatedAt":"9","tasks":[{"id":"a","sortOrder":"1"}]})")),
            "invalid type: string \"1\", expected f64 at line 1 column 82");
  // A task's missing field is placed after the task's own closing brace.
  EXPECT_EQ(error_of(read_board_file(R"({"format":"f","schemaVersion":1,"updatedAt":"9","tasks":[{"id":"a"}, 1]})")),
            "missing field `title` at line 1 column 67");
}

TEST(StoredRead, MigrationAndAppConfigFiles) {
  auto m = read_migration_file(R"({"format":"vexo-daily-migration","schemaVersion":1,"status":"complete","source":"indexeddb",
    "fingerprint":"ab","startedAt":"1","outcomes":[{"sourceKey":"k","target":"Daily/x.md","action":"imported","sha256":"00"}]})");
  ASSERT_TRUE(m) << m.error().text;
  // In object form, leaving completedAt off reads as no completion time.
  EXPECT_FALSE(m->completed_at);
  ASSERT_EQ(m->outcomes.size(), 1u);
  EXPECT_EQ(m->outcomes[0].target, "Daily/x.md");
  EXPECT_EQ(error_of(read_migration_file(R"({"format":"f","schemaVersion":1,"status":"s","source":"s","fingerprint":"",
    "startedAt":"1","completedAt":null,"outcomes":[{"sourceKey":"k","target":"t","action":"a"}]})")),
            "missing field `sha256` at line 2 column 94");

  auto a = read_app_config_file(R"({"version":1,"lastWorkspacePath":"/home/u/Notes","workspaceBookmark":"AAEC"})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->last_workspace_path, "/home/u/Notes");
  // A two-element array reads, so the bookmark is an optional trailing field.
  EXPECT_EQ(error_of(read_app_config_file(R"([1,"/x"])")), "read");
  // The older app-config shape is refused by the current reader because version is missing.
  EXPECT_EQ(error_of(read_app_config_file(R"({"format":"vexo-daily-app-config","schemaVersion":1,"workspacePath":"/x"})")),
            "missing field `version` at line 1 column 73");

  // The legacy reader takes schemaVersion 3 without complaint, so the value is not checked against
  // one number.
  auto l = read_legacy_app_config_file(R"({"format":"vexo-daily-app-config","schemaVersion":3,"workspacePath":"/x"})");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->schema_version, 3u);
  EXPECT_EQ(l->workspace_path, "/x");
  EXPECT_EQ(error_of(read_legacy_app_config_file(R"({"version":1,"lastWorkspacePath":"/x"})")),
            "missing field `format` at line 1 column 38");
}

// ---- stored files: writing ----------------------------------------------------------------

TEST(StoredWrite, SettingsLeaveUnsetDailyFieldsOut) {
  WorkspaceSettingsFile s{"vexo-daily-workspace", 1, "Notes", "dark", "1700000000", std::nullopt, std::nullopt};
  // With both daily fields absent, the written text equals the fixture text exactly, so absent
  // fields produce no keys.
  EXPECT_EQ(write_workspace_settings_file(s), settings_lines);
  // An empty folder is present, not absent, so it must be written.
  s.daily_folder = "";
  s.daily_layout = "flat";
  EXPECT_EQ(write_workspace_settings_file(s),
            test::settings_json({.name = "Notes", .created_at = "1700000000", .daily_folder = "", .daily_layout = "flat"}));
}

// Shows the exact stored layout: two-space indentation, keys in declared order, one key per line,
// numbers always with a fractional part (3.0), and a final newline.
TEST(StoredWrite, BoardFileGoldenBytes) {
  BoardFile b{"vexo-daily-board", 1, "1700000001", {sample_task()}};
  EXPECT_EQ(write_board_file(b),
            "{\n"
            "  \"format\": \"vexo-daily-board\",\n"
            "  \"schemaVersion\": 1,\n"
            "  \"updatedAt\": \"1700000001\",\n"
            "  \"tasks\": [\n"
            "    {\n"
            "      \"id\": \"t1\",\n"
            "      \"title\": \"Write \\\"report\\\"\",\n"
            "      \"note\": \"line 1\\nline 2\",\n"
            "      \"ownerName\": \"Ann\",\n"
            "      \"ownerEmail\": \"ann@example.org\",\n"
            "      \"status\": \"todo\",\n"
            "      \"column\": \"col_todo\",\n"
            "      \"sortOrder\": 3.0,\n"
            "      \"createdAt\": 1700000000000.0,\n"
            "      \"updatedAt\": 1700000000123.5\n"
            "    }\n"
            "  ]\n"
            "}\n");
  // An empty task list is written inline as [] rather than over two lines.
  b.tasks.clear();
  EXPECT_EQ(write_board_file(b),
            "{\n"
            "  \"format\": \"vexo-daily-board\",\n"
            "  \"schemaVersion\": 1,\n"
            "  \"updatedAt\": \"1700000001\",\n"
            "  \"tasks\": []\n"
            "}\n");
}

TEST(StoredWrite, MigrationFileWritesAbsentCompletionAsNull) {
  MigrationFile m{"vexo-daily-migration", 1, "pending", "indexeddb", "", "1700000000", std::nullopt,
                  {MigrationOutcome{"k", "Daily/2024/01/2024-01-02.md", "imported", "ff"}}};
  // Unlike the settings' optional fields, an absent completedAt is written as an explicit null.
  EXPECT_EQ(write_migration_file(m),
            "{\n"
            "  \"format\": \"vexo-daily-migration\",\n"
            "  \"schemaVersion\": 1,\n"
            "  \"status\": \"pending\",\n"
            "  \"source\": \"indexeddb\",\n"
            "  \"fingerprint\": \"\",\n"
            "  \"startedAt\": \"1700000000\",\n"
            "  \"completedAt\": null,\n"
            "  \"outcomes\": [\n"
            "    {\n"
            "      \"sourceKey\": \"k\",\n"
            "      \"target\": \"Daily/2024/01/2024-01-02.md\",\n"
            "      \"action\": \"imported\",\n"
            "      \"sha256\": \"ff\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  m.completed_at = "1700000005";
  m.outcomes.clear();
  std::string text = write_migration_file(m);
  // A set completion time is written as a string, and the emptied outcomes list is written inline.
  EXPECT_NE(text.find("  \"completedAt\": \"1700000005\",\n  \"outcomes\": []\n}\n"), std::string::npos) << text;
}

TEST(StoredWrite, AppConfigNeverWritesTheBookmark) {
  AppConfigFile a{1, "/home/u/My \"Notes\"", "AAEC"};
  // The bookmark value AAEC is absent from the output, and quotes in the path are escaped.
  EXPECT_EQ(write_app_config_file(a),
            "{\n"
            "  \"version\": 1,\n"
            "  \"lastWorkspacePath\": \"/home/u/My \\\"Notes\\\"\"\n"
            "}\n");
}

TEST(StoredWrite, WrittenFilesReadBackUnchanged) {
  BoardFile b{"vexo-daily-board", 1, "5", {sample_task(), sample_task()}};
  b.tasks[1].id = "t2";
  // The value 0.1 has no exact binary form, so reading it back equal shows the written digits
  // round-trip.
  b.tasks[1].sort_order = 0.1;
  // Mixes a tab, a control byte, two-byte UTF-8, a backslash and a slash, so every escaping path
  // is read back.
  b.tasks[1].note = std::string("tab\there \x01 \xc3\xa9 \\ /");
  auto back = read_board_file(write_board_file(b));
  ASSERT_TRUE(back) << back.error().text;
  ASSERT_EQ(back->tasks.size(), 2u);
  // Compared with task_equals, so texts must match byte for byte and numbers numerically.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(task_equals(back->tasks[i], b.tasks[i])) << i;

  WorkspaceSettingsFile s{"f", 1, "n", "light", "1", "Journal/Days", "flat"};
  auto s2 = read_workspace_settings_file(write_workspace_settings_file(s));
  ASSERT_TRUE(s2);
  EXPECT_EQ(s2->daily_folder, s.daily_folder);
  EXPECT_EQ(s2->daily_layout, s.daily_layout);
}

// ---- arguments: read from a parsed value, reasons without position ------------------------

namespace {
// A valid WorkspaceData in object form. The reason cases edit it by replacing one substring.
const char* const data_object =
    R"({"schemaVersion":1,"dailyNotes":{"2024-01-02":"hi"},"tasks":[],"settings":{"theme":"dark"},)"
    R"("workspace":{"name":"W","storageMode":"browser"},"migration":{"status":"pending","copiedAt":"x","sourceKeys":["a"]},)"
    R"("updatedAt":"2024-01-02T00:00:00.000Z"})";
}

TEST(ArgumentRead, WorkspaceDataObjectAndArrayForms) {
  auto d = workspace_data_from_value(value(data_object));
  ASSERT_TRUE(d) << d.error().text;
  EXPECT_EQ(d->schema_version, 1u);
  EXPECT_EQ(d->daily_notes.at("2024-01-02"), "hi");
  EXPECT_EQ(d->settings.theme, "dark");
  EXPECT_EQ(d->workspace.storage_mode, "browser");
  EXPECT_EQ(d->migration.source_keys, std::vector<std::string>{"a"});
  EXPECT_EQ(d->updated_at, "2024-01-02T00:00:00.000Z");

  // The outer record and each nested record use the array form. The task's integer numbers become
  // doubles.
  auto a = workspace_data_from_value(value(R"([2,{},[["a","t","n","","","todo","col_todo",1,2,3]],["light"],["W","native"],["complete","1",[]],"1"])"));
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_EQ(a->schema_version, 2u);
  EXPECT_EQ(a->settings.theme, "light");
  ASSERT_EQ(a->tasks.size(), 1u);
  EXPECT_EQ(a->tasks[0].sort_order, 1.0);
  // Writing always uses the object form, compact with no spaces, and integral doubles keep ".0".
  // So array input does not come back as arrays.
  EXPECT_EQ(to_json(*a),
            R"({"schemaVersion":2,"dailyNotes":{},"tasks":[{"id":"a","title":"t","note":"n","ownerName":"","ownerEmail":"",)"
            R"("status":"todo","column":"col_todo","sortOrder":1.0,"createdAt":2.0,"updatedAt":3.0}],"settings":{"theme":"light"},)"
            R"("workspace":{"name":"W","storageMode":"native"},"migration":{"status":"complete","copiedAt":"1","sourceKeys":[]},"updatedAt":"1"})");
}

TEST(ArgumentRead, WorkspaceDataReasons) {
  // Replaces only the first occurrence of from, so every from below must occur in data_object.
  auto with = [](std::string_view from, std::string_view to) {
    std::string s = data_object;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    std::string text;
    std::string reason;
  };
  // Argument reasons are the stored-file texts without the position. The exception is an overlong
  // array, which reads "expected fewer elements in array" instead of a trailing-characters
  // failure.
  const std::vector<Case> cases = {
      {with(R"("tasks":[])", R"("tasks":[],"extra":{"x":1})"), "read"},
      {with(R"("migration":{"status":"pending","copiedAt":"x","sourceKeys":["a"]},)", ""), "missing field `migration`"},
      {R"([1,{},[],["dark"],["W","native"],["complete","1",[]]])", "invalid length 6, expected struct WorkspaceData with 7 elements"},
      {R"([1,{},[],["dark"],["W","native"],["complete","1",[]],"1",null])", "invalid length 8, expected fewer elements in array"},
      {with(R"({"theme":"dark"})", R"(["dark"])"), "read"},
      {with(R"({"theme":"dark"})", "[]"), "invalid length 0, expected struct UiSettings with 1 element"},
      {with(R"({"theme":"dark"})", R"(["dark","x"])"), "invalid length 2, expected fewer elements in array"},
      {with(R"({"theme":"dark"})", R"("dark")"), "invalid type: string \"dark\", expected struct UiSettings"},
      {with(R"("hi")", "5"), "invalid type: integer `5`, expected a string"},
      {with(R"({"2024-01-02":"hi"})", "[]"), "invalid type: sequence, expected a map"},
      {with(R"("schemaVersion":1)", R"("schemaVersion":2)"), "read"},
      {with(R"("schemaVersion":1)", R"("schemaVersion":1.5)"), "invalid type: floating point `1.5`, expected u32"},
      {with(R"("schemaVersion":1)", R"("schemaVersion":4294967296)"), "invalid value: integer `4294967296`, expected u32"},
      {with(R"("schemaVersion":1)", R"("schemaVersion":-3)"), "invalid value: integer `-3`, expected u32"},
      {with(R"(["a"])", R"("a")"), "invalid type: string \"a\", expected a sequence"},
      {with(R"("tasks":[])", R"("tasks":[{"id":"a"}])"), "missing field `title`"},
      {with(R"("storageMode":"browser")", R"("storageMode":null)"), "invalid type: null, expected a string"},
      {"true", "invalid type: boolean `true`, expected struct WorkspaceData"},
  };
  // Each text goes through value() first, so only values that parse reach the reader.
  for (const auto& c : cases) EXPECT_EQ(reason_of(workspace_data_from_value(value(c.text))), c.reason) << c.text;
}

TEST(ArgumentRead, TaskLists) {
  auto l = task_list_from_value(value(
      R"([{"id":"a","title":"t","note":"","ownerName":"","ownerEmail":"","status":"todo","column":"col_todo","sortOrder":1,"createdAt":2.5,"updatedAt":-0,"color":"red"}])"));
  ASSERT_TRUE(l) << l.error().text;
  EXPECT_EQ(l->at(0).created_at, 2.5);
  // The sign bit shows negative zero survived, even though -0 == 0.
  EXPECT_TRUE(std::signbit(l->at(0).updated_at));
  EXPECT_EQ(reason_of(task_list_from_value(value("{}"))), "invalid type: map, expected a sequence");
  EXPECT_EQ(reason_of(task_list_from_value(value("null"))), "invalid type: null, expected a sequence");
  EXPECT_EQ(reason_of(task_list_from_value(value(R"([["a","t","n","","","todo","col_todo",1,2,"3"]])"))),
            "invalid type: string \"3\", expected f64");
  // An empty inner array is a Task in array form with 0 of its 10 fields.
  EXPECT_EQ(reason_of(task_list_from_value(value("[[]]"))), "invalid length 0, expected struct Task with 10 elements");
  EXPECT_EQ(reason_of(task_from_value(value("1"))), "invalid type: integer `1`, expected struct Task");
}

TEST(ArgumentRead, MigrationChoice) {
  struct Case {
    const char* text;
    std::string result;
  };
  // A choice is either a bare string or a map with exactly one key whose value is null. Names
  // match case-sensitively, and any other JSON type is refused with "expected string or map".
  const std::vector<Case> cases = {
      {R"("current")", "current"},
      {R"("imported")", "imported"},
      {R"("both")", "both"},
      {R"({"both":null})", "both"},
      {R"("Both")", "unknown variant `Both`, expected one of `current`, `imported`, `both`"},
      {R"({"bogus":null})", "unknown variant `bogus`, expected one of `current`, `imported`, `both`"},
      {R"({"both":null,"current":null})", "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"both":1})", "invalid type: integer `1`, expected unit variant"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"[\"both\"]", "invalid type: sequence, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
  };
  for (const auto& c : cases) {
    auto r = migration_choice_from_value(value(c.text));
    // On success the choice is turned back to its name, so a row compares the same way whether it
    // reads or fails.
    EXPECT_EQ(r ? std::string(to_string(*r)) : r.error().text, c.result) << c.text;
  }
}

TEST(TaskCompare, ExactTextsAndNumericNumbers) {
  Task a = sample_task();
  // clone_task gives an independent copy, so editing b leaves a unchanged. b is re-cloned after
  // each edit.
  Task b = clone_task(a);
  EXPECT_TRUE(task_equals(a, b));
  b.note += " ";
  EXPECT_FALSE(task_equals(a, b));
  b = clone_task(a);
  b.status = "TODO";
  EXPECT_FALSE(task_equals(a, b));
  b = clone_task(a);
  a.sort_order = 0.0;
  b.sort_order = -0.0;
  // Numbers compare with ==, so 0.0 and -0.0 are equal.
  EXPECT_TRUE(task_equals(a, b));
  a.sort_order = std::nan("");
  // NaN is not equal to itself, so a task holding NaN is not equal even to itself.
  EXPECT_FALSE(task_equals(a, a));
}

// ---- replies ------------------------------------------------------------------------------

TEST(ReplyWrite, MembersInOrderWithNullsForAbsentValues) {
  // Replies are compact, keep declared member order and write every absent optional as null rather
  // than leaving it out.
  EXPECT_EQ(to_json(WorkspaceStatus{"missing", std::nullopt, "/home/u/Documents/Harrowmere", false, std::nullopt, true, false}),
            R"({"state":"missing","path":null,"defaultPath":"/home/u/Documents/Harrowmere","isDefault":false,"message":null,"sandboxed":true,"mobile":false})");
  EXPECT_EQ(to_json(WorkspaceStatus{"ready", "/w", "/d", true, "Hello.", false, false}),
            R"({"state":"ready","path":"/w","defaultPath":"/d","isDefault":true,"message":"Hello.","sandboxed":false,"mobile":false})");
  EXPECT_EQ(to_json(WorkspaceCandidate{"/c", "non-empty-unrelated", true, true, false, true, "Sure?"}),
            R"({"path":"/c","classification":"non-empty-unrelated","exists":true,"nonEmpty":true,"validWorkspace":false,"requiresConfirmation":true,"message":"Sure?"})");
  EXPECT_EQ(to_json(NoteFile{"a/b.md", "x\ny", "r1", "utf-16-le", false, TimeMs{1700000000123}}),
            R"({"relativePath":"a/b.md","content":"x\ny","revision":"r1","encoding":"utf-16-le","writableAsUtf8":false,"modifiedAtMs":1700000000123})");
  EXPECT_EQ(to_json(DailyNote{"2024-01-02", "Daily/2024/01/2024-01-02.md", "", false, std::nullopt, "utf-8", true, std::nullopt}),
            R"({"date":"2024-01-02","relativePath":"Daily/2024/01/2024-01-02.md","content":"","exists":false,"revision":null,"encoding":"utf-8","writableAsUtf8":true,"modifiedAtMs":null})");
  EXPECT_EQ(to_json(SaveResult{"n.md", "r2", std::nullopt, false}),
            R"({"relativePath":"n.md","revision":"r2","recoveryPath":null,"deleted":false})");
  EXPECT_EQ(to_json(std::vector<FileEntry>{{"A.MD", "A.MD", "md", 12, std::nullopt},
                                           {"x/README", "README", "", 0, static_cast<TimeMs>(UINT64_MAX) * 1000}}),
            R"([{"relativePath":"A.MD","name":"A.MD","extension":"md","size":12,"modifiedAtMs":null},)"
            R"({"relativePath":"x/README","name":"README","extension":"","size":0,"modifiedAtMs":18446744073709551615000}])");
  EXPECT_EQ(to_json(std::vector<FileEntry>{}), "[]");
  // A default DailyConfig writes the folder Daily and the layout year-month.
  EXPECT_EQ(to_json(DailyConfig{}), R"({"folder":"Daily","layout":"year-month"})");
  EXPECT_EQ(to_json(MigrationPreview{2, {"2024-01-01", "2024-01-02"}, true, false}),
            R"({"conflictCount":2,"noteConflicts":["2024-01-01","2024-01-02"],"boardConflict":true,"alreadyCompleted":false})");
  EXPECT_EQ(to_json(MigrationResult{3, 1, 0, "merged", false}),
            R"({"importedNotes":3,"skippedNotes":1,"copiedNotes":0,"boardAction":"merged","alreadyCompleted":false})");
  EXPECT_EQ(to_json(ImportPreview{0, {}}), R"({"conflictCount":0,"conflicts":[]})");
  EXPECT_EQ(to_json(ImportResult{4, 5, 6}), R"({"imported":4,"skipped":5,"copied":6})");
  EXPECT_EQ(to_json(FileChangeEvent{"modified", "notes/\"q\".md"}), R"({"kind":"modified","relativePath":"notes/\"q\".md"})");
}

TEST(ReplyWrite, SnapshotNestsDataAndConfig) {
  WorkspaceSnapshot s;
  s.data.schema_version = 1;
  // Keys are given out of order, and the reply lists them sorted, with 2024-01-01 first.
  s.data.daily_notes = {{"2024-01-02", "b"}, {"2024-01-01", "a"}};
  s.data.tasks = {sample_task()};
  s.data.settings.theme = "dark";
  s.data.workspace = {"W", "native"};
  s.data.migration = {"complete", "1", {}};
  s.data.updated_at = "7";
  s.workspace_path = "/w";
  s.default_path = "/d";
  s.files = {"a.md", "b/c.md"};
  s.daily_revisions = {{"2024-01-01", "r"}};
  s.daily_config = {"", "flat"};
  s.board_revision = "b";
  // isDefault is never set above, so it is written as its default false.
  EXPECT_EQ(to_json(s),
            R"({"data":{"schemaVersion":1,"dailyNotes":{"2024-01-01":"a","2024-01-02":"b"},"tasks":[)" + to_json(sample_task()) +
                R"(],"settings":{"theme":"dark"},"workspace":{"name":"W","storageMode":"native"},)"
                R"("migration":{"status":"complete","copiedAt":"1","sourceKeys":[]},"updatedAt":"7"},)"
                R"("workspacePath":"/w","defaultPath":"/d","isDefault":false,"files":["a.md","b/c.md"],)"
                R"("dailyRevisions":{"2024-01-01":"r"},"dailyConfig":{"folder":"","layout":"flat"},"boardRevision":"b"})");
  // What the page receives reads back as the same data.
  auto v = json::parse(to_json(s));
  ASSERT_TRUE(v);
  // Reads the nested data member with the argument reader, so the reply format and that reader
  // agree.
  auto d = workspace_data_from_value(*v->find("data"));
  ASSERT_TRUE(d) << d.error().text;
  EXPECT_EQ(d->daily_notes, s.data.daily_notes);
  EXPECT_TRUE(task_equals(d->tasks.at(0), sample_task()));
}

// Each set matches exact text only. Letter case, separators and a neighbouring word are all
// refused.
TEST(ValueSets, ExactTexts) {
  EXPECT_TRUE(is_task_status("in_progress"));
  EXPECT_FALSE(is_task_status("In_progress"));
  EXPECT_TRUE(is_task_column("col_parking"));
  EXPECT_FALSE(is_task_column("todo"));
  EXPECT_TRUE(is_theme("light"));
  EXPECT_FALSE(is_theme("Dark"));
  EXPECT_TRUE(is_daily_layout("year-month"));
  EXPECT_FALSE(is_daily_layout("year_month"));
  EXPECT_TRUE(is_migration_status("not-started"));
  EXPECT_FALSE(is_migration_status("completed"));
}
