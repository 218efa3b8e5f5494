#pragma once
// Where the window may go. The main frame stays on the application origin;
// web addresses open in the system browser; everything else is refused.

#include <string_view>

namespace tessaro::shell {

enum class NavigationDecision { Allow, OpenInBrowser, Refuse };

// A navigation of the window's main frame to `uri`.
NavigationDecision main_frame_navigation(std::string_view uri, std::string_view origin);

// A request to open `uri` in a new window (the host never opens a second one).
NavigationDecision new_window_request(std::string_view uri);

}  // namespace tessaro::shell
