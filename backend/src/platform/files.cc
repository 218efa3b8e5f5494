/*
 * Gives the backend file reads, crash-durable replacing writes, directory creation, a process-wide
 * exclusive lock file and wall-clock time. A replacing write goes to "<path>.tmp", is flushed to
 * disk, then renamed over the target, so readers see either the old or the new contents. FileLock
 * owns the descriptor that carries the flock and closes it when destroyed.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tessaro::platform {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool write_file_atomic(const std::filesystem::path& path, std::string_view data, bool private_file) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  // O_TRUNC discards any leftover temporary file; the mode applies only when the file is created.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, private_file ? 0600 : 0644);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < data.size()) {
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    // write may write fewer bytes than asked, hence the loop; zero or an error abandons the
    // temporary file.
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    written += static_cast<size_t>(n);
  }
  // fsync before rename, so the new name never points at data still unwritten; a failed close also
  // counts as failure.
  bool ok = ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool ensure_directory(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // Errors from creating are ignored; success means the path is now a directory, so one that
  // already exists passes.
  return std::filesystem::is_directory(path, ec);
}

std::unique_ptr<FileLock> FileLock::try_acquire(const std::filesystem::path& file, std::string& error) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot open " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved first because close may overwrite it.
    int e = errno;
    ::close(fd);
    // EWOULDBLOCK is what LOCK_NB reports when another descriptor holds the lock.
    error = e == EWOULDBLOCK ? "held by another process" : "cannot lock " + file.string() + ": " + std::strerror(e);
    return nullptr;
  }
  return std::make_unique<FileLock>(fd);
}

FileLock::~FileLock() { ::close(fd_); }

int64_t now_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t now_micros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tessaro::platform
