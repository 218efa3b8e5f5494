#pragma once
// Opens an embedded document outside the window: a private copy of the asset
// is written to a folder only this user can read, and the copy is handed to
// the system's viewer for its type. The launcher is the seam to the desktop
// (GIO in the GTK shell, a recorder in tests).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_table.h"

namespace tessaro::shell {

// Hands a local file to the system's viewer; answers an error text, or nothing.
using LaunchViewer = std::function<std::optional<std::string>(const std::filesystem::path& file)>;

// A folder of the copies handed out during one run, created on first use
// (mode 0700 under `parent`) and removed with everything in it on destruction.
class ViewerCopies {
 public:
  explicit ViewerCopies(std::filesystem::path parent) : parent_(std::move(parent)) {}
  ~ViewerCopies();
  ViewerCopies(const ViewerCopies&) = delete;
  ViewerCopies& operator=(const ViewerCopies&) = delete;

  // Copies `asset_path` out of `table` and launches the viewer on the copy.
  // Answers the copy's path, or an error text when nothing was launched.
  struct Opened {
    std::optional<std::filesystem::path> file;
    std::string error;
  };
  Opened open(const assets::AssetTable& table, std::string_view asset_path, const LaunchViewer& launch);

  const std::optional<std::filesystem::path>& folder() const { return folder_; }

 private:
  std::filesystem::path parent_;
  std::optional<std::filesystem::path> folder_;
  int copies_ = 0;
};

}  // namespace tessaro::shell
