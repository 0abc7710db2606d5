/*
 * Checks how Board tasks are validated, written to board.json and read back, and how saves are
 * held to the revision the caller expects. A revision is the SHA-256 hex of the file's bytes.
 * save_board_over compares it with the expected one, where no value means no file should exist,
 * then writes and returns the new revision. Read and save failures carry a prefix naming the file
 * in use, while a revision mismatch gives a separate changed-Board error. The same rules are then
 * checked through the workspace service and the command table.
 */
#include "workspace/files/board.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "filestore/writers.hpp"
#include "support/quiet_app.hpp"
#include "support/store_support.hpp"
#include "support/workspace_fixture.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

// Builds a task that passes validation as it stands. The quoted title and two-line note make each
// write and read go through string escaping.
Task task(std::string id, std::string status = "todo", std::string column = "col_todo", double order = 1.0) {
  Task t;
  t.id = std::move(id);
  t.title = "Title \"quoted\"";
  t.note = "line\nline";
  t.owner_name = "Ann";
  t.owner_email = "ann@example.org";
  t.status = std::move(status);
  t.column = std::move(column);
  t.sort_order = order;
  t.created_at = 1700000000123.0;
  t.updated_at = 1700000000456.0;
  return t;
}

// Each invalid list pairs a valid task a with one altered copy, so a refusal can only come from
// the altered field. The duplicate case relies on that first task. Every refusal shares one text
// and one kind.
TEST(BoardTasks, ValidationTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto with = [](auto change) {
    Task t = task("x");
    change(t);
    return std::vector<Task>{task("a"), t};
  };
  const std::vector<std::pair<const char*, std::vector<Task>>> invalid = {
      {"empty id", with([](Task& t) { t.id = ""; })},
      {"duplicate id", with([](Task& t) { t.id = "a"; })},
      {"status", with([](Task& t) { t.status = "Done"; })},
      {"column", with([](Task& t) { t.column = "col_later"; })},
      {"sortOrder NaN", with([&](Task& t) { t.sort_order = nan; })},
      {"createdAt infinite", with([&](Task& t) { t.created_at = inf; })},
      {"updatedAt infinite", with([&](Task& t) { t.updated_at = -inf; })},
  };
  for (const auto& [name, tasks] : invalid) {
    auto checked = validate_board_tasks(tasks);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error().text, "Board tasks are invalid.") << name;
    EXPECT_EQ(checked.error().kind, ErrorKind::invalid_data) << name;
  }
  // An empty list is valid, which is what lets an empty Board be written in the round-trip test.
  EXPECT_TRUE(validate_board_tasks({}));
  // Ids are compared with case counted.
  EXPECT_TRUE(validate_board_tasks({task("a"), task("A")})) << "ids differ by letter case";
  // All twenty status and column pairs are accepted, so no status is tied to a column.
  for (const char* s : {"todo", "in_progress", "done", "important", "stopped"})
    for (const char* c : {"col_todo", "col_doing", "col_done", "col_parking"})
      EXPECT_TRUE(validate_board_tasks({task("a", s, c)})) << s << " " << c;
}

class BoardFileTest : public ::testing::Test {
 protected:
  TempDir root;
  stdfs::path file = root / ".harrowmere/board.json";
};

// A root with no Board file reads as an empty list, not an error.
TEST_F(BoardFileTest, MissingFileIsAnEmptyBoard) {
  auto read = read_board_tasks(root.path());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());
  EXPECT_EQ(board_file_path(root.path()), file);
}

// Tasks are given out of id order to show that the writer keeps list order. The header's field
// order, two-space indent and final newline are fixed, and a whole sortOrder keeps its decimal
// point.
TEST_F(BoardFileTest, WriteThenReadKeepsOrderAndValues) {
  const std::vector<Task> tasks = {task("z", "done", "col_done", 3.0), task("a", "todo", "col_todo", 2.5)};
  // Taken before the write, so the file's updatedAt, unix seconds as text, must be at or after it.
  const auto before = std::stoull(unix_seconds_text());
  ASSERT_TRUE(write_board_tasks(root.path(), tasks));
  const std::string text = test::read_bytes(file);
  EXPECT_TRUE(text.starts_with("{\n  \"format\": \"vexo-daily-board\",\n  \"schemaVersion\": 1,\n  \"updatedAt\": \""));
  EXPECT_TRUE(text.ends_with("\n}\n"));
  EXPECT_NE(text.find("\"sortOrder\": 3.0"), std::string::npos);
  auto board = read_board_file(text);
  ASSERT_TRUE(board);
  EXPECT_GE(std::stoull(board->updated_at), before);
  auto read = read_board_tasks(root.path());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_TRUE(task_equals((*read)[0], tasks[0]));
  EXPECT_TRUE(task_equals((*read)[1], tasks[1]));

  ASSERT_TRUE(write_board_tasks(root.path(), {}));
  EXPECT_NE(test::read_bytes(file).find("\"tasks\": []"), std::string::npos);
}

// Validation runs before the disk is touched: a duplicate id is refused and the earlier bytes stay
// as they were.
TEST_F(BoardFileTest, InvalidListLeavesTheFileAlone) {
  ASSERT_TRUE(write_board_tasks(root.path(), {task("a")}));
  const std::string before = test::read_bytes(file);
  EXPECT_EQ(write_board_tasks(root.path(), {task("a"), task("a")}).error().text, "Board tasks are invalid.");
  EXPECT_EQ(test::read_bytes(file), before);
}

// Every failure to read the Board names the file in use and gives the reader's own reason.
TEST_F(BoardFileTest, ReadRefusalsNameTheFile) {
  const std::string named = "The Board file .harrowmere/board.json cannot be read: ";
  // The cases are a wrong format, schemaVersion 2, a well-formed file whose task has an empty id,
  // and a missing tasks field whose text is the JSON reader's own.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"format\":\"vexo-daily-tasks\",\"schemaVersion\":1,\"updatedAt\":\"1\",\"tasks\":[]}", "Board data is invalid."},
      {"{\"format\":\"vexo-daily-board\",\"schemaVersion\":2,\"updatedAt\":\"1\",\"tasks\":[]}", "Board data is invalid."},
      {"{\"format\":\"vexo-daily-board\",\"schemaVersion\":1,\"updatedAt\":\"1\",\"tasks\":[" + std::string(
           "{\"id\":\"\",\"title\":\"\",\"note\":\"\",\"ownerName\":\"\",\"ownerEmail\":\"\",\"status\":\"todo\","
           "\"column\":\"col_todo\",\"sortOrder\":1,\"createdAt\":1,\"updatedAt\":1}]}"),
       "Board tasks are invalid."},
      {"{\"format\":\"vexo-daily-board\",\"schemaVersion\":1,\"updatedAt\":\"1\"}", "missing field `tasks` at line 1 column 63"},
  };
  for (const auto& [bytes, error] : cases) {
    test::write_bytes(file, bytes);
    auto read = read_board_tasks(root.path());
    ASSERT_FALSE(read) << bytes;
    EXPECT_EQ(read.error().text, named + error);
    EXPECT_TRUE(is_unreadable_board(read.error()));
  }
  // The older hidden folder, when it is the one in use, is the one named.
  TempDir older;
  // Only the older folder exists under this root, so the reader uses it. A lone opening brace
  // fails inside the JSON reader.
  test::write_bytes(older / ".vexo-daily/board.json", "{");
  EXPECT_EQ(read_board_tasks(older.path()).error().text,
            "The Board file .vexo-daily/board.json cannot be read: EOF while parsing an object at line 1 column 1");
  // A validation error without the file prefix is not counted as unreadable, even with the
  // invalid_data kind.
  EXPECT_FALSE(is_unreadable_board(Error{ErrorKind::invalid_data, "Board tasks are invalid."}));
}

// A denied stat on an existing Board must come back as an error, since a missing file would read
// as an empty Board.
TEST_F(BoardFileTest, UnreadableMetadataIsNotAnEmptyBoard) {
  ASSERT_TRUE(write_board_tasks(root.path(), {task("a")}));
  test::FaultGuard guard;
  sys::inject_fault(sys::Op::stat, 1, EACCES, 1, "/board.json");
  EXPECT_EQ(read_board_tasks(root.path()).error().text,
            "The Board file .harrowmere/board.json cannot be read: Permission denied (os error 13)");
}

// A save that the file stops says which file and why, and leaves it as it was.
TEST_F(BoardFileTest, SaveRefusalsNameTheFile) {
  // No expected revision means no file should exist yet, and the result is the revision written.
  auto first = save_board_over(root.path(), {task("a")}, std::nullopt);
  ASSERT_TRUE(first) << first.error().text;
  const std::string before = test::read_bytes(file);
  // The save reads board.json before writing, so a denied open is worded as a read failure and
  // only the write fault as a save failure.
  const std::pair<sys::Op, int> faults[] = {{sys::Op::open, EACCES}, {sys::Op::write, ENOSPC}};
  const std::string reasons[] = {"cannot be read: Permission denied (os error 13)",
                                 "could not be saved: No space left on device (os error 28)"};
  for (int n = 0; n < 2; ++n) {
    test::FaultGuard guard;
    // The board.json itself is opened to be read; the save's first write is its new content.
    sys::inject_fault(faults[n].first, 1, faults[n].second, 1, n == 0 ? "/board.json" : "");
    auto refused = save_board_over(root.path(), {task("b")}, *first);
    ASSERT_FALSE(refused) << reasons[n];
    EXPECT_EQ(refused.error().text, "The Board file .harrowmere/board.json " + reasons[n]);
  }
  // Neither refused save changed the bytes.
  EXPECT_EQ(test::read_bytes(file), before);
  EXPECT_EQ(save_board_over(root.path(), {task("a"), task("a")}, *first).error().text, "Board tasks are invalid.");
}

// Another program's write just after our swap is answered with the code the page merges by,
// not as a failure of the Board file.
TEST_F(BoardFileTest, AWriteJustAfterOursIsAnOutsideChange) {
  auto first = save_board_over(root.path(), {task("a")}, std::nullopt);
  ASSERT_TRUE(first) << first.error().text;
  const stdfs::path gate = root / "gate";
  test::write_bytes(gate, "x");
  // The gate file named in the hold variable keeps the held open waiting until the main thread
  // removes it below.
  ASSERT_EQ(setenv("HARROWMERE_FAULT_HOLD", gate.c_str(), 1), 0);
  test::FaultGuard guard;
  // The save's first open of board.json reads its revision; the second is the read-back.
  ASSERT_TRUE(sys::set_faults_from_text("open:2:HOLD:/.harrowmere/board.json"));
  // Starts as a success, so ASSERT_FALSE passes only if the thread stored a failure.
  Result<std::string> saved = std::string();
  std::thread save([&] { saved = save_board_over(root.path(), {task("b")}, *first); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits up to sixty seconds for task b to appear, so the outside write lands after the swap and
  // before the held read-back.
  while (test::read_bytes(file).find(R"("id": "b")") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Asserted only after join, since leaving early with the thread still joinable would end the
  // process.
  const bool swapped = test::read_bytes(file).find(R"("id": "b")") != std::string::npos;
  // An added newline changes the bytes, and so the revision that the read-back finds.
  test::write_bytes(file, test::read_bytes(file) + "\n");
  stdfs::remove(gate);
  save.join();
  unsetenv("HARROWMERE_FAULT_HOLD");
  ASSERT_TRUE(swapped);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().text.starts_with(external_change_error)) << saved.error().text;
}

// A save names the board.json it replaces (none: no file); any other file there stays as it
// is, so an outside edit that lands before the page has reloaded is never written over.
TEST_F(BoardFileTest, SavesOnlyOverTheBoardItWasToldOf) {
  // The save's revision should equal the SHA-256 hex of the bytes on disk, which this lambda
  // recomputes.
  const auto revision_of_file = [&] { return test::sha256_hex(test::read_bytes(file)); };
  auto first = save_board_over(root.path(), {task("a")}, std::nullopt);
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(*first, revision_of_file());
  EXPECT_EQ(read_stored_board(root.path())->revision, *first);

  auto second = save_board_over(root.path(), {task("b")}, *first);
  ASSERT_TRUE(second) << second.error().text;
  EXPECT_EQ(*second, revision_of_file());

  const std::string outside = test::read_bytes(file) + "\n";
  test::write_bytes(file, outside);
  // Both are refused: the known revision no longer matches, and no revision expects no file. The
  // outside bytes survive each attempt.
  for (const std::optional<std::string>& stale : {std::optional<std::string>(*second), std::optional<std::string>()}) {
    auto refused = save_board_over(root.path(), {task("c")}, stale);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, board_changed_error);
    EXPECT_EQ(test::read_bytes(file), outside);
  }
  EXPECT_TRUE(save_board_over(root.path(), {task("c")}, revision_of_file()));
  EXPECT_EQ(read_board_tasks(root.path())->at(0).id, "c");

  // The file gone: only a save that expects none writes it again.
  stdfs::remove(file);
  // With the file deleted, a save expecting a revision is refused and does not recreate the file.
  EXPECT_EQ(save_board_over(root.path(), {task("d")}, *second).error().text, board_changed_error);
  EXPECT_FALSE(stdfs::exists(file));
  EXPECT_TRUE(save_board_over(root.path(), {task("d")}, std::nullopt));
  EXPECT_EQ(read_stored_board(root.path())->revision, revision_of_file());
}

// What the save wrote is ours; the same file changed by anyone else a moment later is not.
TEST(SaveBoardTasks, RecordsWhatItWroteAsItsOwnWrite) {
  // With no active workspace the save is refused, even for a valid empty list.
  WorkspaceService service{WatcherFactory{}};
  EXPECT_EQ(service.save_board_tasks({}, std::nullopt).error().text, "No Workspace is active.");
  TempDir root;
  test::QuietApp app;
  ASSERT_TRUE(service.set_active_workspace(root.path(), app));
  stdfs::create_directory(root / ".harrowmere");
  const stdfs::path board = root / ".harrowmere/board.json";
  // An invalid list is refused here too and leaves no own write recorded.
  EXPECT_EQ(service.save_board_tasks({task("")}, std::nullopt).error().text, "Board tasks are invalid.");
  EXPECT_EQ(holds_own_write(*service.own_writes(), board), false);
  ASSERT_TRUE(service.save_board_tasks({task("b")}, std::nullopt));
  EXPECT_EQ(read_board_tasks(root.path())->at(0).id, "b");
  EXPECT_EQ(holds_own_write(*service.own_writes(), board), true);
  // One appended space makes the record stop matching, so the record follows the bytes written and
  // not only the path.
  test::write_bytes(board, test::read_bytes(board) + " ");
  EXPECT_EQ(holds_own_write(*service.own_writes(), board), false);
}

// Through the command table: the snapshot names the board.json its tasks came from, a save
// answers the revision it wrote, and a save over any other file is refused as an outside change.
using DriverBoard = test::WorkspaceTest;

// The snapshot's boardRevision matches the file and, when sent back, lets a save through whose
// answer is the new on-disk revision. After an outside edit, the old revision is refused with the
// EXTERNAL_CHANGE code and message. A null expectation meets the same code because a file exists.
TEST_F(DriverBoard, TheSnapshotAndEachSaveNameTheBoardTheNextSaveReplaces) {
  const auto on_disk = [&] { return test::sha256_hex(get(".harrowmere/board.json")); };
  const auto save = [&](const std::string& expected) {
    // expectedRevision is raw JSON text: a revision goes in already quoted, or as the literal
    // null.
    return call("save_board_tasks", test::object({{"tasks", "[]"}, {"expectedRevision", expected}}));
  };
  const std::string read = call("load_workspace_snapshot").json().find("boardRevision")->as_string();
  EXPECT_EQ(read, on_disk());
  const auto saved = save(test::quoted(read));
  ASSERT_TRUE(saved.is_ok) << saved.err;
  EXPECT_EQ(saved.json().as_string(), on_disk());

  put(".harrowmere/board.json", get(".harrowmere/board.json") + " ");
  refused("save_board_tasks", test::object({{"tasks", "[]"}, {"expectedRevision", test::quoted(saved.json().as_string())}}),
          "EXTERNAL_CHANGE|The Board changed outside Harrowmere.");
  EXPECT_EQ(save("null").code, "EXTERNAL_CHANGE");
}

}  // namespace
}  // namespace hm
