/*
 * Registers constant answers for the console's application queries: each command resolves with a
 * Json value copied into its handler at registration, so later changes to the package info are not
 * seen.
 */
#include "shell/core_commands.h"

#include <string>

namespace tessaro::shell {

void register_app_commands(CommandRegistry& registry, const app::PackageInfo& package) {
  auto constant = [&registry](const char* command, Json value) {
    registry.add(command, [value](const Json&, Reply reply) { reply.resolve(value); });
  };
  constant("plugin:app|version", std::string(package.version));
  constant("plugin:app|name", std::string(package.product_name));
  constant("plugin:app|identifier", std::string(package.identifier));
  constant("plugin:app|shell_version", std::string(package.version));
  constant("plugin:app|supports_multiple_windows", false);
}

}  // namespace tessaro::shell
