/*
 * Installs an update by unpacking the package into a staging folder beside the installed bundle,
 * checking that both folders are bundles of this application, and exchanging them. swap_in prefers
 * one atomic exchange and falls back to two renames that are undone on failure. Either way the
 * previous bundle ends up at the staged path inside the staging ScratchDir.
 */
#include "bundle_installer.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <cstring>

#include "package_unpacker.h"
#include "scratch_dir.h"
#include "update_error.h"
#include "updater_config.h"

namespace tessaro::updater {
namespace fs = std::filesystem;
namespace {

bool marker_names_us(const fs::path& marker) {
  std::error_code ec;
  // symlink_status does not follow links, so a marker that is a symlink counts as no marker.
  if (!fs::is_regular_file(fs::symlink_status(marker, ec))) return false;
  std::ifstream in(marker);
  // With exceptions disabled, malformed JSON yields a discarded value that the is_object test
  // rejects.
  auto json = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  return json.is_object() && json.value("identifier", std::string()) == app::kPackage.identifier;
}

bool is_executable_file(const fs::path& file) {
  std::error_code ec;
  auto status = fs::symlink_status(file, ec);
  return !ec && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Puts `staged` in place of `installed`; afterwards the previous bundle is at `staged`.
void swap_in(const fs::path& staged, const fs::path& installed) {
  // RENAME_EXCHANGE swaps both names in one step, so staged then holds the previous bundle.
  if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) == 0) return;
  // EINVAL or ENOSYS mean the file system or kernel lacks the exchange; any other error stops the
  // update.
  if (errno != EINVAL && errno != ENOSYS)
    throw UpdateError("The new version could not be put in place (" + std::string(strerror(errno)) + ").");

  // File systems without an atomic exchange: two renames, undone on failure.
  ScratchDir holder(installed.parent_path(), installed.filename().string() + ".previous");
  // The installed bundle is parked in a separate scratch folder so its name is free for the staged
  // one.
  const fs::path previous = holder.path() / "bundle";
  if (rename(installed.c_str(), previous.c_str()) != 0)
    throw UpdateError("The new version could not be put in place (" + std::string(strerror(errno)) + ").");
  if (rename(staged.c_str(), installed.c_str()) != 0) {
    const int error = errno;
    // If the new bundle cannot move in, the previous one is moved back before the error is thrown.
    rename(previous.c_str(), installed.c_str());
    throw UpdateError("The new version could not be put in place (" + std::string(strerror(error)) + ").");
  }
  // Moving the previous bundle to staged matches the result of the exchange, so the staging folder
  // disposes of it either way.
  rename(previous.c_str(), staged.c_str());
}

}  // namespace

bool is_bundle(const fs::path& dir) {
  return marker_names_us(dir / kBundleMarker) && is_executable_file(dir / kExecutableName);
}

void install_bundle(const fs::path& package, const fs::path& install_dir, const UnpackLimits& limits) {
  if (install_dir.empty() || !is_bundle(install_dir))
    throw UpdateError("This installation of Tessaro Company cannot be updated in place.");

  const fs::path installed = fs::absolute(install_dir).lexically_normal();
  // Staging sits in the same parent folder, so the final rename stays within one file system.
  ScratchDir staging(installed.parent_path(), installed.filename().string() + ".staging");
  const fs::path staged = staging.path() / "bundle";
  fs::create_directory(staged);
  unpack_package(package, staged, limits);
  if (!is_bundle(staged)) throw UpdateError("The update package does not hold a Tessaro Company bundle.");

  std::error_code ec;
  // The staged folder takes the installed folder's permissions; a failure here is ignored through
  // ec.
  fs::permissions(staged, fs::status(installed).permissions(), ec);
  swap_in(staged, installed);
  // `staging` now holds the previous bundle and removes it on the way out.
}

}  // namespace tessaro::updater
