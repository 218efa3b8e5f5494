/*
 * Pure string rules that decide navigations, main-frame responses, downloads and new-window
 * requests, with no web view involved. Each function compares addresses as text against the
 * application origin and, where given, a list of allowed origins; application documents and the
 * application's own blob: addresses are accepted first, and other web addresses are matched by
 * their lower-cased scheme and authority.
 */
#include "shell/navigation.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "shell/protocol.h"

namespace tessaro::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool is_web_address(std::string_view uri) {
  std::string head = lower(uri.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

// "https://host:port" of a web address: scheme and authority, lower-cased.
std::string origin_of(std::string_view uri) {
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto end = uri.find_first_of("/?#", scheme_end + 3);
  return lower(uri.substr(0, end));
}

bool origin_listed(std::string_view uri, const std::vector<std::string_view>& frame_origins) {
  const std::string target = origin_of(uri);
  // Allowed entries are lowered on each comparison, so the list may be written in any case.
  return std::any_of(frame_origins.begin(), frame_origins.end(),
                     [&](std::string_view allowed) { return lower(allowed) == target; });
}

}  // namespace

NavigationDecision navigation_action(std::string_view uri, bool user_gesture, std::string_view origin,
                                     const std::vector<std::string_view>& frame_origins) {
  // The checks run from most to least trusted: application documents, the application's blobs
  // ("blob:" plus an application document), about: pages, listed web origins; any other scheme
  // such as data: or file: is refused.
  if (is_app_document(uri, origin)) return NavigationDecision::Allow;
  // The application's own blobs (a file the console made and saves).
  if (uri.starts_with("blob:") && is_app_document(uri.substr(5), origin)) return NavigationDecision::Allow;
  // A frame's own empty or inline document (about:blank, about:srcdoc).
  if (lower(uri.substr(0, 6)) == "about:") return NavigationDecision::Allow;
  if (!is_web_address(uri)) return NavigationDecision::Refuse;
  if (origin_listed(uri, frame_origins)) return NavigationDecision::Allow;
  // An unlisted web address leaves the window only when the user clicked it; the same address
  // loaded by script is refused.
  return user_gesture ? NavigationDecision::OpenInBrowser : NavigationDecision::Refuse;
}

NavigationDecision main_frame_response(std::string_view uri, std::string_view origin) {
  return is_app_document(uri, origin) ? NavigationDecision::Allow : NavigationDecision::Refuse;
}

bool download_allowed(std::string_view uri, std::string_view origin, const std::vector<std::string_view>& download_origins) {
  if (is_app_document(uri, origin)) return true;
  if (uri.starts_with("blob:") && is_app_document(uri.substr(5), origin)) return true;
  // Only web addresses can match a storage origin, so a blob: or data: address that is not the
  // application's own is refused.
  return is_web_address(uri) && origin_listed(uri, download_origins);
}

NavigationDecision new_window_request(std::string_view uri, std::string_view origin, std::string_view viewer_asset) {
  if (is_web_address(uri)) return NavigationDecision::OpenInBrowser;
  // Compared as text: any other spelling (encoded, dotted, with a query) is refused.
  if (!viewer_asset.empty() && uri.size() == origin.size() + viewer_asset.size() && uri.starts_with(origin) &&
      uri.substr(origin.size()) == viewer_asset)
    return NavigationDecision::OpenInViewer;
  return NavigationDecision::Refuse;
}

}  // namespace tessaro::shell
