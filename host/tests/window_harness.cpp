#include "window_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <variant>

namespace tessaro::assets {
AssetTable embedded_assets();
}

namespace tessaro::window_testing {

fs::path scratch_folder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() / ("tessaro-window-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

app::Outcome run_window(app::StartOptions options, std::function<void(shell::WindowProbe&, PageCall)> drive) {
  options.on_page_loaded = [drive](shell::WindowProbe& probe) {
    PageCall call = [&probe](std::string body, std::function<void(json)> then) {
      probe.run_page_function(std::move(body), [then](bool ok, std::string result) {
        if (!ok) {
          ADD_FAILURE() << "page script failed: " << result;
          then(json());
          return;
        }
        then(json::parse(result));
      });
    };
    drive(probe, call);
  };
  return app::run_application(options);
}

app::StartOptions console_options(const fs::path& downloads) {
  return {.assets = assets::embedded_assets(),
          .downloads = [downloads]() -> std::variant<fs::path, std::string> { return downloads; }};
}

}  // namespace tessaro::window_testing

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // Keep the web view's data out of the real home folder.
  fs::path home = fs::temp_directory_path() / ("tessaro-window-home-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  fs::remove_all(home);
  return status;
}
