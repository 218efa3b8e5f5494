#include <iostream>
#include <string>

#include "app/start.h"
#include "commands/process.h"

namespace tessaro::assets {
AssetTable embedded_assets();  // generated from the built console
}

namespace tessaro::app {

int start() {
  // Recorded before an update can replace the bundle: a restart starts whatever
  // executable is installed there by then.
  const std::string executable = commands::installed_executable_path();
  Outcome outcome = run_application({.assets = assets::embedded_assets(), .downloads = shell::system_downloads_lookup()});
  if (outcome.restart) {
    std::string failure = commands::relaunch_executable(executable);
    std::cerr << "error while running the Tessaro company desktop application: " << failure << std::endl;
    return kFailureStatus;
  }
  return outcome.status;
}

}  // namespace tessaro::app
