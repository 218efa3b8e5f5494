/*
 * Implements the updater's three blocking steps over UpdaterSettings. check fetches and parses the
 * feed and keeps a release only if it is newer than the running version. download streams the
 * package into a scratch folder beside the installation while hashing it, then verifies the
 * signature against that digest and the release version. install hands the verified file to the
 * bundle installer. The returned VerifiedPackage owns its folder, so the file is removed when that
 * object goes away.
 */
#include "updater.h"

#include <cstdio>
#include <fstream>

#include "bundle_installer.h"
#include "https_client.h"
#include "minisign.h"
#include "update_error.h"

namespace tessaro::updater {
namespace fs = std::filesystem;

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

std::optional<std::string> Updater::why_not_installable() const {
  // The key check comes first, so a build without a key reports that reason even when it is also
  // not a bundle.
  if (settings_.pubkey.empty()) return "no update signing key is configured in this build";
  if (settings_.install_dir.empty() || !is_bundle(settings_.install_dir))
    return "the running program is not an updatable bundle (" + settings_.install_dir.string() +
           "); a system package updates through its package manager";
  return std::nullopt;
}

std::optional<Release> Updater::check(const std::atomic<bool>* cancel) const {
  // An update that could never be installed is not offered, nor fetched.
  if (auto reason = why_not_installable()) {
    std::fprintf(stderr, "updater: no update offered: %s\n", reason->c_str());
    return std::nullopt;
  }
  // The feed has its own size cap, separate from the package cap.
  HttpsOptions options{settings_.ca_file, settings_.max_feed_bytes, cancel};
  const std::string body = https_get(settings_.endpoint, options, "update feed");
  Release release = parse_release_feed(body, settings_.target, settings_.bundle_type);
  // A feed that announces the same or an older version gives no update.
  if (!is_newer_version(release.version, settings_.running_version)) return std::nullopt;
  return release;
}

VerifiedPackage Updater::download(const Release& release, const DownloadProgress& progress,
                                  const std::atomic<bool>* cancel) const {
  // Refuse a wrong key before spending a download on it.
  if (settings_.pubkey.empty()) throw UpdateError("No update signing key is configured.");
  // This is checked before any folder or file is created.
  if (!is_https_url(release.url)) throw UpdateError("The update package address is not HTTPS: refused.");

  // Downloaded beside the installation so that nothing here depends on the environment.
  const fs::path installed = fs::absolute(settings_.install_dir).lexically_normal();
  // install_dir is made absolute first so that parent_path names a real folder; for example,
  // /opt/app gives the folder /opt/.app.download-XXXXXX.
  VerifiedPackage package{ScratchDir(installed.parent_path(), installed.filename().string() + ".download"), {}};
  package.file = package.folder.path() / "package.tar.gz";

  std::ofstream out(package.file, std::ios::binary | std::ios::trunc);
  if (!out) throw UpdateError("The update could not be saved.");
  Blake2b512 hasher;
  // Each chunk is written, then hashed, then reported, so the digest covers exactly the bytes
  // saved; a failed write throws out of the download.
  DownloadSink sink{
      [&](std::optional<std::uint64_t> length) { progress.started(length); },
      [&](std::span<const std::uint8_t> chunk) {
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        if (!out) throw UpdateError("The update could not be saved.");
        hasher.update(chunk);
        progress.chunk(chunk.size());
      }};
  HttpsOptions options{settings_.ca_file, settings_.max_package_bytes, cancel};
  https_download(release.url, options, sink, "update package");
  // Closing flushes the buffered bytes, so the check after it catches a failed final write.
  out.close();
  if (!out) throw UpdateError("The update could not be saved.");
  progress.finished();

  // Verification runs on the complete file. If it throws, package goes out of scope and its folder
  // is deleted.
  verify_release_signature(settings_.pubkey, release.signature, hasher.finish(), release.version);
  return package;
}

// For example, a 100 MiB package cap allows 400 MiB of unpacked members.
void Updater::install(const VerifiedPackage& package) const {
  // The package is at most max_package_bytes compressed; a bundle is not expected to grow past 4x.
  install_bundle(package.file, settings_.install_dir, {.max_bytes = 4 * settings_.max_package_bytes, .max_entries = 20000});
}

UpdaterSettings default_updater_settings() {
  UpdaterSettings settings;
  settings.endpoint = TESSARO_UPDATER_ENDPOINT;
  settings.pubkey = TESSARO_UPDATER_PUBKEY;
  settings.running_version = std::string(app::kPackage.version);
  settings.target = kTarget;
  settings.bundle_type = kBundleType;
  std::error_code ec;
  // The executable's folder is taken as the installation. If /proc/self/exe cannot be read,
  // install_dir stays empty and why_not_installable refuses updates.
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) settings.install_dir = executable.parent_path();
  return settings;
}

}  // namespace tessaro::updater
