// The user's Downloads folder, as the desktop's user-dirs configuration names it.

#include <glib.h>

#include <filesystem>
#include <string>
#include <variant>

#include "shell/native_shell.h"

namespace tessaro::shell {

files::DownloadsLookup system_downloads_lookup() {
  return []() -> std::variant<std::filesystem::path, std::string> {
    if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return std::filesystem::path(configured);
    const char* home = g_get_home_dir();
    if (!home || !*home) return std::string("no home folder is known for this user");
    return std::filesystem::path(home) / "Downloads";
  };
}

}  // namespace tessaro::shell
