#pragma once
// The operating system as the backend needs it: files, folders, clocks.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::platform {

std::optional<std::string> read_file(const std::filesystem::path& path);
// Writes to a temporary sibling and renames it into place; `private_file` makes it 0600.
bool write_file_atomic(const std::filesystem::path& path, std::string_view data, bool private_file = false);
bool ensure_directory(const std::filesystem::path& path);

// An exclusive flock on a file, held while this object lives; the system drops it when the process
// ends, however it ends, so a crash never leaves a stale lock behind.
class FileLock {
 public:
  // The lock, or nullptr with `error` set (another process holds it, or the file cannot be opened).
  static std::unique_ptr<FileLock> try_acquire(const std::filesystem::path& file, std::string& error);
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

int64_t now_millis();
int64_t now_micros();

}  // namespace tessaro::platform
