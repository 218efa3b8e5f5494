#pragma once
// The application context: everything compiled in that the shell needs, built
// once at start-up on its own thread.

#include <string>

#include "app/config.h"
#include "app/identity.h"
#include "app/window_table.h"
#include "assets/asset_table.h"
#include "shell/permissions.h"

namespace tessaro::app {

struct ApplicationContext {
  PackageInfo package;
  WindowConfig window;
  const HostConfig* config = nullptr;
  assets::AssetTable assets;
  std::string content_policy;
  shell::PermissionSet permissions;
};

// Throws when the context cannot be built (for example, no entry document).
ApplicationContext build_context(const assets::AssetTable& assets);

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

}  // namespace tessaro::app
