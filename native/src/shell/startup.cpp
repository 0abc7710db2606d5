#include "shell/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "commands/command_table.hpp"
#include "host/app_context.hpp"
#include "platform/process.hpp"
#include "shell/dialog_group.hpp"
#include "shell/gtk_app_handle.hpp"
#include "shell/opener_group.hpp"
#include "shell/rendering.hpp"
#include "shell/shell.hpp"
#include "shell/shell_files.hpp"
#include "workspace/ops/service.hpp"

namespace hm::shell {

std::string_view shell_file(std::string_view name) {
  static const auto files = generated::shell_files();
  for (const auto& [key, bytes] : files)
    if (key == name) return bytes;
  return {};
}

namespace {

constexpr int fatal_exit_code = 101;
constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

int fatal(const std::string& message) {
  std::fprintf(stderr, "harrowmere: %s\n", message.c_str());
  std::fflush(stderr);
  return fatal_exit_code;
}

struct ContextJob {
  EmbeddedAssets assets;
  std::string_view description;
  Result<AppContext> context = fail(ErrorKind::other, "the context was not built");
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = build_app_context(std::move(job->assets), job->description);
  } catch (const std::exception& e) {
    job->context = fail(ErrorKind::other, e.what());
  }
  return nullptr;
}

// The context is built on a thread of its own with a generous stack; start-up waits for it.
Result<AppContext> build_context_on_thread(EmbeddedAssets assets) {
  ContextJob job{std::move(assets), shell_file("context.json")};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, context_stack_size) == 0 &&
                 pthread_create(&thread, &attr, build_context_thread, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return fail(ErrorKind::other, "unable to create thread with 8MiB stack");
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  if (!job.context)
    return fail(ErrorKind::other, "the generated application context failed during creation: " + job.context.error().text);
  return std::move(*job.context);
}

EmbeddedAssets embedded_page() {
  EmbeddedAssets assets;
  for (const auto& [key, bytes] : generated::page_assets()) assets.add(std::string(key), bytes);
  return assets;
}

}  // namespace

int run(int argc, char** argv) {
  sys::share_one_heap();
  choose_page_rendering();
  ShellOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") options.automation = true;

  ShellBuilder builder;
  builder.add_group(make_dialog_group());
  auto opener = make_opener_group();
  if (!opener) return fatal("the opener group could not be built: " + opener.error().text);
  builder.add_group(std::move(*opener));

  auto service = builder.manage(std::make_unique<WorkspaceService>());
  if (!service) return fatal(service.error().text);
  builder.set_command_table(std::make_unique<CommandTable>(**service, builder.app_handle()));

  auto context = build_context_on_thread(embedded_page());
  if (!context) return fatal(context.error().text);

  auto shell = builder.build(std::move(*context), options);
  if (!shell) return fatal("error while running the application: " + shell.error().text);
  const int code = (*shell)->run();
  // Whatever the page said before the window went (or if it said nothing in time), the texts it
  // relied on must be in their copies: one another program removed meanwhile is written again.
  (*service)->keep_unsaved_at_end();
  // Ending the shell ends what runs beside it: the folder pickers still open are answered, the
  // command table joins its searches and pickers, the service its watcher. Only then do the
  // program's statics go, which those threads read through.
  shell->reset();
  std::fflush(nullptr);
  return code;
}

}  // namespace hm::shell
