// The command table through the headless driver: argument reading, error texts, and that
// every command name reaches its operation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "support/driver.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm::test {
namespace {

// A complete WorkspaceData body with its seven fields, used wherever a command needs valid data.
// The six-element array in a later row is measured against these seven.
const std::string kData =
    R"({"schemaVersion":1,"dailyNotes":{"2024-01-02":"hi"},"tasks":[],"settings":{"theme":"dark"},)"
    R"("workspace":{"name":"W","storageMode":"browser"},"migration":{"status":"pending","copiedAt":"","sourceKeys":[]},)"
    R"("updatedAt":"2024-01-02T00:00:00.000Z"})";
// One task with every field filled, for save_board_tasks with valid arguments.
const std::string kTask =
    R"({"id":"t1","title":"T","note":"","ownerName":"","ownerEmail":"","status":"todo","column":"col_todo",)"
    R"("sortOrder":1,"createdAt":1,"updatedAt":1})";

// The exact text of an argument error: the key, the command, then the reason.
std::string invalid(const std::string& key, const std::string& command, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}
// A missing key's reason repeats both names. Example: missing("force", "save_daily_note") gives
// "invalid args `force` for command `save_daily_note`: command save_daily_note missing required
// key force".
std::string missing(const std::string& key, const std::string& command) {
  return invalid(key, command, "command " + command + " missing required key " + key);
}

// One call with the whole error text it must answer.
struct Row {
  std::string command;
  std::string args;
  std::string expected_err;
};

// Key names match case-sensitively ("RelativePath" counts as missing), and the reason text follows
// the JSON type of the value sent.
TEST(CommandTable, ArgumentErrorsNameTheKeyTheCommandAndTheReason) {
  const std::vector<Row> rows = {
      {"read_workspace_file", "{}", missing("relativePath", "read_workspace_file")},
      {"read_workspace_file", R"({"relativePath":null})",
       invalid("relativePath", "read_workspace_file", "invalid type: null, expected a string")},
      {"read_workspace_file", R"({"relativePath":5})",
       invalid("relativePath", "read_workspace_file", "invalid type: integer `5`, expected a string")},
      {"read_workspace_file", R"({"RelativePath":"a.md"})", missing("relativePath", "read_workspace_file")},
      // A body that is not an object has no keys at all.
      {"read_workspace_file", R"(["a.md"])", missing("relativePath", "read_workspace_file")},
      {"inspect_workspace_candidate", R"({"path":true})",
       invalid("path", "inspect_workspace_candidate", "invalid type: boolean `true`, expected a string")},
      {"activate_workspace", R"({"path":"/x"})", missing("allowNonEmpty", "activate_workspace")},
      {"activate_workspace", R"({"path":"/x","allowNonEmpty":"yes"})",
       invalid("allowNonEmpty", "activate_workspace", "invalid type: string \"yes\", expected a boolean")},
      {"return_to_default_workspace", R"({"allowNonEmpty":0})",
       invalid("allowNonEmpty", "return_to_default_workspace", "invalid type: integer `0`, expected a boolean")},
      // Arguments are read in order and the first failure wins.
      {"save_workspace_file", R"({"relativePath":1.5})",
       invalid("relativePath", "save_workspace_file", "invalid type: floating point `1.5`, expected a string")},
      {"save_workspace_file", R"({"relativePath":"a.md","content":"x","expectedRevision":null})",
       missing("force", "save_workspace_file")},
      {"save_workspace_file", R"({"relativePath":"a.md","content":"x","expectedRevision":5,"force":false})",
       invalid("expectedRevision", "save_workspace_file", "invalid type: integer `5`, expected a string")},
      {"save_daily_note", R"({"date":"2024-01-02","content":"x","expectedRevision":{}, "force":1})",
       invalid("expectedRevision", "save_daily_note", "invalid type: map, expected a string")},
      {"save_daily_note", R"({"date":"2024-01-02","content":"x","force":null})",
       invalid("force", "save_daily_note", "invalid type: null, expected a boolean")},
      {"save_workspace_file_copy", R"({"relativePath":"a.md"})", missing("content", "save_workspace_file_copy")},
      {"keep_unsaved_text", R"({"key":"k","relativePath":"a.md"})", missing("content", "keep_unsaved_text")},
      {"keep_replaced_text", R"({"relativePath":"a.md"})", missing("content", "keep_replaced_text")},
      {"drop_unsaved_text", R"({"key":null})", invalid("key", "drop_unsaved_text", "invalid type: null, expected a string")},
      {"rename_workspace_file", R"({"to":"b.md"})", missing("from", "rename_workspace_file")},
      {"move_workspace_folder", R"({"from":"A","to":["B"]})",
       invalid("to", "move_workspace_folder", "invalid type: sequence, expected a string")},
      {"save_daily_settings", R"({"folder":"Daily"})", missing("layout", "save_daily_settings")},
      {"save_native_settings", R"({"theme":"dark"})", missing("workspaceName", "save_native_settings")},
      {"save_note_ink", R"({"relativePath":"a.md","content":7})",
       invalid("content", "save_note_ink", "invalid type: integer `7`, expected a string")},
      {"save_note_ink", R"({"relativePath":"a.md","content":"{}","expectedRevision":false})",
       invalid("expectedRevision", "save_note_ink", "invalid type: boolean `false`, expected a string")},
      {"save_board_tasks", "{}", missing("tasks", "save_board_tasks")},
      {"save_board_tasks", R"({"tasks":{}})", invalid("tasks", "save_board_tasks", "invalid type: map, expected a sequence")},
      {"save_board_tasks", R"({"tasks":[{}]})", invalid("tasks", "save_board_tasks", "missing field `id`")},
      {"save_board_tasks", R"({"tasks":[],"expectedRevision":7})",
       invalid("expectedRevision", "save_board_tasks", "invalid type: integer `7`, expected a string")},
      {"preview_workspace_file_import", R"({"files":[]})",
       invalid("files", "preview_workspace_file_import", "invalid type: sequence, expected a map")},
      {"preview_workspace_file_import", R"({"files":{"a.md":"x","b.md":1}})",
       invalid("files", "preview_workspace_file_import", "invalid type: integer `1`, expected a string")},
      {"import_workspace_file_bundle", R"({"files":{},"choice":"Both","replace":false})",
       invalid("choice", "import_workspace_file_bundle",
               "unknown variant `Both`, expected one of `current`, `imported`, `both`")},
      {"import_workspace_file_bundle", R"({"files":{},"choice":{"both":null,"current":null},"replace":false})",
       invalid("choice", "import_workspace_file_bundle", "invalid value: map, expected map with a single key")},
      {"import_workspace_file_bundle", R"({"files":{},"choice":"current"})",
       missing("replace", "import_workspace_file_bundle")},
      {"migrate_browser_workspace", R"({"data":)" + kData + R"(,"choice":1})",
       invalid("choice", "migrate_browser_workspace", "invalid type: integer `1`, expected string or map")},
      {"preview_browser_migration", R"({"data":[1,{},[],{"theme":"dark"},["W","native"],["complete","",[]]]})",
       invalid("data", "preview_browser_migration", "invalid length 6, expected struct WorkspaceData with 7 elements")},
      {"replace_workspace_snapshot", R"({"data":"x","replace":true})",
       invalid("data", "replace_workspace_snapshot", "invalid type: string \"x\", expected struct WorkspaceData")},
      {"replace_workspace_snapshot", R"({"data":)" + kData + "}", missing("replace", "replace_workspace_snapshot")},
      {"search_workspace_notes", "{}", missing("query", "search_workspace_notes")},
      {"search_workspace_notes", R"({"query":null})",
       invalid("query", "search_workspace_notes", "invalid type: null, expected a string")},
  };
  // One driver serves all rows: an argument error changes nothing, so the rows cannot affect each
  // other.
  Driver d;
  for (const auto& row : rows) {
    auto reply = d.call(row.command, row.args);
    // The command and its arguments are streamed into the failure message so a broken row can be
    // found.
    EXPECT_FALSE(reply.is_ok) << row.command << " " << row.args;
    EXPECT_EQ(reply.err, row.expected_err) << row.command << " " << row.args;
  }
}

// With valid arguments every command reaches its operation; before any activation the
// operations that work inside a Workspace refuse with the same text.
TEST(CommandTable, EveryWorkspaceCommandReachesItsOperation) {
  // The rows include an unknown extra key and the forms with an optional key left out or null;
  // each must pass argument reading and stop only at the missing Workspace.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"open_workspace_folder", "{}"},
      {"save_native_settings", R"({"workspaceName":" W ","theme":"light"})"},
      {"load_workspace_snapshot", "{}"},
      {"read_workspace_file", R"({"relativePath":"a.md","extra":[1,2]})"},
      {"save_workspace_file", R"({"relativePath":"a.md","content":"x","expectedRevision":null,"force":false})"},
      {"save_workspace_file", R"({"relativePath":"a.md","content":"x","force":true})"},
      {"save_workspace_file", R"({"relativePath":"a.md","content":"x","expectedRevision":"r","force":false})"},
      {"save_workspace_file_copy", R"({"relativePath":"a.md","content":"x"})"},
      {"rename_workspace_file", R"({"from":"a.md","to":"b.md"})"},
      {"delete_workspace_file", R"({"relativePath":"a.md"})"},
      {"create_workspace_folder", R"({"relativePath":"A"})"},
      {"move_workspace_folder", R"({"from":"A","to":"B"})"},
      {"list_workspace_files", "{}"},
      {"list_workspace_directories", "{}"},
      {"read_daily_note", R"({"date":"2024-01-02"})"},
      {"save_daily_note", R"({"date":"2024-01-02","content":"x","expectedRevision":null,"force":false})"},
      {"save_daily_copy", R"({"date":"2024-01-02","content":"x"})"},
      {"save_daily_settings", R"({"folder":"","layout":"flat"})"},
      {"read_note_ink", R"({"relativePath":"a.md"})"},
      {"save_note_ink", R"({"relativePath":"a.md","content":null})"},
      {"save_note_ink", R"({"relativePath":"a.md"})"},
      {"save_board_tasks", R"({"tasks":[)" + kTask + R"(],"expectedRevision":"r"})"},
      {"preview_browser_migration", R"({"data":)" + kData + "}"},
      {"migrate_browser_workspace", R"({"data":)" + kData + R"(,"choice":{"both":null}})"},
      {"replace_workspace_snapshot", R"({"data":)" + kData + R"(,"replace":true})"},
      {"preview_workspace_file_import", R"({"files":{"b.md":"x","a.md":"y"}})"},
      {"import_workspace_file_bundle", R"({"files":{"a.md":"x"},"choice":"imported","replace":false})"},
      {"list_supported_files", "{}"},
      {"search_workspace_notes", R"({"query":"plan"})"},
  };
  Driver d;
  // The same refusal text for every command shows that each reached its operation rather than the
  // argument reader.
  for (const auto& [command, args] : rows) EXPECT_EQ(d.call(command, args).err, "No Workspace is active.") << command;
}

TEST(CommandTable, CommandsThatNeedNoWorkspaceAnswer) {
  // The environment gives the picker its answer without a real dialog.
  Driver d({.env = {{"HARROWMERE_PICK_FOLDER", "/picked/folder"}}});
  EXPECT_EQ(d.call("disable_scribble").ok, "null");
  // The picked path comes back as a JSON string, quotes included.
  EXPECT_EQ(d.call("choose_workspace_folder").ok, "\"/picked/folder\"");
  // Their own operations decide the answer; the table must only reach them.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"inspect_workspace_candidate", R"({"path":)" + quoted(d.folders().scratch().string()) + "}"},
      {"return_to_default_workspace", R"({"allowNonEmpty":false})"},
      {"activate_workspace", R"({"path":)" + quoted((d.folders().scratch() / "ws").string()) + R"(,"allowNonEmpty":false})"},
      {"bootstrap_workspace", "{}"},
  };
  for (const auto& [command, args] : rows) {
    // Only the table's own texts are checked against: an argument error or an unknown name would
    // mean the operation was never reached.
    auto reply = d.call(command, args);
    EXPECT_FALSE(reply.err.starts_with("invalid args") || reply.err.starts_with("Command ")) << command << ": " << reply.err;
  }
}

TEST(CommandTable, UnknownNamesAreNotFoundExactlyAsSent) {
  Driver d;
  // Names are matched exactly: different case, a trailing space or an empty name are all unknown,
  // and the text echoes the name as sent.
  for (std::string name : {"read_workspace", "Read_Workspace_File", "read_workspace_file ", ""})
    EXPECT_EQ(d.call(name, "{}").err, "Command " + name + " not found");
}

// The page tells refusals apart by kind and code, never by their text; the text stays whole.
TEST(CommandTable, ARefusalCarriesItsErrorsKindAndTheCodeItsTextBeginsWith) {
  Driver d;
  // Before activation the refusal's kind is "other".
  EXPECT_EQ(d.call("read_workspace_file", R"({"relativePath":"a.md"})").kind, "other");  // no Workspace yet
  ASSERT_TRUE(
      d.call("activate_workspace", R"({"path":)" + quoted((d.folders().scratch() / "ws").string()) + R"(,"allowNonEmpty":false})")
          .is_ok);
  const auto save = [](const std::string& revision) {
    return R"({"relativePath":"a.md","content":"x","expectedRevision":)" + revision + R"(,"force":false})";
  };
  // A null expected revision means a new note: this save creates a.md, so the same call in the
  // first case must be refused as existing.
  ASSERT_TRUE(d.call("save_workspace_file", save("null")).is_ok);
  // Written in binary and built with an explicit length of 6, so the embedded zero bytes reach the
  // file unchanged.
  std::ofstream(d.folders().scratch() / "ws" / "wide.md", std::ios::binary) << std::string("\xFF\xFEh\0i\0", 6);
  struct Case {
    std::string command, args, kind, code, text_start;
  };
  // The "0000" revision does not match the saved note. A not-found read has no code and an empty
  // expected start, so any text passes.
  const std::vector<Case> cases = {
      {"save_workspace_file", save("null"), "already-exists", "FILE_EXISTS", "FILE_EXISTS|A note already exists"},
      {"save_workspace_file", save(quoted("0000")), "other", "EXTERNAL_CHANGE", "EXTERNAL_CHANGE|This file changed"},
      {"save_workspace_file", R"({"relativePath":"wide.md","content":"x","force":true})", "invalid-data",
       "ENCODING_CONVERSION_REQUIRED", "ENCODING_CONVERSION_REQUIRED|This file uses utf-16-le."},
      {"read_workspace_file", R"({"relativePath":"gone.md"})", "not-found", "", ""},
      {"read_workspace_file", "{}", "invalid-input", "", "invalid args `relativePath`"},
      {"search_workspace_notes", "{}", "invalid-input", "", "invalid args `query`"},
      {"read_workspace_fil", "{}", "not-found", "", "Command read_workspace_fil not found"},
  };
  for (const auto& c : cases) {
    const Reply reply = d.call(c.command, c.args);
    EXPECT_FALSE(reply.is_ok) << c.command << " " << c.args;
    EXPECT_EQ(reply.kind, c.kind) << c.command << " " << c.args << ": " << reply.err;
    EXPECT_EQ(reply.code, c.code) << c.command << " " << c.args << ": " << reply.err;
    // Prefix match: the code stays at the head of the text, and the rest of the text stays whole
    // after it.
    EXPECT_TRUE(reply.err.starts_with(c.text_start)) << reply.err;
  }
}

TEST(CommandTable, ThePickerAnswersNullWhenCancelledAndNeverHoldsUpOtherCommands) {
  // Without a picker answer in the environment, the picker reports a cancel as null.
  Driver cancelled;
  EXPECT_EQ(cancelled.call("choose_workspace_folder").ok, "null");

  Driver d({.env = {{"HARROWMERE_PICK_FOLDER", "/picked"}, {"HARROWMERE_PICK_DELAY_MS", "1000"}}});
  // Sent without waiting; the next call's reply arrives before this one's.
  d.send_only(R"({"cmd":"choose_workspace_folder","args":{}})");
  // The read is answered while the picker is still open.
  EXPECT_EQ(d.call("read_workspace_file", R"({"relativePath":"a.md"})").err, "No Workspace is active.");
  EXPECT_EQ(d.next_reply().ok, "\"/picked\"");
}

TEST(CommandTable, TheContentSearchAnswersTheMatchingNotesAndNeverHoldsUpOtherCommands) {
  Driver d;
  const auto workspace = d.folders().scratch() / "ws";
  ASSERT_TRUE(d.call("activate_workspace", R"({"path":)" + quoted(workspace.string()) + R"(,"allowNonEmpty":false})").is_ok);
  // Note 150 alone holds the word, among 299 notes that do not.
  for (int i = 0; i < 300; ++i) {
    const std::string text = i == 150 ? "the Grüße note" : "plain words";
    ASSERT_TRUE(d.call("save_workspace_file", R"({"relativePath":"N/)" + std::to_string(i) +
                                                  R"(.md","content":)" + quoted(text) +
                                                  R"(,"expectedRevision":null,"force":false})")
                    .is_ok);
  }
  // The uppercase query with "SS" finds nothing, while "grüße" below finds note 150: the match
  // does not treat "ß" and "SS" as equal.
  EXPECT_EQ(d.call("search_workspace_notes", R"({"query":"GRÜSSE"})").ok, "[]");
  // An older query is superseded by a newer one: it answers null, or its paths when it ended
  // first; the newer one always answers.
  d.send_only(R"({"id":1,"cmd":"search_workspace_notes","args":{"query":"plain"}})");
  d.send_only(R"({"id":2,"cmd":"search_workspace_notes","args":{"query":"grüße"}})");
  d.send_only(R"({"id":3,"cmd":"list_workspace_directories","args":{}})");
  std::map<std::string, std::string> answers;
  for (int k = 0; k < 3; ++k) {
    const Reply reply = d.next_reply();
    // Replies may come in any order, so each is keyed by its text up to the first comma, which
    // holds its id.
    answers[reply.line.substr(0, reply.line.find(','))] = reply.ok;
  }
  EXPECT_EQ(answers[R"({"id":2)"], R"(["N/150.md"])");
  EXPECT_TRUE(answers[R"({"id":3)"].find(R"("N")") != std::string::npos) << answers[R"({"id":3)"];
  // Either the older query was answered null because it was superseded, or it finished first and
  // its list starts with the first note.
  EXPECT_TRUE(answers[R"({"id":1)"] == "null" || answers[R"({"id":1)"].starts_with(R"(["N/0.md",)"))
      << answers[R"({"id":1)"];
}

TEST(CommandTable, TransfersRunInTurnBesideTheOtherCommands) {
  HermeticHome home;
  // The fault hold waits while this file exists; removing it releases the import.
  const auto gate = home.scratch() / "hold";
  std::filesystem::create_directories(home.scratch());
  std::ofstream(gate).put('x');
  // The import stops at its first note, held there until the gate goes.
  Driver d(home, {.env = {{"HARROWMERE_FAULT", "rename:1:HOLD:/Held.md"}, {"HARROWMERE_FAULT_HOLD", gate.string()}}});
  const auto workspace = home.scratch() / "ws";
  ASSERT_TRUE(d.call("activate_workspace", R"({"path":)" + quoted(workspace.string()) + R"(,"allowNonEmpty":false})").is_ok);
  d.send_only(R"({"id":1,"cmd":"import_workspace_file_bundle","args":{"files":{"Held.md":"held"},"choice":"current","replace":false}})");
  d.send_only(R"({"id":2,"cmd":"preview_workspace_file_import","args":{"files":{"Held.md":"other"}}})");
  // Answered while the import is held: nothing else waits for it.
  EXPECT_EQ(d.call("read_workspace_file", R"({"relativePath":"Absent.md"})").kind, "not-found");
  // Both the read and a save are answered while the import is still held.
  EXPECT_EQ(d.call("save_workspace_file", R"({"relativePath":"Mine.md","content":"mine","expectedRevision":null,"force":false})").is_ok, true);
  std::filesystem::remove(gate);
  // The import is answered first, then the preview queued behind it.
  const Reply imported = d.next_reply();
  EXPECT_TRUE(imported.line.starts_with(R"({"id":1,"ok":{"imported":1,)")) << imported.line;
  // The preview came after the import, in the order asked: it finds the held note written.
  const Reply previewed = d.next_reply();
  // The preview finds Held.md already written by the import, hence one conflict.
  EXPECT_EQ(previewed.line, R"({"id":2,"ok":{"conflictCount":1,"conflicts":["Held.md"]}})");
}

}  // namespace
}  // namespace hm::test

// In-process: what the table does when the window shell's side of a call misbehaves.
namespace hm::test {
namespace {

// A shell whose picker and opener both throw, to show that the table turns those throws into
// answers; emit does nothing.
class ThrowingApp final : public AppHandle {
 public:
  std::optional<std::string> pick_folder(const std::string&) override { throw std::runtime_error("no display"); }
  Status open_path(const std::string&) override { throw std::runtime_error("opener gone"); }
  void emit(const std::string&, const std::string&) override {}
};

// A code is the leading run of capitals and underscores, but only when it ends at the bar.
// Examples: "NOTE|" gives NOTE; a lowercase letter, a leading bar or no bar at all gives none.
TEST(CommandTableBoundary, OnlyALeadingRunOfCapitalsAndUnderscoresBeforeTheBarIsACode) {
  const std::vector<std::pair<std::string_view, std::string_view>> rows = {
      {"INK_TOO_LARGE|This note's drawing file is too large.", "INK_TOO_LARGE"},
      {"Reserved file name is not allowed: CON|x", ""},
      {"NOTE|", "NOTE"},
      {"|EXTERNAL_CHANGE", ""},
      {"Not_A|code", ""},
      {"No Workspace is active.", ""},
  };
  for (const auto& [text, code] : rows) EXPECT_EQ(refusal_code(text), code) << text;
}

TEST(CommandTableBoundary, NothingEscapesAndEveryCallIsAnsweredOnce) {
  HermeticHome home;
  ThrowingApp app;
  // A service with a default WatcherFactory, activated directly on the scratch folder without
  // going through the command table.
  WorkspaceService service{WatcherFactory{}};
  ASSERT_TRUE(service.set_active_workspace(home.scratch(), app));
  CommandTable table(service, app);
  const json::Value no_args{json::Object{}};

  std::promise<CommandOutcome> picked;
  // The picker may answer on another thread, so its reply is caught in a promise and waited for up
  // to ten seconds.
  ASSERT_TRUE(table.dispatch("choose_workspace_folder", no_args, [&](CommandOutcome o) { picked.set_value(o); }));
  auto from_picker = picked.get_future();
  ASSERT_EQ(from_picker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto outcome = from_picker.get();
  // The thrown picker error becomes a null answer, the same as a cancel.
  EXPECT_TRUE(outcome.ok);  // the picker never rejects
  EXPECT_EQ(outcome.body, "null");

  std::vector<CommandOutcome> replies;
  // The opener's throw comes back at once, as one failed reply whose text wraps the exception's
  // message.
  ASSERT_TRUE(table.dispatch("open_workspace_folder", no_args, [&](CommandOutcome o) { replies.push_back(o); }));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].ok);
  EXPECT_EQ(replies[0].body, "Command open_workspace_folder failed: opener gone.");
  EXPECT_EQ(replies[0].kind, ErrorKind::other);

  // An unknown name makes dispatch return false, and the callback is never called, so the reply
  // count stays one.
  EXPECT_FALSE(table.dispatch("Open_workspace_folder", no_args, [&](CommandOutcome o) { replies.push_back(o); }));
  EXPECT_EQ(replies.size(), 1u);
}

}  // namespace
}  // namespace hm::test
