#pragma once
// The process module: `plugin:process|exit` and `plugin:process|restart`.

#include <string>

#include "shell/commands.h"
#include "shell/lifecycle.h"

namespace tessaro::commands {

void register_process_commands(shell::CommandRegistry& registry, shell::Lifecycle& lifecycle);

// Replaces the process with a fresh start of the installed executable. When the
// file was replaced by an update, /proc/self/exe names the removed file with a
// " (deleted)" suffix; the new file at the same path is started instead.
// Returns only on failure, with the reason.
std::string relaunch_executable();

// The path /proc/self/exe points to, without a " (deleted)" suffix.
std::string installed_executable_path(std::string link_target);

}  // namespace tessaro::commands
