#pragma once
// The updater module as page commands:
//   plugin:updater|check                 -> null, or {rid, currentVersion, version, date, body}
//   plugin:updater|download {rid}        -> null; events Started {contentLength}, Progress {chunkLength}, Finished
//   plugin:updater|install {rid}         -> null (after download)
//   plugin:updater|download_and_install {rid} -> null; the same events as download
//   plugin:resources|close {rid}         -> null; forgets the update and its downloaded package
// `restartAfterInstall` is accepted and ignored: the console restarts through the
// process module once the installation has been answered.
// Network and disk work runs on one background thread, in call order; answers and
// events go through Reply, which hands them to the main thread.

#include "updater_config.h"

namespace tessaro::shell {
class CommandRegistry;
}

namespace tessaro::updater {

// Registers the commands with the release settings.
void register_updater_commands(shell::CommandRegistry& registry);

// Registers the commands with the given settings (tests: a local feed, a scratch installation).
void register_updater_commands(shell::CommandRegistry& registry, UpdaterSettings settings);

}  // namespace tessaro::updater

namespace tessaro::shell {
using updater::register_updater_commands;
}
