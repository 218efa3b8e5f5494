#include "shell/navigation.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "shell/protocol.h"

namespace tessaro::shell {
namespace {

bool is_web_address(std::string_view uri) {
  std::string head(uri.substr(0, 8));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  return head.starts_with("http://") || head.starts_with("https://");
}

}  // namespace

NavigationDecision main_frame_navigation(std::string_view uri, std::string_view origin) {
  if (is_app_document(uri, origin)) return NavigationDecision::Allow;
  return new_window_request(uri);
}

NavigationDecision new_window_request(std::string_view uri) {
  return is_web_address(uri) ? NavigationDecision::OpenInBrowser : NavigationDecision::Refuse;
}

}  // namespace tessaro::shell
