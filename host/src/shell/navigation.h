#pragma once
// Where the window may go. The main frame stays on the application origin; a
// web address the user clicked opens in the system browser; everything else is
// refused. Decisions are taken before any request leaves the machine.

#include <string_view>
#include <vector>

namespace tessaro::shell {

enum class NavigationDecision { Allow, OpenInBrowser, OpenInViewer, Refuse };

// A navigation about to start, in the main frame or a sub-frame (the web view
// does not say which at this stage). `frame_origins` are the origins the
// content policy lets frames show: only those may go on to the response, where
// main_frame_response refuses them for the main frame.
NavigationDecision navigation_action(std::string_view uri, bool user_gesture, std::string_view origin,
                                     const std::vector<std::string_view>& frame_origins);

// The main frame's response arrived: only the application's own documents are shown.
NavigationDecision main_frame_response(std::string_view uri, std::string_view origin);

// A download about to start: only what the application's own document may have
// started (its documents, its blobs, the storage origins); a frame's blob,
// a data: address or another site's file is refused.
bool download_allowed(std::string_view uri, std::string_view origin, const std::vector<std::string_view>& download_origins);

// A request to open `uri` in a new window (the host never opens a second one).
// A web address goes to the browser; of the application's own addresses only
// `viewer_asset` (an asset path such as "/docs/x.pdf", exactly, without query
// or fragment) goes to the system's viewer; everything else is refused.
NavigationDecision new_window_request(std::string_view uri, std::string_view origin, std::string_view viewer_asset);

}  // namespace tessaro::shell
