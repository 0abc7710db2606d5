#include "shell/shell.hpp"

#include <glib-unix.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "commands/arguments.hpp"
#include "host/downloads.hpp"
#include "platform/fs.hpp"
#include "shell/dialog_group.hpp"
#include "shell/gtk_app_handle.hpp"
#include "shell/keys.hpp"
#include "shell/shell_files.hpp"
#include "workspace/lifecycle/remembered.hpp"

namespace hm::shell {

namespace {

constexpr const char* scheme = "harrowmere";
constexpr std::string_view origin = "harrowmere://app";
// The page bounds its own wait for saving (five seconds) and answers; this only ends the wait
// for a page that no longer answers at all: this long without asking for a transfer or waiting
// for one's answer.
constexpr guint close_wait_ms = 10000;

Result<std::string> random_key() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // Asking again would never end; without a key the page could not be answered at all.
      return fail(ErrorKind::os, "no random source for the page bridge: " + os_error(errno).text);
    }
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key.push_back(hex[b >> 4]);
    key.push_back(hex[b & 15]);
  }
  return key;
}

// A scrolling area of the page (the tree of a large Workspace, a long note) is by default a layer
// of its own, and every frame the engine draws, a caret's blink included, composes each such
// layer again: with the tree's, an idle note with a blinking caret cost a quarter more. Drawn
// with the page instead, an area's scrolling repaints what it shows, which costs no more than
// a frame's text. Engines without the switch keep their default.
void scroll_areas_with_page(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "AsyncOverflowScrolling") == 0)
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

std::string folder_for(const char* base, std::string_view identifier) {
  return (std::filesystem::path(base) / std::string(identifier)).string();
}

// ---- the shell's built-in groups that the page uses ---------------------------------------

class EventGroup final : public CommandGroup {
 public:
  std::string_view name() const override { return "event"; }
  void init(Shell& shell) override { shell_ = &shell; }
  bool handle(std::string_view command, const json::Value& args, ReplyFn reply) override {
    if (command != "listen" && command != "unlisten") return false;
    std::string full_name = "shell:event." + std::string(command);
    ArgumentReader read(full_name, args);
    const auto event = read.text("event");
    const auto id = read.id("id");
    if (read.failed()) return refuse(reply, read.error());
    if (command == "listen") {
      shell_->add_listener(event, id);
      reply(resolved(std::to_string(id)));
    } else {
      shell_->remove_listener(event, id);
      reply(resolved("null"));
    }
    return true;
  }

 private:
  Shell* shell_ = nullptr;
};

class DownloadGroup final : public CommandGroup {
 public:
  std::string_view name() const override { return "download"; }
  bool handle(std::string_view command, const json::Value& args, ReplyFn reply) override {
    if (command != "save") return false;
    const std::string full_name = "shell:download.save";
    ArgumentReader read(full_name, args);
    const auto file_name = read.text("fileName");
    (void)read.text("mimeType");  // required of the page, though the bytes are saved as they are
    const auto text = read.text("text");
    if (read.failed()) return refuse(reply, read.error());
    auto saved = save_download(downloads_folder(), file_name, text);
    reply(saved ? resolved(json_string(*saved)) : refusal(saved.error()));
    return true;
  }
};

}  // namespace

bool is_own_page(std::string_view uri) {
  return uri == origin || (uri.starts_with(origin) && uri.size() > origin.size() &&
                           (uri[origin.size()] == '/' || uri[origin.size()] == '?' || uri[origin.size()] == '#'));
}

// ---- builder -------------------------------------------------------------------------------

ShellBuilder::ShellBuilder() { parts_.handle = std::make_unique<GtkAppHandle>(); }
ShellBuilder::~ShellBuilder() = default;

void ShellBuilder::add_group(std::unique_ptr<CommandGroup> group) { parts_.groups.push_back(std::move(group)); }

Status ShellBuilder::keep(std::type_index type, std::shared_ptr<void> value) {
  if (!managed_types_.insert(type).second)
    return fail(ErrorKind::other, std::string("a value of type ") + type.name() + " is already managed");
  parts_.managed.push_back(std::move(value));
  return {};
}

void ShellBuilder::set_command_table(std::unique_ptr<CommandTable> table) { parts_.table = std::move(table); }

Result<std::unique_ptr<Shell>> ShellBuilder::build(AppContext context, ShellOptions options) {
  if (!parts_.table) return fail(ErrorKind::other, "no command handler is installed");
  parts_.groups.push_back(std::make_unique<EventGroup>());
  parts_.groups.push_back(std::make_unique<DownloadGroup>());
  auto shell = std::make_unique<Shell>(std::move(context), std::move(parts_), options);
  HM_TRY(shell->build());
  return shell;
}

// ---- shell ---------------------------------------------------------------------------------

Shell::Shell(AppContext context, ShellParts parts, ShellOptions options)
    : context_(std::move(context)), parts_(std::move(parts)), options_(options) {}

Shell::~Shell() {
  parts_.handle->attach(nullptr);
  // A folder picker still waiting is answered, so that the command table's threads, joined
  // when the parts go below, all end.
  parts_.handle->close();
  if (held_navigation_) webkit_navigation_action_free(held_navigation_);
  if (close_timer_) g_source_remove(close_timer_);
  if (trim_timer_) g_source_remove(trim_timer_);
  if (content_) g_object_unref(content_);
  if (session_) g_object_unref(session_);
  if (web_context_) g_object_unref(web_context_);
  if (app_) g_object_unref(app_);
}

CommandGroup* Shell::group(std::string_view name) const {
  for (const auto& g : parts_.groups)
    if (g->name() == name) return g.get();
  return nullptr;
}

Status Shell::build() {
  // The X11 window class and the Wayland application id then both carry the identifier, the
  // name of the desktop entry, so that the desktop gives the window that entry's name and icon
  // and groups it under its launcher.
  g_set_prgname(context_.identifier.c_str());
  if (!gtk_init_check())
    return fail(ErrorKind::other, "cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY names a usable one)");
  const WindowOptions* main = context_.window(label_);
  if (main == nullptr) return fail(ErrorKind::other, "the context has no window \"" + label_ + "\"");

  HM_TRY(register_application());
  // A second start only hands its activation over (run); it needs no page of its own.
  if (g_application_get_is_remote(G_APPLICATION(app_))) return {};

  launch_key_ = HM_TRY(random_key());

  web_context_ = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(web_context_, scheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // Page storage (local storage, IndexedDB) lives with the user's data, so it outlasts a launch.
  session_ = webkit_network_session_new(folder_for(g_get_user_data_dir(), context_.identifier).c_str(),
                                        folder_for(g_get_user_cache_dir(), context_.identifier).c_str());

  content_ = webkit_user_content_manager_new();
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_, "harrowmere", nullptr))
    return fail(ErrorKind::other, "the page bridge could not be registered");
  g_signal_connect(content_, "script-message-with-reply-received::harrowmere", G_CALLBACK(on_script_message), this);

  // Our scripts go only into our own pages' top frame; the bridge key exists nowhere else.
  std::string internals(shell_file("internals.js"));
  auto at = internals.find("@LAUNCH_KEY@");
  if (internals.empty() || at == std::string::npos) return fail(ErrorKind::other, "the page bridge script is missing");
  internals.replace(at, std::string_view("@LAUNCH_KEY@").size(), launch_key_);
  // Undo and redo keys in text fields come right after the bridge, ahead of the groups.
  std::vector<std::string> scripts{internals, std::string(shell_file("editing.js"))};
  for (const auto& g : parts_.groups)
    if (auto s = g->page_script(); !s.empty()) scripts.push_back(std::move(s));
  const std::string allow = std::string(origin) + "/*";
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  for (const auto& s : scripts) {
    WebKitUserScript* script = webkit_user_script_new(s.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }

  for (const auto& g : parts_.groups) g->init(*this);
  parts_.handle->attach(this);
  return {};
}

// One program per user session, as one window: a second start finds the running program on
// the session bus and asks it to bring its window forward instead of opening a second window
// onto the same Workspace. Registering comes before the web view is set up, so that second
// start is quick. Under automation each launch stays a program of its own: the driver starts
// and ends its programs, several at a time. Without a session bus every start is on its own.
Status Shell::register_application() {
  const GApplicationFlags flags = options_.automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
  app_ = gtk_application_new(context_.identifier.c_str(), flags);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return fail(ErrorKind::other, "the application could not be registered: " + text);
  }
  return {};
}

int Shell::run() {
  // The running program brings its window forward; this one ends at once.
  if (g_application_get_is_remote(G_APPLICATION(app_))) return g_application_run(G_APPLICATION(app_), 0, nullptr);
  g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
  prepare_start();
  // Told to end, the program cannot ask the user: the page keeps what it cannot save in
  // recovery copies, then the window closes.
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    g_unix_signal_add(
        sig,
        [](gpointer self) -> gboolean {
          static_cast<Shell*>(self)->request_end();
          return G_SOURCE_CONTINUE;
        },
        this);
  // The command line is ours (see startup); GApplication must not read it.
  return g_application_run(G_APPLICATION(app_), 0, nullptr);
}

// At start, and again whenever a second start hands over to this program.
void Shell::on_activate(GtkApplication*, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  // A program whose window has closed is ending; a window made now would close without asking
  // its page to save.
  if (shell->closing_ == Closing::done) return;
  if (shell->window_ == nullptr) shell->create_main_window();
  gtk_window_present(shell->window_);
}

void Shell::create_main_window() {
  const WindowOptions& options = *context_.window(label_);
  window_ = GTK_WINDOW(gtk_window_new());
  gtk_window_set_application(window_, app_);
  gtk_window_set_title(window_, options.title.c_str());
  gtk_window_set_default_size(window_, options.width, options.height);
  gtk_widget_set_size_request(GTK_WIDGET(window_), options.min_width, options.min_height);
  // Found in the icons compiled in under the application's resource path; without one the
  // window simply has no icon of its own.
  gtk_window_set_icon_name(window_, context_.identifier.c_str());
  g_signal_connect(window_, "close-request", G_CALLBACK(on_close_request), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);

  view_ = create_view();
  paint_first_frame();
  gtk_window_set_child(window_, GTK_WIDGET(view_));
  install_key_fixes(window_, view_);
  webkit_web_view_load_uri(view_, (std::string(origin) + "/" + options.page).c_str());
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// Until the page paints, the window shows GTK's own light background, for a second or more:
// a flash in a dark skin at every start. The window and the view take the page's background
// in the mode of the skin it showed last.
void Shell::paint_first_frame() {
  const std::string background(first_frame_window_mode().background);
  GdkRGBA colour;
  gdk_rgba_parse(&colour, background.c_str());
  webkit_web_view_set_background_color(view_, &colour);
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = "window.harrowmere-main { background-color: " + background + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1);
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_widget_add_css_class(GTK_WIDGET(window_), "harrowmere-main");
}

WebKitWebView* Shell::create_view() {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "network-session",
                                            session_, "user-content-manager", content_,
                                            "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                            nullptr));
  scroll_areas_with_page(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
  // The page draws its tooltips itself, beside what they describe and inside the window; the
  // engine's own would sit at the pointer, over the item. Stopped before the view's handler runs.
  g_signal_connect(view, "query-tooltip",
                   G_CALLBACK(+[](GtkWidget* widget, int, int, gboolean, GtkTooltip*, gpointer) -> gboolean {
                     g_signal_stop_emission_by_name(widget, "query-tooltip");
                     return FALSE;
                   }),
                   nullptr);
  // The session the view really uses: under automation WebKit gives it a private one.
  g_signal_connect(webkit_web_view_get_network_session(view), "download-started", G_CALLBACK(on_download_started), this);
  return view;
}

// ---- assets --------------------------------------------------------------------------------

void Shell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) { static_cast<Shell*>(self)->serve(request); }

void Shell::serve(WebKitURISchemeRequest* request) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<EmbeddedAssets::Served> asset;
  if (is_own_page(uri)) asset = context_.assets.lookup(webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", std::string(uri).c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes are static: the stream reads them in place.
  GInputStream* stream = g_memory_input_stream_new_from_data(asset->bytes.data(),
                                                             static_cast<gssize>(asset->bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string type(asset->mime_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ---- navigation ----------------------------------------------------------------------------

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // Our own pages, the empty documents of frames the page builds itself, and the page's
      // own blobs (which become downloads, below). Links elsewhere are the opener's to open;
      // the window never leaves the application.
      bool own_blob = uri.starts_with("blob:") && is_own_page(uri.substr(5));
      if (!(is_own_page(uri) || own_blob || uri == "about:blank" || uri == "about:srcdoc"))
        webkit_policy_decision_ignore(decision);
      else if (is_own_page(uri) && static_cast<Shell*>(self)->hold_for_saving(action))
        webkit_policy_decision_ignore(decision);
      else
        webkit_policy_decision_use(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // A blob shown in place of the page would take the page away: it is saved instead.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      std::string_view uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      if (webkit_response_policy_decision_is_main_frame_main_resource(response) && uri.starts_with("blob:")) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

GtkWidget* Shell::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void Shell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new document has none of the old one's listeners, and reads none of its replies.
  shell->listeners_.clear();
  ++shell->document_serial_;
  const char* uri = webkit_web_view_get_uri(view);
  shell->page_shown_ = uri != nullptr && is_own_page(uri);
}

namespace {

// The address without its fragment.
std::string_view document_of(std::string_view uri) { return uri.substr(0, uri.find('#')); }

}  // namespace

// Reloading or leaving the page (the engine's own Reload, a script, an automation request)
// would drop every edit still waiting for its autosave, so the page's close handler runs
// first, as before the window closes, and the navigation is made again afterwards. A move to
// a fragment of the same document keeps the page and needs nothing.
bool Shell::hold_for_saving(WebKitNavigationAction* action) {
  if (!page_shown_ || view_ == nullptr) return false;
  if (navigation_saved_) {
    navigation_saved_ = false;
    return false;
  }
  const bool reload = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
  std::string_view target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const char* shown = webkit_web_view_get_uri(view_);
  if (!reload && shown != nullptr && target.find('#') != std::string_view::npos &&
      document_of(target) == document_of(shown))
    return false;

  // The latest request wins; one save serves it.
  if (held_navigation_ != nullptr) webkit_navigation_action_free(held_navigation_);
  held_navigation_ = webkit_navigation_action_copy(action);
  if (saving_before_navigation_) return true;
  saving_before_navigation_ = true;
  // Leaving the page cannot wait for the user's answer either.
  ask_page_to_save(CloseMode::end, [](Shell& shell, bool) {
    shell.saving_before_navigation_ = false;
    WebKitNavigationAction* held = std::exchange(shell.held_navigation_, nullptr);
    if (held == nullptr) return;
    if (shell.view_ != nullptr && shell.closing_ == Closing::no) {
      shell.navigation_saved_ = true;
      if (webkit_navigation_action_get_navigation_type(held) == WEBKIT_NAVIGATION_TYPE_RELOAD)
        webkit_web_view_reload(shell.view_);
      else
        webkit_web_view_load_request(shell.view_, webkit_navigation_action_get_request(held));
    }
    webkit_navigation_action_free(held);
  });
  return true;
}

// ---- context menu --------------------------------------------------------------------------

namespace {

// Items that would load another document into the window or open one elsewhere.
bool navigates(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The page is an application, not a document to browse: the engine's menu shows only in text
// fields (the page has menus of its own elsewhere), there without its navigation items, and a
// menu left with nothing is not shown.
gboolean Shell::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer) {
  if (hit == nullptr || webkit_hit_test_result_context_is_editable(hit) == FALSE) return TRUE;
  std::vector<WebKitContextMenuItem*> kept;
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    if (!navigates(webkit_context_menu_item_get_stock_action(entry))) kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(entry)));
  }
  webkit_context_menu_remove_all(menu);
  bool separator_due = false;
  for (WebKitContextMenuItem* entry : kept) {
    if (webkit_context_menu_item_is_separator(entry)) {
      separator_due = webkit_context_menu_get_n_items(menu) > 0;
    } else {
      if (separator_due) webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      separator_due = false;
      webkit_context_menu_append(menu, entry);
    }
    g_object_unref(entry);
  }
  return webkit_context_menu_get_n_items(menu) == 0;
}

// ---- downloads the web view starts itself (links with a download attribute) ---------------

void Shell::on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, const char* suggested, gpointer) -> gboolean {
                     std::string folder = downloads_folder();
                     // A folder that cannot be made fails the download, which "failed" reports.
                     (void)sys::create_directories(folder);
                     webkit_download_set_allow_overwrite(d, FALSE);
                     webkit_download_set_destination(d, unused_download_path(folder, suggested ? suggested : "").c_str());
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* d, GError* error, gpointer self) {
                     auto* shell = static_cast<Shell*>(self);
                     if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
                     const char* dest = webkit_download_get_destination(d);
                     std::string text = "The download could not be saved";
                     if (dest) text += " to " + std::string(dest);
                     text += ": " + std::string(error ? error->message : "unknown error");
                     std::fprintf(stderr, "harrowmere: %s\n", text.c_str());
                     if (auto* dialogs = dynamic_cast<DialogGroup*>(shell->group("dialog")))
                       dialogs->message(shell->context().product_name, text, DialogGroup::Buttons::ok, [](bool) {});
                   }),
                   self);
}

// ---- automation ----------------------------------------------------------------------------

void Shell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->context_.product_name.c_str());
  const SemVer& v = shell->context_.version;
  webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                      static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                     return static_cast<Shell*>(self)->view_;
                   }),
                   self);
}

// ---- closing -------------------------------------------------------------------------------

gboolean Shell::on_close_request(GtkWindow*, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  if (shell->closing_ == Closing::done) return FALSE;
  shell->request_close();
  return TRUE;
}

// Work already queued for the main loop (an event, a reply) may still run after the window
// has gone, in the loop's last turns; it must find no window rather than a freed one.
void Shell::on_window_destroy(GtkWidget*, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  shell->window_ = nullptr;
  shell->view_ = nullptr;
  shell->listeners_.clear();
}

void Shell::on_view_close(WebKitWebView*, gpointer self) { static_cast<Shell*>(self)->request_close(); }

void Shell::request_close() {
  if (window_ == nullptr || view_ == nullptr) {
    if (app_) g_application_quit(G_APPLICATION(app_));
    return;
  }
  if (closing_ != Closing::no) return;
  begin_close(Closing::asking_page);
}

void Shell::request_end() {
  if (window_ == nullptr || view_ == nullptr) {
    if (app_) g_application_quit(G_APPLICATION(app_));
    return;
  }
  end_requested_ = true;
  // A close that is asking the page already ends this way once it has its answer.
  if (closing_ != Closing::no) return;
  begin_close(Closing::ending);
}

void Shell::arm_close_timer() {
  if (close_timer_) g_source_remove(close_timer_);
  close_timer_ = g_timeout_add(
      close_wait_ms,
      [](gpointer self) -> gboolean {
        auto* shell = static_cast<Shell*>(self);
        shell->close_timer_ = 0;
        // Closing now would leave the restore under way half done, its next step never asked
        // for; the wait begins again when it answers (`transfer_answered`), and when the page
        // asks for the next step (`restart_close_wait`).
        if (shell->transfers_running_ == 0) shell->finish_close();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Shell::begin_close(Closing how) {
  closing_ = how;
  arm_close_timer();
  const CloseMode mode = how == Closing::ending ? CloseMode::end : CloseMode::ask;
  ask_page_to_save(mode, [](Shell& shell, bool may_close) {
    if (shell.closing_ == Closing::done) return;
    if (may_close) {
      shell.finish_close();
      return;
    }
    // The page keeps the window open and asks the user about text it could not save.
    if (shell.close_timer_) g_source_remove(shell.close_timer_);
    shell.close_timer_ = 0;
    const bool was_ending = shell.closing_ == Closing::ending;
    shell.closing_ = Closing::no;
    // Told to end, the page found text it could keep nowhere, not even in a recovery copy: the
    // window stays and says so until the user closes it, or the program is told to end again.
    if (was_ending) {
      shell.end_requested_ = false;
      return;
    }
    if (shell.end_requested_) shell.begin_close(Closing::ending);
  });
}

void Shell::ask_page_to_save(CloseMode mode, std::function<void(Shell&, bool)> then) {
  static constexpr const char* flush =
      "const hooks = window.__HARROWMERE_SHELL_HOOKS__; return hooks ? (await hooks.beforeClose(mode)) !== false : true;";
  struct Pending {
    Shell* shell;
    std::function<void(Shell&, bool)> then;
  };
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "mode", g_variant_new_string(mode == CloseMode::end ? "end" : "ask"));
  webkit_web_view_call_async_javascript_function(
      view_, flush, -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        // Without an answer (no page, a script error) nothing is known to be held: it may close.
        bool may_close = true;
        if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
          if (jsc_value_is_boolean(v)) may_close = jsc_value_to_boolean(v);
          g_object_unref(v);
        }
        if (error) {
          std::fprintf(stderr, "harrowmere: saving before closing failed: %s\n", error->message);
          g_error_free(error);
        }
        pending->then(*pending->shell, may_close);
      },
      new Pending{this, std::move(then)});
}

void Shell::finish_close() {
  if (closing_ == Closing::done) return;
  closing_ = Closing::done;
  if (close_timer_) {
    g_source_remove(close_timer_);
    close_timer_ = 0;
  }
  if (auto* dialogs = dynamic_cast<DialogGroup*>(group("dialog"))) dialogs->close_all();
  if (window_ != nullptr) gtk_window_close(window_);
}

}  // namespace hm::shell
