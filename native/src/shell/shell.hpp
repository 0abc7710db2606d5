#pragma once
// Our window shell on WebKitGTK: one GTK application with the main window from the context,
// its web view on the harrowmere:// scheme, the bridge that carries the page's calls to the
// command groups and the command table, and native events back to the page.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "commands/command_table.hpp"
#include "host/app_context.hpp"
#include "host/reply_pieces.hpp"
#include "platform/error.hpp"
#include "platform/threads.hpp"
#include "shell/command_group.hpp"

namespace hm::shell {

class GtkAppHandle;

// An address on our own origin (harrowmere://app), the only one the window shows.
bool is_own_page(std::string_view uri);

struct ShellOptions {
  bool automation = false;  // let WebKit's WebDriver drive the main web view
};

// What start-up registered, handed to the shell, which keeps it for its life.
struct ShellParts {
  std::unique_ptr<GtkAppHandle> handle;
  std::vector<std::unique_ptr<CommandGroup>> groups;
  std::vector<std::shared_ptr<void>> managed;  // the shared values the commands use
  std::unique_ptr<CommandTable> table;         // refers to the values above and the handle
};

class Shell {
 public:
  Shell(AppContext context, ShellParts parts, ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Opens the display, registers the application and prepares the web context; fails without
  // a display.
  Status build();
  // Runs the event loop until the main window is gone; gives the exit code. When another
  // program of this user already runs, asks it to bring its window forward and gives 0.
  int run();

  // Main thread only, from here on. The window and its view are null once the window is gone.
  const AppContext& context() const { return context_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  std::string_view window_label() const { return label_; }
  CommandGroup* group(std::string_view name) const;

  // The text of a large reply, cut as `cut` says, after its answer gave the page `id`.
  void send_reply_pieces(const std::string& id, std::string text, ReplyCut cut);

  // Native events reach every page listener of that event, as data.
  void deliver_event(const std::string& event, const std::string& payload_json);
  void add_listener(const std::string& event, std::uint64_t id);
  void remove_listener(const std::string& event, std::uint64_t id);

  // Asks the page to save what is pending, then closes, unless the page holds text it could
  // not save: then the window stays and the page asks the user.
  void request_close();
  // The program must end (a signal): the page saves what it can and keeps the rest in
  // recovery copies, then the window closes without asking.
  void request_end();

 private:
  static void on_activate(GtkApplication*, gpointer self);
  static gboolean on_close_request(GtkWindow*, gpointer self);
  static void on_window_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer self);
  static void on_scheme_request(WebKitURISchemeRequest*, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  static void on_download_started(WebKitNetworkSession*, WebKitDownload*, gpointer self);

  Status register_application();
  void create_main_window();
  WebKitWebView* create_view();
  void paint_first_frame();
  void serve(WebKitURISchemeRequest* request);
  void handle_message(JSCValue* message, WebKitScriptMessageReply* reply);
  void dispatch(const std::string& command, const json::Value& args, ReplyFn reply);
  // A restore, merge or import (`CommandTable::is_transfer`): beside the main thread, counted
  // until it has answered.
  void run_transfer(const std::string& command, std::string args_text, ReplyFn reply);
  void transfer_answered();
  // Starts opening and listing the Workspace the page will ask for, while the window starts.
  void prepare_start();
  // A large reply on its way to the page, a piece a main-loop turn.
  struct LargeReply {
    std::string id;
    std::string text;
    ReplyCut cut;
    std::uint64_t document;
  };
  void send_reply_piece(const std::shared_ptr<const LargeReply>& reply, std::size_t index);
  void release_memory_after_replies();
  enum class Closing { no, asking_page, ending, done };
  enum class CloseMode { ask, end };
  void begin_close(Closing how);
  // (Re)starts the wait for a page that no longer answers the close at all.
  void arm_close_timer();
  // A transfer asked for or answered while a close waits: the wait begins anew.
  void restart_close_wait();
  void finish_close();
  // Runs the page's close handler (the page bounds its own wait), then `then` with whether
  // the window may close now.
  void ask_page_to_save(CloseMode mode, std::function<void(Shell&, bool)> then);
  // True when the navigation must wait for the page to save; it is then made again after.
  bool hold_for_saving(WebKitNavigationAction* action);

  AppContext context_;
  ShellParts parts_;
  ShellOptions options_;
  std::string label_ = "main";
  std::string launch_key_;

  GtkApplication* app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitNetworkSession* session_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;

  std::map<std::string, std::set<std::uint64_t>, std::less<>> listeners_;
  // Counts the documents loaded, so that a large reply's pieces reach only the one that asked.
  std::uint64_t document_serial_ = 0;

  // A document of ours has been shown, so leaving it would drop what its page has not saved.
  bool page_shown_ = false;
  bool saving_before_navigation_ = false;
  bool navigation_saved_ = false;
  WebKitNavigationAction* held_navigation_ = nullptr;

  Closing closing_ = Closing::no;
  bool end_requested_ = false;
  guint close_timer_ = 0;
  // Transfers asked for and not yet answered. While one runs the page's answer to a close is in
  // the making (it waits for the restore to end): the close timer does not cut it short.
  int transfers_running_ = 0;
  // The one trim of the heap after a burst of large replies (`release_memory_after_replies`).
  guint trim_timer_ = 0;

  // Run the listings beside the main thread, one for each kind (bridge.cpp). Declared last, so
  // they end (and with them any listing under way) before the command table they call goes.
  std::array<sys::Worker, 3> listings_;
};

// Gathers what start-up registers, in its order, and builds the shell from it.
class ShellBuilder {
 public:
  ShellBuilder();
  ~ShellBuilder();

  GtkAppHandle& app_handle() { return *parts_.handle; }

  void add_group(std::unique_ptr<CommandGroup> group);
  // The one value of a type that commands share; a second value of the same type is refused.
  template <class T>
  Result<T*> manage(std::unique_ptr<T> value) {
    T* raw = value.get();
    HM_TRY(keep(typeid(T), std::shared_ptr<void>(std::move(value))));
    return raw;
  }
  void set_command_table(std::unique_ptr<CommandTable> table);

  Result<std::unique_ptr<Shell>> build(AppContext context, ShellOptions options);

 private:
  Status keep(std::type_index type, std::shared_ptr<void> value);

  ShellParts parts_;
  std::set<std::type_index> managed_types_;
};

}  // namespace hm::shell
