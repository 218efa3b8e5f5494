#pragma once
// Whether this machine can only draw in software.
//
// Under software GL (Mesa's llvmpipe: Xvfb, a VM or a machine without a GPU
// driver) GTK's GL renderer and WebKit's accelerated compositing each keep
// about 100 MiB of buffers in their process and draw no better than the CPU
// paths. With a GPU both stay on: scrolling, animation and the maps' WebGL
// are composited by the GPU.

#include <filesystem>

namespace tessaro::shell {

// True when software GL is forced (`libgl_always_software`, the value of
// LIBGL_ALWAYS_SOFTWARE, set and not "0"), or when `dev` holds no device a GPU
// driver opens (no DRM render node dri/renderD*, no nvidiactl). A GPU that is
// there but unused (a display server without GPU access) is not detected:
// those runs keep the defaults, which costs memory but never looks worse.
bool software_rendering_only(const std::filesystem::path& dev, const char* libgl_always_software);

}  // namespace tessaro::shell
