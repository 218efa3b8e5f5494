// Where the window may go and what it may save: navigation and new-window
// requests are decided before any request is sent; downloads are taken only
// from where the application's own document may have started them.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "shell/gtk/shell_state.h"
#include "shell/navigation.h"

namespace tessaro::shell {
namespace {

namespace fs = std::filesystem;

// Uses the run's open_external hook when one is set; otherwise GIO launches the desktop's default
// handler for the address asynchronously with no callback, so a launch failure is not reported
// anywhere.
void open_in_browser(ShellState& shell, const char* uri) {
  if (shell.run->open_external) {
    shell.run->open_external(uri);
    return;
  }
  g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
}

// Gives "" for a request without an address, so callers can hand it straight to the string_view
// decision helpers, where an empty address is neither an application document nor a web address
// and ends up refused.
const char* action_uri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

// The desktop's default application for the file's type; failures arrive later and are only logged.
std::optional<std::string> launch_with_desktop(const fs::path& file) {
  GError* error = nullptr;
  char* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
  // g_filename_to_uri fails on a relative path among others; the GLib message is returned, or a
  // fixed text when no GError was set, and nothing is launched.
  if (!uri) {
    std::string message = error ? error->message : "not a local path";
    g_clear_error(&error);
    return message;
  }
  g_app_info_launch_default_for_uri_async(
      uri, nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* failure = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &failure)) {
          std::cerr << "cannot open the document in a viewer: " << (failure ? failure->message : "unknown error")
                    << std::endl;
          g_clear_error(&failure);
        }
      },
      nullptr);
  g_free(uri);
  // No value means only that the launch was started; a failure surfaces later in the callback
  // above and is only written to stderr.
  return std::nullopt;
}

void open_in_viewer(ShellState& shell) {
  // Falls back to launch_with_desktop when the run supplies no launcher; viewer_copies must hold a
  // value here, and the copy is made from the embedded assets of the configured viewer document.
  const LaunchViewer launch = shell.run->launch_viewer ? shell.run->launch_viewer : LaunchViewer(launch_with_desktop);
  auto opened = shell.viewer_copies->open(shell.run->assets, shell.run->config->viewer_document, launch);
  if (!opened.file) std::cerr << "cannot open the document in a viewer: " << opened.error << std::endl;
}

void decide_new_window(ShellState& shell, WebKitNavigationAction* action) {
  const char* uri = action_uri(action);
  // Windows a script opens without a user gesture are dropped before any decision, so they open
  // neither the browser nor the viewer; every caller also refuses the new window itself.
  if (!webkit_navigation_action_is_user_gesture(action)) return;
  switch (new_window_request(uri, shell.run->config->origin, shell.run->config->viewer_document)) {
    case NavigationDecision::OpenInBrowser: open_in_browser(shell, uri); break;
    case NavigationDecision::OpenInViewer: open_in_viewer(shell); break;
    case NavigationDecision::Allow:
    case NavigationDecision::Refuse: break;
  }
}

// A response a frame would not show but save: an attachment, or a type the web view cannot display.
bool would_download(WebKitResponsePolicyDecision* response) {
  // A type the web view cannot display is always a download; otherwise only a Content-Disposition
  // starting with "attachment" in any case counts, e.g. "Attachment; filename=x.csv" is true and
  // "inline" is false.
  if (!webkit_response_policy_decision_is_mime_type_supported(response)) return true;
  WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
  SoupMessageHeaders* headers = answer ? webkit_uri_response_get_http_headers(answer) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

void report_frame_response(ShellState& shell, WebKitResponsePolicyDecision* response, const char* uri, bool shown) {
  WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
  const char* mime = answer ? webkit_uri_response_get_mime_type(answer) : nullptr;
  // Fills the test hook's FrameResponse, turning a missing address or MIME type into an empty
  // string.
  shell.run->on_frame_response({.uri = uri ? uri : "",
                                .mime_type = mime ? mime : "",
                                .mime_type_supported = webkit_response_policy_decision_is_mime_type_supported(response) != FALSE,
                                .shown = shown});
}

// Returning FALSE leaves the decision to WebKit's default, which lets the load go on; returning
// TRUE after webkit_policy_decision_ignore stops it. Decision types not handled below keep the
// default.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  const std::string_view origin = shell.run->config->origin;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    decide_new_window(shell, webkit_navigation_policy_decision_get_navigation_action(
                                 WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    // The new window is always refused; the only outward effect is whatever decide_new_window
    // opened.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = action_uri(action);
    switch (navigation_action(uri, webkit_navigation_action_is_user_gesture(action), origin, shell.frame_origins)) {
      // Allow is the only case that lets the navigation proceed; opening in the browser and
      // refusing both ignore it, so the window stays on its current page.
      case NavigationDecision::Allow: return FALSE;
      case NavigationDecision::OpenInBrowser: open_in_browser(shell, uri); break;
      case NavigationDecision::OpenInViewer:  // only ever a new-window answer
      case NavigationDecision::Refuse: break;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    // Sub-frame responses are reported to the test hook before the decision; one that would
    // download falls through to the ignore below instead of being saved.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
      // Frames show what the policy's frame-src lets them; they never start downloads.
      const bool shown = !would_download(response);
      if (shell.run->on_frame_response) report_frame_response(shell, response, uri, shown);
      if (shown) return FALSE;
    } else if (main_frame_response(uri ? uri : "", origin) == NavigationDecision::Allow) {
      return FALSE;
    } else if (would_download(response) || std::string_view(uri ? uri : "").starts_with("blob:")) {
      // Not shown in the window: saved, if on_download_started agrees where it came from.
      if (download_allowed(uri ? uri : "", origin, shell.download_origins)) return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  decide_new_window(*static_cast<ShellState*>(data), action);
  // Returning no widget means WebKit creates no second view.
  return nullptr;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  auto located = shell->run->downloads();
  const auto* folder = std::get_if<fs::path>(&located);
  std::error_code error;
  // downloads() yields a variant; anything other than a path, or a failure to create the folder,
  // cancels the download. Returning TRUE tells WebKit the destination question is answered.
  if (!folder || (fs::create_directories(*folder, error), error)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // Same naming as save_csv: a safe name inside Downloads, never an existing file.
  std::string name = files::safe_file_name(suggested ? suggested : "");
  // safe_file_name can leave nothing (e.g. an empty suggestion), so a fixed name stands in.
  if (name.empty()) name = "download";
  fs::path chosen = files::choose_free_path(*folder, name, files::path_exists, static_cast<long>(getpid()));
  // With overwriting off, a file appearing at the chosen path before writing is not replaced.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, chosen.c_str());
  return TRUE;
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  // The network session is shared, so downloads from any other web view are cancelled; the origin
  // is checked again because downloads can start without a response policy decision of this
  // window.
  if (webkit_download_get_web_view(download) != shell->view ||
      !download_allowed(uri ? uri : "", shell->run->config->origin, shell->download_origins)) {
    webkit_download_cancel(download);
    return;
  }
  // Only accepted downloads get a destination handler, with the same ShellState pointer as user
  // data.
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

}  // namespace

void connect_navigation(WebKitWebView* view, ShellState& shell) {
  // `shell` is passed by address, so it must outlive the view's signals.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &shell);
}

void connect_downloads(WebKitNetworkSession* session, ShellState& shell) {
  // The handler id is kept because the session outlives this run and the handler must be removed
  // from it.
  shell.download_handler = g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), &shell);
}

void disconnect_downloads(WebKitNetworkSession* session, ShellState& shell) {
  // Resetting the id to zero makes a second call a no-op.
  if (shell.download_handler) g_signal_handler_disconnect(session, shell.download_handler);
  shell.download_handler = 0;
}

}  // namespace tessaro::shell
