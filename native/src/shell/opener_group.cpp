/*
 * Opens URLs and local paths with the system's default handler through GIO. The page's `open_url`
 * command passes an argument check and the window's URL permission before anything is launched.
 * `make_opener_group` requires the embedded page script to be present.
 */
#include "shell/opener_group.hpp"

#include <gio/gio.h>

#include "commands/arguments.hpp"
#include "shell/shell.hpp"
#include "shell/shell_files.hpp"

namespace hm::shell {

namespace {

Status launch(const char* uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return {};
  // GIO may fail without setting an error, so a generic message naming the URI stands in for it.
  std::string text = error ? error->message : "The system could not open " + std::string(uri);
  g_clear_error(&error);
  return fail(ErrorKind::other, std::move(text));
}

}  // namespace

Status open_url_with_system(const std::string& url) { return launch(url.c_str()); }

Status open_path_with_system(const std::string& absolute_path) {
  GFile* file = g_file_new_for_path(absolute_path.c_str());
  char* uri = g_file_get_uri(file);
  Status st = launch(uri);
  g_free(uri);
  g_object_unref(file);
  return st;
}

bool OpenerGroup::handle(std::string_view command, const json::Value& args, ReplyFn reply) {
  // Any other command is left for another group to handle.
  if (command != "open_url") return false;
  const std::string full_name = "shell:opener.open_url";
  ArgumentReader read(full_name, args);
  const auto url = read.text("url");
  if (read.failed()) return refuse(reply, read.error());
  // A NUL would cut the address short on its way to the system.
  if (shell_ == nullptr || url.find('\0') != std::string::npos ||
      !shell_->context().permissions.url_allowed(shell_->window_label(), full_name, url)) {
    // A missing shell, a NUL, or a denied URL all give the same permission-denied refusal.
    reply(rejected("Not allowed to open URL " + url, ErrorKind::permission_denied));
    return true;
  }
  auto st = open_url_with_system(url);
  // On success the page receives JSON null; a launch failure becomes a refusal.
  reply(st ? resolved("null") : refusal(st.error()));
  return true;
}

Result<std::unique_ptr<OpenerGroup>> make_opener_group() {
  std::string_view script = shell_file("opener.js");
  // An empty embedded file counts as missing.
  if (script.empty()) return fail(ErrorKind::other, "the opener group's page script is missing");
  return std::make_unique<OpenerGroup>(std::string(script));
}

}  // namespace hm::shell
