/*
 * Implements the process commands and the relaunch path. exit and restart answer the page first
 * and then hand the request to the lifecycle or the test hook. installed_executable_path records
 * the executable at start-up, and relaunch_executable later replaces the process with it.
 */
#include "commands/process.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tessaro::commands {

void register_process_commands(shell::CommandRegistry& registry, shell::Lifecycle& lifecycle,
                               std::function<void()> restart) {
  registry.add("plugin:process|exit", [&lifecycle](const shell::Json& args, shell::Reply reply) {
    int code = 0;
    // A missing code, or arguments that are not an object, exit with 0; a code that is present but
    // not an integer is rejected without exiting.
    if (args.is_object() && args.contains("code")) {
      if (!args["code"].is_number_integer()) {
        reply.reject("invalid args for command exit: code must be an integer");
        return;
      }
      code = args["code"].get<int>();
    }
    // The reply goes out before the exit request, so the page receives its answer first.
    reply.resolve(nullptr);
    lifecycle.request_exit(code);
  });
  registry.add("plugin:process|restart", [&lifecycle, restart](const shell::Json&, shell::Reply reply) {
    reply.resolve(nullptr);
    if (restart)
      restart();
    else
      lifecycle.request_restart();
  });
}

std::string installed_executable_path(std::string link_target) {
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux appends " (deleted)" to the link once the file it names is removed; stripping it
  // recovers the installed path.
  if (link_target.ends_with(kDeleted)) link_target.resize(link_target.size() - kDeleted.size());
  return link_target;
}

std::string installed_executable_path() {
  char target[PATH_MAX];
  // readlink writes no terminator, so the returned length sizes the string.
  ssize_t length = ::readlink("/proc/self/exe", target, sizeof target - 1);
  if (length <= 0) return {};
  return installed_executable_path(std::string(target, static_cast<std::size_t>(length)));
}

std::string relaunch_executable(const std::string& path) {
  if (path.empty()) return "cannot restart: the executable's location was not known at start-up";
  // The program reads no arguments: start it exactly as a launcher would.
  std::string program = path;
  char* const argv[] = {program.data(), nullptr};
  ::execv(program.c_str(), argv);
  // execv returns only on failure, with errno describing why.
  return "cannot restart " + path + ": " + std::strerror(errno);
}

}  // namespace tessaro::commands
