/*
 * Helpers for the shell's command groups: quoting text as a JSON string literal, and making text
 * valid UTF-8 for GTK and the page.
 */
#include "shell/command_group.hpp"

#include <glib.h>

#include "json/writer.hpp"

namespace hm::shell {

std::string json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

std::string valid_utf8(std::string text) {
  // Valid text is returned as it came; only invalid text costs a GLib-built replacement.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

}  // namespace hm::shell
