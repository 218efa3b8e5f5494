#pragma once
// The application module's queries that the console uses.

#include "app/identity.h"
#include "shell/commands.h"

namespace tessaro::shell {

void register_app_commands(CommandRegistry& registry, const app::PackageInfo& package);

}  // namespace tessaro::shell
