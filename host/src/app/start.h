#pragma once
// Start-up: registers the modules, builds the context on its own thread and
// runs the window until the application ends.

#include <functional>
#include <optional>
#include <string>

#include "assets/asset_table.h"
#include "commands/save_csv.h"
#include "shell/native_shell.h"

#if TESSARO_HAVE_UPDATER
#include "commands/updater/updater_config.h"
#endif

namespace tessaro::app {

struct StartOptions {
  assets::AssetTable assets{};
  commands::DownloadsLookup downloads{};
  std::function<void(shell::WindowProbe&)> on_page_loaded{};  // tests only
  // Tests only: called for `plugin:process|restart`, which then leaves the window open.
  std::function<void()> on_restart{};
  // Tests only: receives the addresses that would open in the system browser.
  std::function<void(const std::string&)> open_external{};
  // Tests only: receives the private copy of the document the system's viewer would open.
  shell::LaunchViewer launch_viewer{};
  // Tests only: each sub-frame response and what the policy did with it.
  std::function<void(const shell::FrameResponse&)> on_frame_response{};
#if TESSARO_HAVE_UPDATER
  // Tests only: a local feed, its CA file and a scratch installation instead of
  // the release settings.
  std::optional<updater::UpdaterSettings> updater{};
#endif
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
