#include "package_unpacker.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "update_error.h"

namespace tessaro::updater {
namespace fs = std::filesystem;
namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

[[noreturn]] void refuse(const std::string& why) {
  throw UpdateError("The update package could not be unpacked: " + why + ".");
}

// The member's path below `into`, or a refusal when it would leave the folder.
fs::path member_path(const char* raw) {
  if (!raw || !*raw) refuse("a member has no name");
  const fs::path name(raw);
  if (name.is_absolute()) refuse("a member has an absolute path");
  fs::path clean;
  for (const auto& part : name) {
    if (part == "..") refuse("a member climbs out of the bundle");
    if (part.empty() || part == ".") continue;
    clean /= part;
  }
  return clean;
}

void write_member(archive* reader, const fs::path& file, mode_t mode, la_int64_t file_size) {
  // O_EXCL|O_NOFOLLOW: the folder is new and holds only what we wrote, so an
  // existing name means the package names a file twice.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) refuse("a member could not be written");
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  la_int64_t written = 0;
  int status;
  while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
    // Sparse members come with holes; keep the bytes where the archive puts them.
    if (offset != written && ::lseek(fd, offset, SEEK_SET) < 0) break;
    const char* data = static_cast<const char*>(block);
    size_t left = size;
    while (left > 0) {
      const ssize_t n = ::write(fd, data, left);
      if (n <= 0) {
        ::close(fd);
        refuse("a member could not be written");
      }
      data += n;
      left -= static_cast<size_t>(n);
    }
    written = offset + static_cast<la_int64_t>(size);
  }
  // A sparse member may end in a hole: the header's size is the file's size.
  const bool complete = status == ARCHIVE_EOF && written <= file_size && ::ftruncate(fd, file_size) == 0;
  if (::close(fd) != 0 || !complete) refuse("the archive is damaged");
}

}  // namespace

void unpack_package(const fs::path& package, const fs::path& into, const UnpackLimits& limits) {
  Reader reader(archive_read_new(), archive_read_free);
  if (!reader) refuse("out of memory");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_filename(reader.get(), package.c_str(), 64 * 1024) != ARCHIVE_OK) refuse("not a tar.gz file");

  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
    if (++entries > limits.max_entries) refuse("it holds too many files");
    const fs::path relative = member_path(archive_entry_pathname(entry));
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) refuse("it holds a link");
    const mode_t type = archive_entry_filetype(entry);
    // Owner's permissions decide; group and others may read and run, never write.
    const mode_t mode = (archive_entry_perm(entry) & 0755) | 0600;
    if (relative.empty()) {
      if (type != AE_IFDIR) refuse("a member has no name");
      continue;  // "./" itself
    }
    const fs::path target = into / relative;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec || !fs::is_directory(fs::symlink_status(target.parent_path()))) refuse("a folder could not be created");
    if (type == AE_IFDIR) {
      if (::mkdir(target.c_str(), mode | 0700) != 0 && errno != EEXIST) refuse("a folder could not be created");
      if (!fs::is_directory(fs::symlink_status(target))) refuse("a folder could not be created");
      continue;
    }
    if (type != AE_IFREG) refuse("it holds a device or other special file");
    const la_int64_t size = archive_entry_size(entry);
    if (size < 0) refuse("a member has no size");
    bytes += static_cast<std::uint64_t>(size);
    if (bytes > limits.max_bytes) refuse("it is larger than allowed once unpacked");
    write_member(reader.get(), target, mode, size);
  }
  if (status != ARCHIVE_EOF) refuse("the archive is damaged");
}

}  // namespace tessaro::updater
