#pragma once
// A private folder (mode 0700) created beside another path and removed with
// everything in it when the object goes away, unless released.

#include <filesystem>

namespace tessaro::updater {

class ScratchDir {
 public:
  // Creates "{parent}/.{stem}-XXXXXX". Throws UpdateError when that is not possible.
  ScratchDir(const std::filesystem::path& parent, const std::string& stem);
  ~ScratchDir();
  ScratchDir(ScratchDir&& other) noexcept;
  ScratchDir& operator=(ScratchDir&&) = delete;
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tessaro::updater
