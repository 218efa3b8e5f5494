/*
 * Decides whether drawing must stay in software. A set, non-empty LIBGL_ALWAYS_SOFTWARE value
 * other than "0" forces it; otherwise a GPU counts as present when `dev` has nvidiactl or a
 * dri/renderD* node, and filesystem errors count as no device.
 */
#include "shell/rendering.h"

#include <string_view>
#include <system_error>

namespace tessaro::shell {

bool software_rendering_only(const std::filesystem::path& dev, const char* libgl_always_software) {
  if (libgl_always_software && *libgl_always_software && std::string_view(libgl_always_software) != "0") return true;
  std::error_code error;
  if (std::filesystem::exists(dev / "nvidiactl", error)) return false;
  for (std::filesystem::directory_iterator it(dev / "dri", error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return false;
  }
  return true;
}

}  // namespace tessaro::shell
