// The start-up baseline: a bare WebKitGTK window of the program's size that loads a blank
// page (with --textarea, a page holding only a text area, the baseline of the idle figures).
// It answers WebKit's automation the way harrowmere does under --automation, so that one
// WebDriver route starts and times both.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

// context is made in main before any signal can fire. view is set in on_activate and handed to
// every automation session that asks for a view.
static WebKitWebContext* context;
static WebKitWebView* view;
static const char* page = "<!doctype html><title>Blank</title>";

// Every request from automation for a new view gets the window's existing view, so the WebDriver
// session drives the page already loaded.
static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer data) {
  (void)session;
  (void)data;
  return view;
}

static void on_automation_started(WebKitWebContext* ctx, WebKitAutomationSession* session, gpointer data) {
  (void)ctx;
  (void)data;
  // The name and version given here are what the session reports to the WebDriver client.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "blank-window");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

// Closing the view from automation destroys the window; with its last window gone, the
// GtkApplication returns from its run.
static void on_view_close(WebKitWebView* v, gpointer window) {
  (void)v;
  gtk_window_destroy(GTK_WINDOW(window));
}

static void on_activate(GtkApplication* app, gpointer data) {
  (void)data;
  GtkWidget* window = gtk_window_new();
  gtk_window_set_application(GTK_WINDOW(window), app);
  gtk_window_set_title(GTK_WINDOW(window), "Blank");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  // is-controlled-by-automation is true only when --automation has enabled automation on the
  // context, and it is set at construction in g_object_new.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation",
                                      webkit_web_context_is_automation_allowed(context), NULL));
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, page, "about:blank");
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  context = webkit_web_context_new();
  for (int i = 1; i < argc; ++i) {
    if (g_strcmp0(argv[i], "--automation") == 0) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
    }
    // The page is swapped before any window is built, so the flags work in either order.
    if (g_strcmp0(argv[i], "--textarea") == 0)
      page = "<!doctype html><title>Blank</title>"
             "<textarea style=\"display:block;width:640px;height:480px;margin:40px;font:16px sans-serif\">"
             "A few lines of a note.\nAnother line.</textarea>";
  }
  // NON_UNIQUE lets several copies run at once. g_application_run gets no arguments, so GTK never
  // sees --automation or --textarea.
  GtkApplication* app = gtk_application_new("org.harrowmere.bench.blank", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  int code = g_application_run(G_APPLICATION(app), 0, NULL);
  g_object_unref(app);
  g_object_unref(context);
  return code;
}
