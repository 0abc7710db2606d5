/*
 * Looks for a GPU render node this process may open; if there is none, it tells the web engine
 * through the environment to draw with its CPU renderer.
 */
#include "shell/rendering.hpp"

#include <glib.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace hm::shell {

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  // Any error, such as a missing folder, ends the scan and the result is "no node".
  for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("renderD") && ::access(it->path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

void choose_page_rendering() {
  // The final FALSE keeps a value already set in the environment.
  if (!has_render_node()) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

}  // namespace hm::shell
