#pragma once
// Runs the host in a real window for the window tests (needs a display: run
// under xvfb-run). The application starts through the same start-up as the
// release binary; a test drives the page with scripts once the entry document
// has loaded, and ends it.

#include <filesystem>
#include <functional>
#include <string>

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

}  // namespace tessaro::window_testing
