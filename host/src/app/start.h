#pragma once
// Start-up: registers the modules, builds the context on its own thread and
// runs the window until the application ends.

#include <functional>

#include "assets/asset_table.h"
#include "commands/save_csv.h"
#include "shell/native_shell.h"

namespace tessaro::app {

struct StartOptions {
  assets::AssetTable assets;
  commands::DownloadsLookup downloads;
  std::function<void(shell::WindowProbe&)> on_page_loaded;  // tests only
};

inline constexpr int kFailureStatus = 101;

struct Outcome {
  int status = 0;
  bool restart = false;
};

// Exit status 101 after the failures it reports on standard error.
Outcome run_application(const StartOptions& options);

// The release entry (release_start.cpp): embedded console, the user's
// Downloads folder, restart by relaunching the executable. Returns the exit status.
int start();

}  // namespace tessaro::app
