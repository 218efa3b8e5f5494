/*
 * Checks `software_rendering_only`, which takes a device root folder and the LIBGL_ALWAYS_SOFTWARE
 * value. Each case builds a scratch tree of empty device files under that root. Software rendering
 * is expected when no render node or nvidiactl exists, or when the variable is "1" or "true". A
 * missing root also counts as having no device.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "shell/rendering.h"

namespace {

namespace fs = std::filesystem;
using tessaro::shell::software_rendering_only;

TEST(SoftwareRendering, OnlyWithoutAGpuDeviceOrWhenForced) {
  struct Case {
    std::vector<const char*> devices;  // files under the scratch /dev
    const char* forced;                // LIBGL_ALWAYS_SOFTWARE
    bool software;
  };
  const std::vector<Case> cases = {
      {{}, nullptr, true},
      {{"dri/card0"}, nullptr, true},  // a display controller alone draws nothing
      {{"dri/card0", "dri/renderD128"}, nullptr, false},
      {{"nvidiactl"}, nullptr, false},
      {{"dri/renderD128"}, "1", true},
      {{"dri/renderD128"}, "true", true},
      {{"dri/renderD128"}, "0", false},
      {{"dri/renderD128"}, "", false},
  };
  // The process id in the folder name keeps concurrent runs apart.
  const fs::path root = fs::temp_directory_path() / ("tessaro-rendering-" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    // Cleared before every case so devices from an earlier case do not leak into the next.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const char* device : c.devices) {
      fs::create_directories((root / device).parent_path());
      // Only the file's presence matters; one byte is written just to create it.
      std::ofstream(root / device).put('\0');
    }
    EXPECT_EQ(software_rendering_only(root, c.forced), c.software)
        << (c.devices.empty() ? "no devices" : c.devices.back()) << " forced=" << (c.forced ? c.forced : "unset");
  }
  fs::remove_all(root);
  // The root was removed above, so a folder that does not exist must mean software rendering.
  EXPECT_TRUE(software_rendering_only(root / "missing", nullptr));
}

}  // namespace
