#pragma once
// The update flow without any window: check the feed, download and verify a
// package, install it. Every step blocks; callers run it off the main thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "release_feed.h"
#include "scratch_dir.h"
#include "updater_config.h"

namespace tessaro::updater {

struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> chunk;
  std::function<void()> finished;
};

// A downloaded package whose signature has been verified; its file is removed
// with the object.
struct VerifiedPackage {
  ScratchDir folder;
  std::filesystem::path file;
};

class Updater {
 public:
  explicit Updater(UpdaterSettings settings);

  // The release offered by the feed when it is newer than the running version,
  // and none without asking when this installation could never take it (see
  // why_not_installable). Throws UpdateError when the feed cannot be fetched or read.
  std::optional<Release> check(const std::atomic<bool>* cancel = nullptr) const;

  // Downloads the release's package and verifies its signature and version.
  // Throws UpdateError; nothing is kept on failure.
  VerifiedPackage download(const Release& release, const DownloadProgress& progress,
                           const std::atomic<bool>* cancel = nullptr) const;

  // Replaces the installed bundle with the package. Throws UpdateError; the
  // installation is unchanged on failure.
  void install(const VerifiedPackage& package) const;

  const UpdaterSettings& settings() const { return settings_; }

  // Why no update can be installed here (no signing key, not a bundle), if so.
  std::optional<std::string> why_not_installable() const;

 private:
  UpdaterSettings settings_;
};

}  // namespace tessaro::updater
