/*
 * Turns the page's named commands into WorkspaceService operations and replies. A static table
 * maps most names to handlers that read their arguments with an ArgumentReader, run one operation
 * and turn its Result or Status into a CommandOutcome with a JSON body. `dispatch` routes the
 * rest. Transfer commands go to the `transfers_` queue, or run inline when it takes nothing. The
 * folder picker and content search run on threads of `tasks_`. The first bootstrap may be answered
 * from a run started ahead by `prepare_bootstrap`, with `ahead_` shared under its mutex. Every
 * reply leaves through `deliver`, and `run_handler` turns any exception into a "Command … failed."
 * refusal.
 */
#include "commands/command_table.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/arguments.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "records/records.hpp"
#include "workspace/lifecycle/remembered.hpp"
#include "workspace/ops/service.hpp"
#include "workspace/watching/app_handle.hpp"

namespace hm {

namespace {

// References handed to one handler, valid only for the length of `run_handler`.
struct Call {
  WorkspaceService& service;
  AppHandle& app;
  ArgumentReader& args;
};

using Handler = CommandOutcome (*)(Call&);


// Yields the text as a quoted, escaped JSON string literal.
std::string json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

std::string encode(const std::string& text) { return json_string(text); }
std::string encode(const std::optional<std::string>& text) { return text ? json_string(*text) : "null"; }
// Declared ahead so the optional template below can find it. For a vector of standard types,
// lookup at instantiation searches only namespace std, not hm.
std::string encode(const std::vector<std::string>& texts);
template <class T>
std::string encode(const std::optional<T>& value) {
  return value ? encode(*value) : "null";
}
std::string encode(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (const auto& text : texts) {
    // A comma goes before every element except the first, since a size above one means something
    // follows the bracket. For {"a","b"} this gives ["a","b"].
    if (out.size() > 1) out += ',';
    json::append_string(out, text);
  }
  return out += ']';
}
template <class Record>
std::string encode(const Record& record) {
  return to_json(record);
}

template <class T>
CommandOutcome answer(const Result<T>& result) {
  if (!result) return refusal(result.error());
  return {true, encode(*result)};
}
// A string reply that crosses as the string itself; none stays JSON null.
CommandOutcome text_answer(Result<std::optional<std::string>> result) {
  if (!result) return refusal(result.error());
  if (!*result) return {true, "null"};
  // The fourth field marks the body as plain text, which `reply_json` quotes later, so the note
  // ink crosses as the string itself. The error kind is only a filler on success.
  return {true, std::move(**result), ErrorKind::other, true};
}
// A reply the operation wrote as JSON itself.
CommandOutcome json_answer(Result<std::string> result) {
  if (!result) return refusal(result.error());
  return {true, std::move(*result)};
}
CommandOutcome answer(const Status& result) {
  if (!result) return refusal(result.error());
  // A successful Status carries no value, so the page gets JSON null.
  return {true, "null"};
}

CommandOutcome arguments_refused(const ArgumentReader& args) {
  // Argument failures always reach the page as invalid_input, with the reader's first failure
  // text.
  return refusal(Error{ErrorKind::invalid_input, args.error()});
}

// Each row reads its arguments in the table's order; the operation runs only when all of them read.
#define HM_ARGS_READ(call) \
  if ((call).args.failed()) return arguments_refused((call).args)

// size: a table of data
const std::unordered_map<std::string_view, Handler>& handlers() {
  // Built once on first use; a function-local static is initialized thread-safely. Its string_view
  // keys point at string literals, so they never dangle.
  static const std::unordered_map<std::string_view, Handler> table{
      {"bootstrap_workspace", [](Call& c) { return answer(c.service.bootstrap_workspace(c.app)); }},
      {"activate_workspace",
       [](Call& c) {
         auto path = c.args.text("path");
         // JSON false asks before using a non-empty folder, and true allows it. A missing key
         // fails the whole command rather than defaulting.
         auto non_empty = c.args.option("allowNonEmpty", NonEmptyFolder::ask, NonEmptyFolder::allow);
         HM_ARGS_READ(c);
         return answer(c.service.activate_workspace(c.app, path, non_empty));
       }},
      {"return_to_default_workspace",
       [](Call& c) {
         auto non_empty = c.args.option("allowNonEmpty", NonEmptyFolder::ask, NonEmptyFolder::allow);
         HM_ARGS_READ(c);
         return answer(c.service.return_to_default_workspace(c.app, non_empty));
       }},
      {"inspect_workspace_candidate",
       [](Call& c) {
         auto path = c.args.text("path");
         HM_ARGS_READ(c);
         // Runs without the service instance or the handle; it only inspects the given path.
         return answer(WorkspaceService::inspect_workspace_candidate(path));
       }},
      {"open_workspace_folder", [](Call& c) { return answer(c.service.open_workspace_folder(c.app)); }},
      {"save_native_settings",
       [](Call& c) {
         auto name = c.args.text("workspaceName");
         auto theme = c.args.text("theme");
         HM_ARGS_READ(c);
         return answer(c.service.save_native_settings(name, theme));
       }},
      {"load_workspace_snapshot", [](Call& c) { return answer(c.service.load_workspace_snapshot(c.app)); }},
      {"read_workspace_file",
       [](Call& c) {
         auto path = c.args.text("relativePath");
         HM_ARGS_READ(c);
         return answer(c.service.read_workspace_file(path));
       }},
      {"save_workspace_file",
       [](Call& c) {
         auto path = c.args.text("relativePath");
         auto content = c.args.text("content");
         // An absent or null revision means the save has no expected revision to compare against.
         auto revision = c.args.optional_text("expectedRevision");
         // "force" true overwrites a changed file, and false refuses the save.
         auto if_changed = c.args.option("force", IfChanged::refuse, IfChanged::overwrite);
         HM_ARGS_READ(c);
         return answer(c.service.save_workspace_file(path, content, revision, if_changed));
       }},
      {"save_workspace_file_copy",
       [](Call& c) {
         auto path = c.args.text("relativePath");
         auto content = c.args.text("content");
         HM_ARGS_READ(c);
         return answer(c.service.save_workspace_file_copy(path, content));
       }},
      {"keep_unsaved_text",
       [](Call& c) {
         auto key = c.args.text("key");
         auto path = c.args.optional_text("relativePath");
         // Reads run in the order key, relativePath, content, so when several are bad the reply
         // names the earliest one.
         auto content = c.args.text("content");
         HM_ARGS_READ(c);
         return answer(c.service.keep_unsaved_text(key, path, content));
       }},
      {"keep_replaced_text",
       [](Call& c) {
         auto path = c.args.optional_text("relativePath");
         auto content = c.args.text("content");
         HM_ARGS_READ(c);
         return answer(c.service.keep_replaced_text(path, content));
       }},
      {"drop_unsaved_text",
       [](Call& c) {
         auto key = c.args.text("key");
         HM_ARGS_READ(c);
         return answer(c.service.drop_unsaved_text(key));
       }},
      {"rename_workspace_file",
       [](Call& c) {
         auto from = c.args.text("from");
         auto to = c.args.text("to");
         HM_ARGS_READ(c);
         return answer(c.service.rename_workspace_file(from, to));
       }},
      {"delete_workspace_file",
       [](Call& c) {
         auto path = c.args.text("relativePath");
         HM_ARGS_READ(c);
         return answer(c.service.delete_workspace_file(path));
       }},
      {"create_workspace_folder",
       [](Call& c) {
         auto path = c.args.text("relativePath");
         HM_ARGS_READ(c);
         return answer(c.service.create_workspace_folder(path));
       }},
      {"move_workspace_folder",
       [](Call& c) {
         auto from = c.args.text("from");
         auto to = c.args.text("to");
         HM_ARGS_READ(c);
         return answer(c.service.move_workspace_folder(from, to));
       }},
      {"list_workspace_files", [](Call& c) { return json_answer(c.service.list_workspace_files_json()); }},
      {"list_workspace_directories", [](Call& c) { return answer(c.service.list_workspace_directories()); }},
      {"read_daily_note",
       [](Call& c) {
         auto date = c.args.text("date");
         HM_ARGS_READ(c);
         return answer(c.service.read_daily_note(date));
       }},
      {"save_daily_note",
       [](Call& c) {
         auto date = c.args.text("date");
         auto content = c.args.text("content");
         auto revision = c.args.optional_text("expectedRevision");
         auto if_changed = c.args.option("force", IfChanged::refuse, IfChanged::overwrite);
         HM_ARGS_READ(c);
         return answer(c.service.save_daily_note(date, content, revision, if_changed));
       }},
      {"save_daily_copy",
       [](Call& c) {
         auto date = c.args.text("date");
         auto content = c.args.text("content");
         HM_ARGS_READ(c);
         return answer(c.service.save_daily_copy(date, content));
       }},
      {"save_daily_settings",
       [](Call& c) {
         auto folder = c.args.text("folder");
         auto layout = c.args.text("layout");
         HM_ARGS_READ(c);
         return answer(c.service.save_daily_settings(folder, layout));
       }},
      {"read_note_ink",
       [](Call& c) {
         auto path = c.args.text("relativePath");
         HM_ARGS_READ(c);
         // Goes through `text_answer`, so the ink text crosses unquoted inside the reply and a
         // missing ink stays null.
         return text_answer(c.service.read_note_ink(path));
       }},
      {"save_note_ink",
       [](Call& c) {
         auto path = c.args.text("relativePath");
         // Content here may be null or absent, which reaches the service as an empty optional.
         auto content = c.args.optional_text("content");
         auto revision = c.args.optional_text("expectedRevision");
         HM_ARGS_READ(c);
         return answer(c.service.save_note_ink(path, content, revision));
       }},
      {"save_board_tasks",
       [](Call& c) {
         auto tasks = c.args.task_list("tasks");
         auto expected = c.args.optional_text("expectedRevision");
         HM_ARGS_READ(c);
         return answer(c.service.save_board_tasks(std::move(tasks), expected));
       }},
      {"preview_browser_migration",
       [](Call& c) {
         auto data = c.args.workspace_data("data");
         HM_ARGS_READ(c);
         return answer(c.service.preview_browser_migration(data));
       }},
      {"migrate_browser_workspace",
       [](Call& c) {
         auto data = c.args.workspace_data("data");
         auto choice = c.args.migration_choice("choice");
         HM_ARGS_READ(c);
         return answer(c.service.migrate_browser_workspace(data, choice));
       }},
      {"replace_workspace_snapshot",
       [](Call& c) {
         auto data = c.args.workspace_data("data");
         // "replace" true replaces the Workspace contents, and false merges into them.
         auto mode = c.args.option("replace", RestoreMode::merge, RestoreMode::replace);
         HM_ARGS_READ(c);
         return answer(c.service.replace_workspace_snapshot(data, mode));
       }},
      {"preview_workspace_file_import",
       [](Call& c) {
         auto files = c.args.file_map("files");
         // The choice is optional for the preview, but the import below requires it.
         auto choice = c.args.optional_migration_choice("choice");
         HM_ARGS_READ(c);
         return answer(c.service.preview_workspace_file_import(files, choice));
       }},
      {"import_workspace_file_bundle",
       [](Call& c) {
         auto files = c.args.file_map("files");
         auto choice = c.args.migration_choice("choice");
         auto mode = c.args.option("replace", RestoreMode::merge, RestoreMode::replace);
         HM_ARGS_READ(c);
         return answer(c.service.import_workspace_file_bundle(files, choice, mode));
       }},
      {"list_supported_files", [](Call& c) { return answer(c.service.list_supported_files()); }},
      // Our only web view is the main window's own, so the calling window always reads.
      {"disable_scribble", [](Call&) { return CommandOutcome{true, "null"}; }},
      {"remember_window_mode",
       [](Call& c) {
         auto mode = c.args.text("mode");
         HM_ARGS_READ(c);
         // A free function, not a service operation, so it does not touch the active Workspace.
         return answer(remember_window_mode(mode));
       }},
  };
  return table;
}

#undef HM_ARGS_READ

// These five commands go through `post_transfer` instead of running on the caller's thread.
// `is_transfer` searches this list linearly.
constexpr std::array<std::string_view, 5> transfer_commands = {
    "preview_browser_migration", "migrate_browser_workspace", "replace_workspace_snapshot",
    "preview_workspace_file_import", "import_workspace_file_bundle"};

// Swallows anything the reply callback throws, so a broken channel never unwinds into `dispatch`
// or a worker thread.
void deliver(const ReplyFn& reply, CommandOutcome outcome) {
  try {
    reply(std::move(outcome));
  } catch (...) {
    // The channel back to the caller failed; there is nobody left to answer.
  }
}

// For command "read_daily_note" and an exception saying "boom", the text is "Command
// read_daily_note failed: boom.". With no exception or an empty message it is "Command
// read_daily_note failed.". The kind is always other.
CommandOutcome failure_text(std::string_view name, const std::exception* e) {
  std::string text = "Command " + std::string(name) + " failed";
  if (e != nullptr && *e->what() != '\0') text += std::string(": ") + e->what();
  return refusal(Error{ErrorKind::other, text + "."});
}

// The picker blocks until the user closes it, so it runs on a thread of its own while the
// other commands go on. It never rejects: anything that keeps it from giving a folder is null.
void choose_folder_task(AppHandle& app, ReplyFn reply) {
  std::optional<std::string> folder;
  try {
    // A picker that throws is treated like one the user closed.
    folder = WorkspaceService::choose_workspace_folder(app);
  } catch (...) {
    folder.reset();
  }
  std::string body;
  try {
    // Encoding can still throw (for example on allocation), and the fallback keeps the promise of
    // always answering with success.
    body = encode(folder);
  } catch (...) {
    body = "null";
  }
  deliver(reply, {true, std::move(body)});
}

// A content search reads the whole Workspace, so it runs on a thread of its own while the
// other commands go on. Its ticket is taken here, where calls arrive in order, so that a newer
// query supersedes an older one whichever thread starts first; a superseded search answers null.
void search_task(WorkspaceService& service, std::string query, std::uint64_t ticket, ReplyFn reply) {
  CommandOutcome outcome;
  try {
    // The search runs on a worker thread, so every exception must be caught here and turned into a
    // reply.
    outcome = answer(service.search_workspace_notes(query, ticket));
  } catch (const std::exception& e) {
    outcome = failure_text("search_workspace_notes", &e);
  } catch (...) {
    outcome = failure_text("search_workspace_notes", nullptr);
  }
  deliver(reply, std::move(outcome));
}

}  // namespace

// The query is read on the calling thread, so a bad argument is answered at once without starting
// a thread. Every path, including a failure to start the thread, ends in a reply, and the method
// always returns true.
bool CommandTable::dispatch_search(const json::Value& args, const ReplyFn& reply) {
  constexpr std::string_view name = "search_workspace_notes";
  try {
    ArgumentReader reader(name, args);
    auto query = reader.text("query");
    if (reader.failed()) {
      deliver(reply, arguments_refused(reader));
      return true;
    }
    // Taken before the thread starts. A later call therefore always holds a newer ticket, whatever
    // order the threads actually run in.
    const std::uint64_t ticket = service_.take_search_ticket();
    // The service is captured by reference and the query is moved in. This relies on the
    // destructor joining `tasks_` while the service still exists.
    tasks_.start([&service = service_, query = std::move(query), ticket, reply] {
      search_task(service, query, ticket, reply);
    });
  } catch (const std::exception& e) {
    deliver(reply, failure_text(name, &e));
  } catch (...) {
    deliver(reply, failure_text(name, nullptr));
  }
  return true;
}

// Anything that is not a named kind, including ErrorKind::other and any out-of-range value, falls
// through to "other".
std::string_view kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::not_found: return "not-found";
    case ErrorKind::permission_denied: return "permission-denied";
    case ErrorKind::already_exists: return "already-exists";
    case ErrorKind::invalid_input: return "invalid-input";
    case ErrorKind::invalid_data: return "invalid-data";
    case ErrorKind::os: return "os";
    case ErrorKind::other: break;
  }
  return "other";
}

// Takes the prefix before the first '|' when it is non-empty and made only of capitals and
// underscores. "FOLDER_BUSY|text" gives "FOLDER_BUSY". "|text", "Busy|text" and text without a bar
// give an empty view.
std::string_view refusal_code(std::string_view text) {
  const auto bar = text.find('|');
  if (bar == 0 || bar == std::string_view::npos) return {};
  const std::string_view code = text.substr(0, bar);
  for (char c : code)
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return {};
  return code;
}

// Plain-text outcomes are quoted here; every other body is already JSON.
std::string reply_json(const CommandOutcome& outcome) { return outcome.text ? json_string(outcome.body) : outcome.body; }

// Only references are held, so the service and the handle must outlive the table and its threads.
CommandTable::CommandTable(WorkspaceService& service, AppHandle& app) : service_(service), app_(app) {}

CommandTable::~CommandTable() {
  // A newer ticket supersedes the search under way, which then stops before its next read.
  (void)service_.take_search_ticket();
}  // the threads are joined here, before the service and the handle they use can go

void CommandTable::prepare_file_listing() { service_.prepare_file_listing(); }

// Runs the bootstrap before the page asks, but only when the service says start opens the
// Workspace as it is. If the page has already asked, its own call runs normally and nothing is
// done here. `started` is set under the lock before running, so an ask that arrives meanwhile
// waits for this result instead of running a second bootstrap.
void CommandTable::prepare_bootstrap() {
  if (!service_.start_opens_workspace_as_it_is()) return;
  {
    std::lock_guard lock(ahead_.mutex);
    if (ahead_.asked) return;
    ahead_.started = true;
  }
  auto outcome = run_handler("bootstrap_workspace", json::Value(json::Object{}));
  ReplyFn waiting;
  {
    std::lock_guard lock(ahead_.mutex);
    // A reply parked by the page while the run was under way takes the outcome now. Otherwise it
    // is kept for the first ask. Delivery happens after the lock is released.
    if (ahead_.waiting) {
      waiting = std::move(ahead_.waiting);
    } else {
      ahead_.outcome = std::move(outcome);
    }
  }
  if (waiting) deliver(waiting, std::move(outcome));
}

bool CommandTable::answer_from_prepared_bootstrap(const ReplyFn& reply) {
  // Only the first ask can use the prepared run. If the run never started, false sends the caller
  // to an ordinary run. Sequence: prepare sets started, the page asks before it ends, and the
  // reply is parked and later delivered by `prepare_bootstrap`. If the page asks first, started is
  // still false, so this returns false and `prepare_bootstrap` then sees asked and stops.
  std::unique_lock lock(ahead_.mutex);
  const bool first = !ahead_.asked;
  ahead_.asked = true;
  if (!first || !ahead_.started) return false;
  if (!ahead_.outcome) {
    ahead_.waiting = reply;
    return true;
  }
  auto outcome = std::move(*ahead_.outcome);
  ahead_.outcome.reset();
  lock.unlock();
  deliver(reply, std::move(outcome));
  return true;
}

bool CommandTable::is_transfer(std::string_view name) {
  return std::ranges::find(transfer_commands, name) != transfer_commands.end();
}

void CommandTable::dispatch_transfer(std::string_view name, std::string args_text, ReplyFn reply) {
  // The raw argument text sits behind a shared pointer so the copyable job shares one copy.
  // Parsing happens on the transfer thread, and a parse failure becomes an invalid_input refusal.
  auto text = std::make_shared<const std::string>(std::move(args_text));
  post_transfer(
      name,
      [text]() -> Result<json::Value> {
        auto args = json::parse(*text);
        if (!args) return fail(ErrorKind::invalid_input, args.error().text);
        return std::move(*args);
      },
      std::move(reply));
}

void CommandTable::post_transfer(std::string_view name, std::function<Result<json::Value>()> args, ReplyFn reply) {
  // The job is shared so the posted wrapper stays cheap to copy and can still be run here. The
  // name is copied into a std::string because the caller's view may not outlive the job.
  auto job = std::make_shared<std::function<void()>>(
      [this, name = std::string(name), args = std::move(args), reply = std::move(reply)] {
        CommandOutcome outcome;
        try {
          auto value = args();
          outcome = value ? run_handler(name, *value) : refusal(value.error());
        } catch (const std::exception& e) {
          outcome = failure_text(name, &e);
        } catch (...) {
          outcome = failure_text(name, nullptr);
        }
        deliver(reply, std::move(outcome));
      });
  // Without a thread it runs here, as every command once did.
  if (!transfers_.post([job] { (*job)(); })) (*job)();
}

bool CommandTable::dispatch(std::string_view name, const json::Value& args, ReplyFn reply) {
  if (is_transfer(name)) {
    // The arguments are copied into the job, since it may run after `dispatch` returns and the
    // caller's value is gone.
    post_transfer(name, [args]() -> Result<json::Value> { return args; }, std::move(reply));
    return true;
  }
  if (name == "choose_workspace_folder") {
    try {
      // Only the handle is captured by reference; the reply is copied, because the picker thread
      // outlives this call.
      tasks_.start([&app = app_, reply] { choose_folder_task(app, reply); });
    } catch (...) {
      // No thread, no picker: the same answer as a picker that could not open.
      deliver(reply, {true, "null"});
    }
    return true;
  }
  if (name == "search_workspace_notes") return dispatch_search(args, reply);
  // An unknown name returns false without calling the reply, leaving the answer to the caller.
  if (!handlers().contains(name)) return false;
  // Only a bootstrap that `answer_from_prepared_bootstrap` could serve or park returns here;
  // otherwise it runs normally below.
  if (name == "bootstrap_workspace" && answer_from_prepared_bootstrap(reply)) return true;
  deliver(reply, run_handler(name, args));
  return true;
}

CommandOutcome CommandTable::run_handler(std::string_view name, const json::Value& args) {
  // Exceptions from reading arguments, from the operation or from the table lookup all become a
  // refusal naming the command.
  try {
    ArgumentReader reader(name, args);
    Call call{service_, app_, reader};
    return handlers().at(name)(call);
  } catch (const std::exception& e) {
    return failure_text(name, &e);
  } catch (...) {
    return failure_text(name, nullptr);
  }
}

}  // namespace hm
