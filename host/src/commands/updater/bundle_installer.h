#pragma once
// Replaces the installed bundle folder with the contents of a verified package.
//
// The bundle is a folder holding the executable (kExecutableName) and a marker
// file (kBundleMarker, JSON with our `identifier`); the package is a gzip'd tar
// of the folder's contents. The package is unpacked beside the bundle (plain files
// and folders only, within size and count caps), checked,
// and swapped in with one rename, so any failure leaves the installation as it was.

#include <filesystem>

#include "package_unpacker.h"

namespace tessaro::updater {

// Throws UpdateError on failure; the installation is then unchanged.
void install_bundle(const std::filesystem::path& package, const std::filesystem::path& install_dir,
                    const UnpackLimits& limits = {});

// True when `dir` holds a bundle of this application (marker and executable).
bool is_bundle(const std::filesystem::path& dir);

}  // namespace tessaro::updater
