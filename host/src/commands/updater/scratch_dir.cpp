/*
 * Creates a uniquely named hidden folder with mkdtemp and removes it recursively in the
 * destructor; a moved-from object holds an empty path and removes nothing.
 */
#include "scratch_dir.h"

#include <stdlib.h>

#include <string>
#include <system_error>
#include <vector>

#include "update_error.h"

namespace tessaro::updater {

ScratchDir::ScratchDir(const std::filesystem::path& parent, const std::string& stem) {
  std::string pattern = (parent / ("." + stem + "-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp rewrites the XXXXXX in place, so the writable, NUL-terminated buffer then holds the
  // final name.
  if (!mkdtemp(buffer.data()))
    throw UpdateError("The update could not create a working folder in " + parent.string() + ".");
  path_ = buffer.data();
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Errors are swallowed so that the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

ScratchDir::ScratchDir(ScratchDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

}  // namespace tessaro::updater
