#pragma once
// The process module: `plugin:process|exit` and `plugin:process|restart`.

#include <functional>
#include <string>

#include "shell/commands.h"
#include "shell/lifecycle.h"

namespace tessaro::commands {

// `restart` (tests only) runs instead of ending the application for a relaunch.
void register_process_commands(shell::CommandRegistry& registry, shell::Lifecycle& lifecycle,
                               std::function<void()> restart = {});

// Where the running executable is installed, read from /proc/self/exe; empty
// when the link cannot be read. Call it once at start-up: an update swaps the
// whole bundle folder and removes the previous one, after which the link names
// a file inside the removed folder, while this path holds the new executable.
std::string installed_executable_path();

// The link target of /proc/self/exe without a " (deleted)" suffix.
std::string installed_executable_path(std::string link_target);

// Replaces the process with a fresh start of the executable at `path` (the one
// recorded at start-up). Returns only on failure, with the reason.
std::string relaunch_executable(const std::string& path);

}  // namespace tessaro::commands
