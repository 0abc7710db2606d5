#pragma once
// The native side's only door for the page: finds a command by name, reads its arguments in
// a fixed order, calls one operation of the Workspace service and answers exactly once.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "platform/error.hpp"
#include "platform/threads.hpp"

namespace hm {

class AppHandle;
class WorkspaceService;

struct CommandOutcome {
  bool ok;           // true: `body` is the compact JSON reply; false: `body` is the plain error text
  std::string body;
  ErrorKind kind = ErrorKind::other;  // of a refusal: the page tells refusals apart by it, not by text
  // A reply that is one string (a drawing, megabytes of it) may come as that string itself,
  // valid UTF-8: writing it as JSON only for the window to read it back out cost more than
  // reading the file. Whoever needs JSON writes it (`reply_json`).
  bool text = false;
};

// The reply as JSON, whether it came as JSON or as its string.
std::string reply_json(const CommandOutcome& outcome);

// A refusal as it goes out: the error's text and kind.
inline CommandOutcome refusal(const Error& error) { return {false, error.text, error.kind}; }
// A refusal's kind as the page reads it ("not-found", "already-exists", ...).
std::string_view kind_name(ErrorKind kind);
// The code a coded refusal text begins with ("EXTERNAL_CHANGE" of "EXTERNAL_CHANGE|This file
// changed outside Harrowmere."), or empty. The page reads it from here and never from the text.
std::string_view refusal_code(std::string_view text);
using ReplyFn = std::function<void(CommandOutcome)>;

class CommandTable {
 public:
  CommandTable(WorkspaceService& service, AppHandle& app);
  // Ends a search under way early (it answers null) and waits for every command still running
  // on a thread of its own to answer; a transfer still waiting for its turn never starts. A
  // folder picker left open must have been answered first: the handle's owner closes it before
  // the table goes.
  ~CommandTable();
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;
  // false: no such command (the caller answers "Command {name} not found"). Otherwise `reply` is
  // called exactly once: synchronously for the synchronous commands, from a worker thread for
  // choose_workspace_folder (which never rejects), for search_workspace_notes (whose
  // arguments are read, and refused, synchronously) and for the transfers.
  bool dispatch(std::string_view name, const json::Value& args, ReplyFn reply);
  // The restores, merges and imports and their previews read, and write, every note of a backup
  // or of the Workspace: a large one takes many seconds, which the caller must not wait for.
  // They run on one thread of their own, one after another in the order they came, and answer
  // from there.
  static bool is_transfer(std::string_view name);
  // `dispatch` of a transfer whose arguments are still JSON text: a whole backup is read on
  // that thread too.
  void dispatch_transfer(std::string_view name, std::string args_text, ReplyFn reply);
  // Lists the Workspace start-up will open ahead of the page's question (the service's
  // `prepare_file_listing`): run where `list_workspace_files` runs, before its first call.
  void prepare_file_listing();
  // Opens the Workspace start-up opens as it is (the remembered one, when it is initialized)
  // while the window starts, and answers the first `bootstrap_workspace` with what that gave,
  // at once or when it ends: on a Workspace of many thousand notes its sweep and its watches
  // take a tenth of a second and more. Nothing is done ahead once that call has come. Run once,
  // on a thread of its own.
  void prepare_bootstrap();

 private:
  bool dispatch_search(const json::Value& args, const ReplyFn& reply);
  // Runs the transfer `name` on `transfers_` with the arguments `args` gives there.
  void post_transfer(std::string_view name, std::function<Result<json::Value>()> args, ReplyFn reply);
  CommandOutcome run_handler(std::string_view name, const json::Value& args);
  // Takes the first `bootstrap_workspace`: answers it from `prepare_bootstrap` (now or when
  // that ends) and says so, or ends what `prepare_bootstrap` may still do and says it did not.
  bool answer_from_prepared_bootstrap(const ReplyFn& reply);

  struct PreparedBootstrap {
    std::mutex mutex;
    bool started = false;  // `prepare_bootstrap` runs the command
    bool asked = false;    // the first `bootstrap_workspace` came
    std::optional<CommandOutcome> outcome;
    ReplyFn waiting;  // the first call, when it came before the outcome
  };
  PreparedBootstrap ahead_;

  WorkspaceService& service_;
  AppHandle& app_;
  sys::OwnedThreads tasks_;  // the searches and folder pickers under way; joined second
  // The transfers, in the order they came; ended first, once the one under way has answered.
  sys::Worker transfers_;
};

}  // namespace hm
