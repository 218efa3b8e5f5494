/*
 * Extracts an embedded asset, decompresses it, writes it into a fresh numbered subfolder of one
 * private temporary folder and launches a viewer on the copy. The folder is created on the first
 * open and removed recursively by the destructor; a counter shared across calls gives every open
 * its own subfolder.
 */
#include "shell/document_viewer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tessaro::shell {

namespace fs = std::filesystem;

ViewerCopies::~ViewerCopies() {
  if (!folder_) return;
  std::error_code ignored;
  // Errors are ignored because a destructor cannot report them.
  fs::remove_all(*folder_, ignored);
}

namespace {

// Writes `bytes` to a new file readable by this user only; never follows or replaces an entry.
std::optional<std::string> write_private(const fs::path& file, const std::string& bytes) {
  // O_EXCL with O_NOFOLLOW makes the open fail if anything, a symbolic link included, already
  // exists at the path.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::string(std::strerror(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // An interrupted write is retried; a short write loops for the remaining bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is read before close, which may change it.
      std::string error = std::strerror(errno);
      ::close(fd);
      return error;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

}  // namespace

ViewerCopies::Opened ViewerCopies::open(const assets::AssetTable& table, std::string_view asset_path,
                                        const LaunchViewer& launch) {
  const assets::Asset* asset = assets::find_asset(table, asset_path);
  if (!asset) return {std::nullopt, "no embedded document at " + std::string(asset_path)};
  std::optional<std::string> bytes = assets::decompress(*asset);
  if (!bytes) return {std::nullopt, "the embedded document " + std::string(asset_path) + " does not decompress"};
  if (!folder_) {
    // mkdtemp creates the folder with mode 0700.
    std::string pattern = (parent_ / "tessaro-documents-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {std::nullopt, std::string("cannot create a private folder: ") + std::strerror(errno)};
    folder_ = fs::path(pattern);
  }
  // Each copy in a subfolder of its own keeps the document's own file name for the viewer's title.
  const fs::path subfolder = *folder_ / std::to_string(++copies_);
  if (::mkdir(subfolder.c_str(), 0700) != 0) return {std::nullopt, std::string("cannot create a private folder: ") + std::strerror(errno)};
  const fs::path file = subfolder / fs::path(std::string(asset_path)).filename();
  if (auto error = write_private(file, *bytes)) return {std::nullopt, "cannot write " + file.string() + ": " + *error};
  // A failed launch leaves the written copy in place until destruction.
  if (auto error = launch(file)) return {std::nullopt, *error};
  return {file, {}};
}

}  // namespace tessaro::shell
