#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace hm::shell {

// Keys the toolkit would take from the page: Ctrl+Tab and Ctrl+Shift+Tab reach the page as the
// key presses they are (and leave the focus where it was), and Shift+F10 or the Menu key never
// opens the toolkit's own editing menu over the page (the page opens its own menus for them).
void install_key_fixes(GtkWindow* window, WebKitWebView* view);

}  // namespace hm::shell
