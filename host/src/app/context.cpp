/*
 * Assembles the application context once from an asset table, deriving the content policy and
 * permission set from the compiled-in host settings.
 */
#include "app/context.h"

#include <stdexcept>

#include "shell/content_policy.h"

namespace tessaro::app {

ApplicationContext build_context(const assets::AssetTable& assets) {
  // Lookup is exact, so the entry path needs its leading slash; without it build_context throws
  // instead.
  if (!assets::find_asset(assets, "/index.html")) throw std::runtime_error("the asset table has no /index.html");
  ApplicationContext context;
  context.package = kPackage;
  context.window = kMainWindow;
  context.config = &host_config();
  context.assets = assets;
  context.content_policy = shell::content_security_policy(*context.config);
  context.permissions = shell::resolve_permissions(shell::main_window_permission_identifiers());
  return context;
}

}  // namespace tessaro::app
