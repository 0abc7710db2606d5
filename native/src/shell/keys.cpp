#include "shell/keys.hpp"

namespace hm::shell {

namespace {

// The engine keeps a text view of the toolkit inside the web view for input methods. Shift+F10
// and the Menu key reach it after the page and pop up its editing menu (Cut, Copy, Paste, Undo…)
// at the window's corner, over whatever menu the page opened. Its menu action is switched off;
// the text view may be made late, so this is done at each such key, before the key goes on.
void silence_menus_below(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_TEXT_VIEW(child)) gtk_widget_action_set_enabled(child, "menu.popup", FALSE);
    silence_menus_below(child);
  }
}

bool opens_menu(guint keyval, GdkModifierType state) {
  const auto mods = state & gtk_accelerator_get_default_mod_mask();
  return keyval == GDK_KEY_Menu || (keyval == GDK_KEY_F10 && mods == GDK_SHIFT_MASK);
}

bool is_tab(guint keyval) { return keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_Tab; }

enum class TabStep { none, next, previous };

TabStep tab_step(guint keyval, GdkModifierType state) {
  if (!is_tab(keyval)) return TabStep::none;
  const auto mods = state & gtk_accelerator_get_default_mod_mask();
  if (mods == GDK_CONTROL_MASK) return TabStep::next;
  if (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return TabStep::previous;
  return TabStep::none;
}

// Ctrl+Tab and Ctrl+Shift+Tab switch the page's tabs. The toolkit also takes them to move its
// own focus out of the web view, after which typed keys no longer reach the page; and the engine
// drops Ctrl+Shift+Tab in a text field before the page's handlers run. So the press and its
// release are kept from the engine and the toolkit altogether (a release without its press
// leaves the engine's key handling out of step), and the page is handed the same key press as an
// event of its own, on what has the focus.
constexpr const char* next_tab_script =
    "(document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', "
    "{ key: 'Tab', code: 'Tab', ctrlKey: true, bubbles: true, cancelable: true, composed: true }));";
constexpr const char* previous_tab_script =
    "(document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', "
    "{ key: 'Tab', code: 'Tab', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true, composed: true }));";

struct KeyFixes {
  WebKitWebView* view;
  bool holding_tab = false;
};

gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  auto* fixes = static_cast<KeyFixes*>(data);
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type != GDK_KEY_PRESS && type != GDK_KEY_RELEASE) return FALSE;
  const guint keyval = gdk_key_event_get_keyval(event);
  const GdkModifierType state = gdk_event_get_modifier_state(event);
  if (type == GDK_KEY_RELEASE) {
    if (!fixes->holding_tab || !is_tab(keyval)) return FALSE;
    fixes->holding_tab = false;
    return TRUE;
  }
  if (opens_menu(keyval, state)) {
    silence_menus_below(GTK_WIDGET(fixes->view));
    return FALSE;
  }
  const TabStep step = tab_step(keyval, state);
  if (step != TabStep::none) {
    // Held down, the key repeats: each press is one step.
    fixes->holding_tab = true;
    webkit_web_view_evaluate_javascript(fixes->view, step == TabStep::next ? next_tab_script : previous_tab_script, -1,
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void install_key_fixes(GtkWindow* window, WebKitWebView* view) {
  GtkEventController* keys = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect_data(keys, "event", G_CALLBACK(on_event), new KeyFixes{view}, +[](gpointer data, GClosure*) { delete static_cast<KeyFixes*>(data); },
                        GConnectFlags{});
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

}  // namespace hm::shell
