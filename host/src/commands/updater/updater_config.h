#pragma once
// Updater settings: the release feed, the key packages must be signed with, and
// where the running bundle lives. The release binary uses default_updater_settings();
// tests build their own UpdaterSettings (a local feed, their own CA file and a
// scratch installation) and hand it to the updater directly.

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/identity.h"

namespace tessaro::updater {

// Compiled-in deployment values. CMake passes them from the cache variables
// TESSARO_UPDATER_ENDPOINT and TESSARO_UPDATER_PUBKEY (see docs/releasing.md).
#ifndef TESSARO_UPDATER_ENDPOINT
#define TESSARO_UPDATER_ENDPOINT "https://releases.tessaro.example/company/latest.json"
#endif
#ifndef TESSARO_UPDATER_PUBKEY
#define TESSARO_UPDATER_PUBKEY ""
#endif

// Feed key of this build: "{os}-{arch}", looked up first with "-{bundle type}".
inline constexpr const char* kTarget = "linux-x86_64";
inline constexpr const char* kBundleType = "bundle";
// Name of the executable inside the bundle folder and of the bundle marker file.
inline constexpr const char* kExecutableName = "tessaro-company";
inline constexpr const char* kBundleMarker = "bundle.json";

struct UpdaterSettings {
  std::string endpoint;               // "latest.json" address; HTTPS only
  std::string pubkey;                 // Base64 of a minisign public-key file
  std::string running_version;        // semantic version of this build
  std::string target;                 // e.g. "linux-x86_64"
  std::string bundle_type;            // e.g. "bundle"
  std::filesystem::path install_dir;  // the bundle folder that gets replaced
  std::filesystem::path ca_file;      // extra trust anchor; empty in the release build
  std::uint64_t max_feed_bytes = 1u << 20;
  std::uint64_t max_package_bytes = 512ull << 20;
};

// Settings of the release binary: compiled-in values, the bundle that holds the
// running executable, the system trust store.
UpdaterSettings default_updater_settings();

}  // namespace tessaro::updater
