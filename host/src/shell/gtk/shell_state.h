#pragma once
// What the GTK shell's pieces share during one run of the window. One
// ShellState per run_native_shell call; nothing here is process-wide, so a
// second run in the same process (the window tests) starts clean.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge_inbox.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/native_shell.h"

namespace tessaro::shell {

// The command bridge's side of the window. Replies that outlive the window (a
// late answer after quit) hold it weakly and drop their answer.
struct BridgeState {
  const Bridge* bridge = nullptr;
  WebKitWebView* view = nullptr;  // owned by the window
  Outbox outbox;
  GObjectPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> poll;
  std::string poll_page;
  GObjectPtr<JSCContext> poll_context;
  std::unique_ptr<BridgeInbox> inbox;  // parses messages off the main thread
};

struct ShellState : WindowProbe {
  const ShellRun* run = nullptr;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  GObjectPtr<WebKitWebContext> web_context;  // this run's: holds the asset scheme
  gulong download_handler = 0;               // on the shared network session
  std::shared_ptr<BridgeState> bridge = std::make_shared<BridgeState>();
  std::vector<std::string_view> frame_origins;     // what frames may show
  std::vector<std::string_view> download_origins;  // where the page may download from
  std::optional<ViewerCopies> viewer_copies;      // private copies handed to the system's viewer
  bool reported_loaded = false;
  bool trim_scheduled = false;  // the heap is trimmed once after the first load
  bool software_rendering = false;  // no GPU: CPU drawing paths (rendering.h)
  std::vector<const char*> own_environment;  // switches set for GTK and WebKit, until the web process runs

  std::string title() const override;
  WindowSize default_size() const override;
  WindowSize minimum_size() const override;
  bool resizable() const override;
  std::string page_uri() const override;
  void run_page_function(std::string body, std::function<void(bool, std::string)> done) override;
  void close_window() override;
  void snapshot(std::function<void(Snapshot)> done) override;
};

// asset_scheme.cpp: serves the embedded assets under the application scheme of `context`.
void register_asset_scheme(WebKitWebContext* context, const ShellRun& run);

// bridge_transport.cpp: the script-message handler, the page scripts and the poll.
void install_bridge(WebKitUserContentManager* content, ShellState& shell);
void answer_poll(BridgeState& state, const std::string& text);

// navigation_policy.cpp: navigation, new windows and downloads.
void connect_navigation(WebKitWebView* view, ShellState& shell);
void connect_downloads(WebKitNetworkSession* session, ShellState& shell);
void disconnect_downloads(WebKitNetworkSession* session, ShellState& shell);

// gtk_menu.cpp: the application menu and its actions.
void install_menu(ShellState& shell);

}  // namespace tessaro::shell
