/*
 * Saves CSV text from the page. register_save_csv checks that filename and contents are strings.
 * save_csv then cleans the name, locates and creates the Downloads folder, picks a free path, and
 * hands it to write_new_file, which creates the file exclusively. Each failure becomes a message
 * prefixed by the step that failed, and success answers the chosen path.
 */
#include "commands/save_csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <variant>

namespace tessaro::commands {
namespace fs = std::filesystem;

namespace {

std::string with_os_error(std::string_view prefix, int error) { return std::string(prefix) + std::strerror(error); }

// Writes all of `contents` to a new file; an existing entry is never replaced
// and a partly written file is removed.
int write_new_file(const fs::path& path, std::string_view contents) {
  // O_EXCL makes open fail if anything appeared at the path after it was chosen, so a file created
  // in between is never overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  std::size_t written = 0;
  int error = 0;
  while (written < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      // A write interrupted by a signal is retried, and short writes loop until every byte is out.
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // A close error counts only when writing succeeded, so the first error is the one reported.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ::unlink(path.c_str());
  return error;
}

}  // namespace

SaveResult save_csv(const DownloadsLookup& downloads, std::string_view filename, std::string_view contents) {
  std::string name = safe_file_name(filename);
  // A name that cleans down to nothing, such as an empty filename, falls back to the default.
  if (name.empty()) name = kDefaultCsvName;

  auto located = downloads();
  // The lookup returns either a folder or a reason text; the reason is passed on to the page.
  if (auto* reason = std::get_if<std::string>(&located)) return {false, "Unable to locate Downloads: " + *reason};
  const fs::path folder = std::get<fs::path>(located);

  std::error_code error;
  // create_directories succeeds when the folder already exists, so only a real failure stops the
  // save.
  fs::create_directories(folder, error);
  if (error) return {false, "Unable to prepare Downloads: " + error.message()};

  fs::path chosen = choose_free_path(folder, name, path_exists, static_cast<long>(::getpid()));
  if (int failure = write_new_file(chosen, contents); failure != 0) {
    return {false, with_os_error("Unable to save CSV: ", failure)};
  }
  return {true, chosen.string()};
}

void register_save_csv(shell::CommandRegistry& registry, DownloadsLookup downloads) {
  registry.add(std::string(shell::kSaveCsvCommand), [downloads](const shell::Json& args, shell::Reply reply) {
    // Keys are checked in order, so the first missing or non-string key names the rejection;
    // arguments that are not an object report filename as missing.
    for (const char* key : {"filename", "contents"}) {
      if (!args.is_object() || !args.contains(key)) {
        reply.reject(std::string("invalid args for command save_csv: missing required key ") + key);
        return;
      }
      if (!args[key].is_string()) {
        reply.reject(std::string("invalid args for command save_csv: ") + key + " must be text");
        return;
      }
    }
    auto result = save_csv(downloads, args["filename"].get_ref<const std::string&>(),
                           args["contents"].get_ref<const std::string&>());
    if (result.ok) {
      reply.resolve(shell::Json(result.text));
    } else {
      reply.reject(result.text);
    }
  });
}

}  // namespace tessaro::commands
