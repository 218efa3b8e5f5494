#pragma once
// The seam to the operating system's window and web view. Everything GTK and
// WebKitGTK lives behind these functions in shell/gtk/; another platform's
// shell implements the same functions beside it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/identity.h"
#include "app/window_table.h"
#include "assets/asset_table.h"
#include "files/download_names.h"
#include "shell/bridge.h"
#include "shell/document_viewer.h"
#include "shell/lifecycle.h"
#include "shell/menu.h"

namespace tessaro::shell {

struct WindowSize {
  int width = 0;
  int height = 0;
};

// The visible part of the page as 8-bit BGRA pixels (premultiplied), row by row.
struct Snapshot {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // width * height * 4
};

// A sub-frame's response as the navigation policy saw it (tests only).
struct FrameResponse {
  std::string uri;
  std::string mime_type;
  bool mime_type_supported = false;  // the web view says it can show this type
  bool shown = false;                // the policy let the frame show it
};

// Lets tests look at the live window and drive its page.
class WindowProbe {
 public:
  virtual ~WindowProbe() = default;
  virtual std::string title() const = 0;
  virtual WindowSize default_size() const = 0;
  virtual WindowSize minimum_size() const = 0;
  virtual bool resizable() const = 0;
  virtual std::string page_uri() const = 0;
  // Runs the body of an async function in the page's main world; `done`
  // receives ok and the awaited result as JSON text (or the error text).
  virtual void run_page_function(std::string body, std::function<void(bool ok, std::string result)> done) = 0;
  virtual void close_window() = 0;
  // Paints the visible page into pixels; an empty snapshot when it cannot.
  virtual void snapshot(std::function<void(Snapshot)> done) = 0;
};

struct ShellRun {
  app::PackageInfo package;
  app::WindowConfig window;
  const app::HostConfig* config;
  assets::AssetTable assets;
  std::string content_policy;
  const Bridge* bridge;
  Lifecycle* lifecycle;
  std::vector<Menu> menu;
  files::DownloadsLookup downloads;  // page-started downloads land here too
  // Opens a web address the user clicked in the system browser; empty: the desktop's default handler.
  std::function<void(const std::string&)> open_external;
  // Hands the private copy of the viewer document to a viewer; empty: the desktop's default one.
  LaunchViewer launch_viewer;
  std::function<void(WindowProbe&)> on_page_loaded;  // tests only; empty in the release binary
  std::function<void(const FrameResponse&)> on_frame_response;  // tests only
};

// Creates the window, loads the entry document and runs the event loop until
// the application ends. Returns an error description when the shell fails.
std::optional<std::string> run_native_shell(const ShellRun& run);

// The user's Downloads folder as the system's user-dirs configuration names it.
files::DownloadsLookup system_downloads_lookup();

}  // namespace tessaro::shell
