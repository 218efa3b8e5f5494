#pragma once
// Unpacks a release package (a gzip'd tar of the bundle's contents) into an
// empty folder. Only plain files and folders with relative paths are taken: a
// member that is absolute, climbs with "..", or is a link or a device refuses
// the whole package, and so does one that would go past the size or count cap.

#include <cstdint>
#include <filesystem>

namespace tessaro::updater {

struct UnpackLimits {
  std::uint64_t max_bytes = 2048ull << 20;  // sum of the members' sizes
  std::uint64_t max_entries = 20000;
};

// Throws UpdateError; what was written into `into` is then the caller's to remove.
void unpack_package(const std::filesystem::path& package, const std::filesystem::path& into,
                    const UnpackLimits& limits);

}  // namespace tessaro::updater
