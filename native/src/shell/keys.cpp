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

bool previous_tab(guint keyval, GdkModifierType state) {
  const auto mods = state & gtk_accelerator_get_default_mod_mask();
  return (keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_Tab) && mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
}

// The engine drops Ctrl+Shift+Tab before the page's handlers run. The page is handed the same
// key press as an event of its own, on what has the focus, as the engine would have sent it.
// The key itself still goes on: taken away here, it leaves the engine's own key handling out of
// step, and that then loses the next few keys.
constexpr const char* previous_tab_script =
    "(document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', "
    "{ key: 'Tab', code: 'Tab', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true, composed: true }));";

gboolean on_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  if (opens_menu(keyval, state)) {
    silence_menus_below(GTK_WIDGET(view));
    return FALSE;
  }
  if (previous_tab(keyval, state)) {
    webkit_web_view_evaluate_javascript(view, previous_tab_script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return FALSE;
  }
  return FALSE;
}

}  // namespace

void install_key_fixes(GtkWindow* window, WebKitWebView* view) {
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), view);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

}  // namespace hm::shell
