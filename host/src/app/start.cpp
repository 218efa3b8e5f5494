/*
 * Runs the application. run_application registers the process, updater and save_csv commands,
 * builds the context on a dedicated thread, adds the app commands, then wires a Bridge and a
 * ShellRun for the native shell and blocks until the window ends. The context thread is joined
 * before anything reads its result, so the result comes back by value with no locking. Failures at
 * either stage are printed to standard error and return kFailureStatus with no restart.
 */
#include "app/start.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/context.h"
#include "commands/process.h"
#include "shell/bridge.h"
#include "shell/commands.h"
#include "shell/core_commands.h"
#include "shell/menu.h"

#if TESSARO_HAVE_UPDATER
#include "commands/updater/updater_commands.h"
#endif

namespace tessaro::app {
namespace {

void register_updater(shell::CommandRegistry& registry, const StartOptions& options) {
#if TESSARO_HAVE_UPDATER
  if (options.updater)
    register_updater_commands(registry, *options.updater);
  else
    register_updater_commands(registry);
#else
  (void)options;
  // Without the updater the same command names are still registered, each rejecting with a fixed
  // message, so a page call to them always gets an explicit rejection.
  for (const char* command : {"plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
                              "plugin:updater|download_and_install", "plugin:resources|close"}) {
    registry.add(command,
                 [](const shell::Json&, shell::Reply reply) { reply.reject("The updater is not available in this build."); });
  }
#endif
}

struct ContextJob {
  const assets::AssetTable* assets;
  std::optional<ApplicationContext> context;
  std::string failure;
};

// Exceptions must not leave a pthread start routine, so they are caught here and turned into
// failure text; an empty context then marks the failure.
void* build_context_job(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context = build_context(*job->assets);
  } catch (const std::exception& error) {
    job->failure = error.what();
  }
  return nullptr;
}

// The context is built off the main thread, on a thread with an 8 MiB stack.
ContextJob build_context_on_thread(const assets::AssetTable& assets) {
  ContextJob job{&assets, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // If setting the stack size fails, no thread is created and the error branch below ends the
  // process.
  int error = pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, build_context_job, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "unable to create a thread with an 8 MiB stack: %s\n", std::strerror(error));
    std::fflush(stderr);
    // _Exit ends the process at once without flushing streams or running exit handlers, which is
    // why stderr is flushed just before.
    std::_Exit(kFailureStatus);
  }
  // Joining waits until build_context_job returns, so job, which the thread filled through a
  // pointer, is complete when it is returned.
  pthread_join(thread, nullptr);
  return job;
}

}  // namespace

Outcome run_application(const StartOptions& options) {
  shell::CommandRegistry registry;
  shell::Lifecycle lifecycle;
  commands::register_process_commands(registry, lifecycle, options.on_restart);
  register_updater(registry, options);
  commands::register_save_csv(registry, options.downloads);

  // These commands are registered before the context exists; the app commands need
  // context.package, so they follow it.
  ContextJob job = build_context_on_thread(options.assets);
  if (!job.context) {
    std::cerr << "the generated application context failed during creation: " << job.failure << std::endl;
    return {kFailureStatus, false};
  }
  const ApplicationContext& context = *job.context;
  shell::register_app_commands(registry, context.package);

  // bridge and lifecycle are locals passed by address, and they live until run_native_shell
  // returns.
  shell::Bridge bridge(std::string(context.config->origin), context.permissions, registry);
  shell::ShellRun run{
      .package = context.package,
      .window = context.window,
      .config = context.config,
      .assets = context.assets,
      .content_policy = context.content_policy,
      .bridge = &bridge,
      .lifecycle = &lifecycle,
      .menu = shell::default_menu(std::string(context.package.product_name)),
      .downloads = options.downloads,
      .open_external = options.open_external,
      .launch_viewer = options.launch_viewer,
      .on_page_loaded = options.on_page_loaded,
      .on_frame_response = options.on_frame_response,
  };
  // A returned value is an error message; no value means the shell ran to its end.
  if (auto error = shell::run_native_shell(run)) {
    std::cerr << "error while running the Tessaro company desktop application: " << *error << std::endl;
    return {kFailureStatus, false};
  }
  // Status and restart come from lifecycle, which the process commands drive through request_exit
  // and request_restart.
  return {lifecycle.exit_code, lifecycle.restart};
}

}  // namespace tessaro::app
