// The page's calls into the native side and native events out to the page.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "host/reply_pieces.hpp"
#include "json/reader.hpp"
#include "json/utf8.hpp"
#include "platform/process.hpp"
#include "shell/main_loop.hpp"
#include "shell/shell.hpp"

namespace hm::shell {

namespace {

// A call of the page waiting for its answer. The answer may come from any thread; it is
// handed to the web view on the main thread, once.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  Shell* shell;
  std::atomic<bool> answered{false};
};

// Handing the page a reply as the message's answer costs the main thread time in proportion to
// its size: a listing of 40,000 notes (4 MB) held the window for half a second. A reply this
// large is answered with an id, and its text follows as arguments of script calls, a piece
// each (`send_reply_pieces`), which cost a few milliseconds a megabyte.
constexpr std::size_t large_reply_bytes = 256 * 1024;

// A reply that is one string (a drawing) crosses as that text, so the page need not read it out
// of its JSON: at several megabytes that was a second parse of the whole. Text a piece could not
// carry as it is (a NUL arrives changed) goes as JSON. Says whether it goes as text.
bool crosses_as_text(CommandOutcome& outcome) {
  if (!outcome.ok || !outcome.text) return false;
  if (outcome.body.find('\0') == std::string::npos) return true;
  outcome.body = reply_json(outcome);
  outcome.text = false;
  return false;
}

// `outcome.body` is valid UTF-8 by now; `as_text`: it is the reply's string itself, not JSON.
// `cut`: how the body crosses when it is large, none when it is the answer itself.
void answer_on_main(PendingReply* p, CommandOutcome& outcome, bool as_text, std::optional<ReplyCut> cut) {
  std::string body = std::move(outcome.body);
  const bool large = cut.has_value();
  std::string large_text;
  if (large) {
    large_text = std::move(body);
    gchar* id = g_uuid_string_random();
    body = id;
    g_free(id);
  }
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  JSCValue* result = jsc_value_new_object(p->js, nullptr, nullptr);
  JSCValue* ok = jsc_value_new_boolean(p->js, outcome.ok);
  JSCValue* text = jsc_value_new_string_from_bytes(p->js, bytes);
  jsc_value_object_set_property(result, "ok", ok);
  jsc_value_object_set_property(result, large ? "bodyId" : "body", text);
  if (large) {
    JSCValue* count = jsc_value_new_number(p->js, static_cast<double>(cut->pieces.size()));
    jsc_value_object_set_property(result, "bodyPieces", count);
    JSCValue* text_only = jsc_value_new_boolean(p->js, as_text);
    jsc_value_object_set_property(result, "bodyIsText", text_only);
    JSCValue* elements = jsc_value_new_boolean(p->js, cut->elements);
    jsc_value_object_set_property(result, "bodyElements", elements);
    g_object_unref(elements);
    g_object_unref(text_only);
    g_object_unref(count);
  }
  if (!outcome.ok) {
    // A refusal also carries its kind and its code (null when its text has none).
    const std::string code(refusal_code(body));
    JSCValue* kind = jsc_value_new_string(p->js, std::string(kind_name(outcome.kind)).c_str());
    JSCValue* coded = code.empty() ? jsc_value_new_null(p->js) : jsc_value_new_string(p->js, code.c_str());
    jsc_value_object_set_property(result, "kind", kind);
    jsc_value_object_set_property(result, "code", coded);
    g_object_unref(coded);
    g_object_unref(kind);
  }
  webkit_script_message_reply_return_value(p->reply, result);
  g_object_unref(text);
  g_object_unref(ok);
  g_object_unref(result);
  g_bytes_unref(bytes);
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->js);
  // After the answer, so that the page knows the id before its first piece comes.
  if (large) p->shell->send_reply_pieces(body, std::move(large_text), std::move(*cut));
  delete p;
}

ReplyFn reply_for(PendingReply* p) {
  return [p](CommandOutcome outcome) {
    if (p->answered.exchange(true)) return;
    // Checked where the reply was made: for a listing that is its own thread, and the check of
    // its 12 MB at 100,000 notes held the main thread for 80 to 250 ms on a busy machine.
    // First: the check would take a NUL in a text for a fault and replace it.
    const bool as_text = crosses_as_text(outcome);
    outcome.body = valid_utf8(std::move(outcome.body));
    // Cut here too: finding a listing's elements reads all its megabytes.
    std::optional<ReplyCut> cut;
    if (outcome.ok && (as_text || outcome.body.size() > large_reply_bytes)) cut = cut_reply(outcome.body, !as_text);
    run_on_main_loop([p, outcome = std::move(outcome), as_text, cut = std::move(cut)]() mutable {
      answer_on_main(p, outcome, as_text, std::move(cut));
    });
  };
}

std::string js_string_property(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::string out;
  if (v != nullptr && jsc_value_is_string(v)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(v);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    out.assign(data ? data : "", size);
    g_bytes_unref(bytes);
  }
  if (v != nullptr) g_object_unref(v);
  return out;
}

// The commands that run beside the main thread, each on its own of `listings_`.
constexpr std::array<std::string_view, 3> listing_commands = {"load_workspace_snapshot", "list_workspace_files",
                                                              "list_workspace_directories"};

}  // namespace

gboolean Shell::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  static_cast<Shell*>(self)->handle_message(message, reply);
  return TRUE;
}

void Shell::handle_message(JSCValue* message, WebKitScriptMessageReply* reply) {
  // Only our own page, in the top frame where the key was given, may call. A frame or page
  // of any other origin has no key, and a page that navigated away is no longer ours.
  const char* page = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!jsc_value_is_object(message) || js_string_property(message, "key") != launch_key_ || page == nullptr ||
      !is_own_page(page)) {
    webkit_script_message_reply_return_error_message(reply, "This page may not call Harrowmere.");
    return;
  }
  std::string command = js_string_property(message, "cmd");
  std::string args_text = js_string_property(message, "args");

  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), this};
  ReplyFn answer = reply_for(pending);
  try {
    // A whole backup is read beside the main thread, with the rest of its restore.
    if (CommandTable::is_transfer(command)) return run_transfer(command, std::move(args_text), answer);
    auto args = json::parse(args_text);
    if (!args) return answer(rejected(args.error().text, ErrorKind::invalid_input));
    dispatch(command, *args, answer);
  } catch (const std::exception& e) {
    answer(rejected(e.what(), ErrorKind::other));
  } catch (...) {
    answer(rejected("The command " + command + " failed.", ErrorKind::other));
  }
}

void Shell::dispatch(const std::string& command, const json::Value& args, ReplyFn reply) {
  if (auto shell_command = shell_command_of(command)) {
    switch (context_.permissions.check(label_, command)) {
      case ShellVerdict::not_found: return reply(rejected(not_found_text(command), ErrorKind::not_found));
      case ShellVerdict::not_allowed: return reply(rejected(not_allowed_text(command), ErrorKind::permission_denied));
      case ShellVerdict::allowed: break;
    }
    auto dot = shell_command->find('.');
    CommandGroup* g = group(shell_command->substr(0, dot));
    if (g == nullptr || !g->handle(shell_command->substr(dot + 1), args, reply))
      reply(rejected(not_found_text(command), ErrorKind::not_found));
    return;
  }
  // A listing (and the snapshot, which lists too) walks the whole Workspace, which on a large
  // one takes long enough to stall the window while an outside program fills a folder; these
  // only read, so they run beside the main thread and their answers come back through the main
  // loop like any other. Each command has a thread of its own, where its calls run one after
  // another: the page asks for all three at start and waits for the last.
  if (auto found = std::ranges::find(listing_commands, command); found != listing_commands.end()) {
    auto run = [table = parts_.table.get(), command, args, reply] {
      if (!table->dispatch(command, args, reply)) reply(rejected(not_found_text(command), ErrorKind::not_found));
    };
    if (listings_[static_cast<std::size_t>(found - listing_commands.begin())].post(run)) return;
  }
  if (!parts_.table->dispatch(command, args, reply)) reply(rejected(not_found_text(command), ErrorKind::not_found));
}

void Shell::run_transfer(const std::string& command, std::string args_text, ReplyFn reply) {
  // A restore of thousands of notes takes many seconds: on the main thread the window would not
  // answer meanwhile, and a user who ended it as hung would be left with half a restore. The
  // page holds its own writes until the transfer has answered.
  ++transfers_running_;
  // A page that asks for a transfer's next step is at work on its answer to the close. Other
  // calls do not count: a page stuck in its close handler may still read notes for ever.
  restart_close_wait();
  try {
    parts_.table->dispatch_transfer(command, std::move(args_text), [this, reply](CommandOutcome outcome) {
      // Counted as answered even when the answer fails: a close would wait for it for ever.
      struct Answered {
        Shell* shell;
        ~Answered() {
          try {
            run_on_main_loop([shell = shell] { shell->transfer_answered(); });
          } catch (...) {
          }
        }
      } answered{this};
      reply(std::move(outcome));
    });
  } catch (...) {
    --transfers_running_;
    throw;
  }
}

void Shell::transfer_answered() {
  --transfers_running_;
  // With this answer the page goes on to the transfer's next step, or to its answer to the close.
  restart_close_wait();
}

void Shell::restart_close_wait() {
  if (closing_ == Closing::asking_page || closing_ == Closing::ending) arm_close_timer();
}

void Shell::prepare_start() {
  const auto thread_of = [this](std::string_view command) -> sys::Worker& {
    return listings_[static_cast<std::size_t>(std::ranges::find(listing_commands, command) - listing_commands.begin())];
  };
  // On the notes' listing thread, so that the page's first question waits for it there.
  (void)thread_of("list_workspace_files").post([table = parts_.table.get()] { table->prepare_file_listing(); });
  // The snapshot's thread is idle until the page has its answer to the bootstrap.
  (void)thread_of("load_workspace_snapshot").post([table = parts_.table.get()] { table->prepare_bootstrap(); });
}

void Shell::send_reply_pieces(const std::string& id, std::string text, ReplyCut cut) {
  if (cut.pieces.empty()) return;
  auto reply = std::make_shared<const LargeReply>(LargeReply{id, std::move(text), std::move(cut), document_serial_});
  post_to_main_loop([this, reply] { send_reply_piece(reply, 0); });
}

void Shell::send_reply_piece(const std::shared_ptr<const LargeReply>& reply, std::size_t index) {
  // A document loaded meanwhile is sent none of the old one's.
  if (view_ == nullptr || reply->document != document_serial_) return;
  // The text and the id travel as arguments, never as script text.
  static constexpr const char* script =
      "const hooks = window.__HARROWMERE_SHELL_HOOKS__; if (hooks) hooks.replyPiece(id, index, piece);";
  const auto& pieces = reply->cut.pieces;
  const bool elements = reply->cut.elements;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_string(reply->id.c_str()));
  g_variant_builder_add(&args, "{sv}", "index", g_variant_new_double(static_cast<double>(index)));
  // The text is checked UTF-8 and JSON, which has no raw NUL: the copy is the whole piece.
  const std::string_view piece = std::string_view(reply->text).substr(pieces[index].offset, pieces[index].size);
  const std::size_t brackets = elements ? 2 : 0;
  auto* copy = static_cast<gchar*>(g_malloc(piece.size() + brackets + 1));
  std::memcpy(copy + brackets / 2, piece.data(), piece.size());
  if (elements) {
    copy[0] = '[';
    copy[piece.size() + 1] = ']';
  }
  copy[piece.size() + brackets] = '\0';
  g_variant_builder_add(&args, "{sv}", "piece", g_variant_new_take_string(copy));
  webkit_web_view_call_async_javascript_function(view_, script, -1, g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
  if (index + 1 < pieces.size()) {
    // A piece a main-loop turn, each posted when the one before it has gone: keys, frames and
    // the answers made meanwhile (another list, a note read) go between them rather than wait
    // behind every piece of a large reply, and two large replies take turns.
    post_to_main_loop([this, reply, index] { send_reply_piece(reply, index + 1); });
    return;
  }
  release_memory_after_replies();
}

void Shell::release_memory_after_replies() {
  // The allocator would keep what a large reply and the listing behind it freed (megabytes at
  // 100,000 notes) for reuse, and the program would hold it for as long as it idles. The web
  // view lets go of its copies of the pieces only some time after the last has gone, and the
  // start's replies come in a burst: the heap is trimmed once, when large replies have stopped
  // coming for a while.
  constexpr guint quiet_ms = 1500;
  if (trim_timer_) g_source_remove(trim_timer_);
  trim_timer_ = g_timeout_add(
      quiet_ms,
      [](gpointer self) -> gboolean {
        static_cast<Shell*>(self)->trim_timer_ = 0;
        sys::release_free_heap_memory();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Shell::add_listener(const std::string& event, std::uint64_t id) { listeners_[event].insert(id); }

void Shell::remove_listener(const std::string& event, std::uint64_t id) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(id);
  if (it->second.empty()) listeners_.erase(it);
}

void Shell::deliver_event(const std::string& event, const std::string& payload_json) {
  auto it = listeners_.find(event);
  if (view_ == nullptr || it == listeners_.end()) return;
  // The event and its payload travel as arguments, never as script text.
  static constexpr const char* body =
      "const hooks = window.__HARROWMERE_SHELL_HOOKS__; if (hooks) hooks.deliver(event, id, payload);";
  const std::string name = valid_utf8(event);
  const std::string payload = valid_utf8(payload_json);
  for (std::uint64_t id : it->second) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&args, "{sv}", "id", g_variant_new_double(static_cast<double>(id)));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    webkit_web_view_call_async_javascript_function(
        view_, body, -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer) {
          GError* error = nullptr;
          if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
            g_object_unref(v);
          if (error) {
            std::fprintf(stderr, "harrowmere: an event listener failed: %s\n", error->message);
            g_error_free(error);
          }
        },
        nullptr);
  }
}

}  // namespace hm::shell
