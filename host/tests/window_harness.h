#pragma once
// Runs the host in a real window for the window tests (needs a display: run
// under xvfb-run). The application starts through the same start-up as the
// release binary; a test drives the page with scripts once the entry document
// has loaded, and ends it.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/start.h"

namespace tessaro::window_testing {

namespace fs = std::filesystem;
using nlohmann::json;

// An empty folder under the temporary folder, named after the test process.
fs::path scratch_folder(const std::string& name);

// Runs the body of an async function in the page; its result arrives parsed.
using PageCall = std::function<void(std::string body, std::function<void(json)> then)>;

// Runs the application; `drive` gets the loaded window and a page-script runner.
app::Outcome run_window(app::StartOptions options, std::function<void(shell::WindowProbe&, PageCall)> drive);

// The embedded console with Downloads at `downloads`.
app::StartOptions console_options(const fs::path& downloads);

// An asset table of a test's own pages, compressed as the generator does.
struct PageTable {
  std::vector<std::string> storage;  // paths and compressed bytes, kept alive
  std::vector<assets::Asset> entries;

  explicit PageTable(const std::map<std::string, std::string>& files);
  assets::AssetTable table() const { return {entries}; }
};

// `page` as the application's files, with Downloads at `downloads`.
app::StartOptions page_options(const PageTable& page, const fs::path& downloads);

// A seeded local backend on the address the built console and the policy name
// (127.0.0.1:47800), in a scratch data folder; stopped and removed on
// destruction. The binary is $TESSARO_BACKEND_BIN, else this build's own.
class SeededBackend {
 public:
  static constexpr const char* kAdmin = "admin@demo.tessaro.test";
  static constexpr const char* kPassword = "window-demo-password";
  static constexpr int kPort = 47800;

  SeededBackend();
  ~SeededBackend();
  SeededBackend(const SeededBackend&) = delete;
  SeededBackend& operator=(const SeededBackend&) = delete;

  // Empty when it answers; else why it did not start (output included).
  const std::string& failure() const { return failure_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(kPort); }

 private:
  int pid_ = -1;
  fs::path data_;
  std::string failure_;
};

}  // namespace tessaro::window_testing
