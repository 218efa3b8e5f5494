// Where the window may go and what it may save, decided before any request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/navigation.h"

namespace {

using tessaro::shell::download_allowed;
using tessaro::shell::main_frame_response;
using tessaro::shell::navigation_action;
using tessaro::shell::NavigationDecision;

// The application's origin and the origins that frames may show, which navigation_action checks
// each address against.
constexpr const char* kOrigin = "tessaro://localhost";
const std::vector<std::string_view> kFrames = {"https://js.stripe.com", "https://hooks.stripe.com"};

TEST(Navigation, ActionsAreDecidedBeforeAnyRequest) {
  struct Case {
    const char* uri;
    bool gesture;
    NavigationDecision expected;
  };
  // Scheme and host compare without regard to case, but host and port must match exactly. A blob
  // address is allowed only when its inner origin is the application's. File, javascript and data
  // addresses are refused even with a gesture, so a click cannot open them either.
  const Case cases[] = {
      {"tessaro://localhost/index.html#/reservations", false, NavigationDecision::Allow},
      {"about:blank", false, NavigationDecision::Allow},
      {"about:srcdoc", false, NavigationDecision::Allow},
      {"blob:tessaro://localhost/6f1c0d3e-0000-4000-8000-000000000000", false, NavigationDecision::Allow},
      {"blob:null/6f1c0d3e-0000-4000-8000-000000000000", false, NavigationDecision::Refuse},
      {"https://js.stripe.com/v3/elements-inner.html", false, NavigationDecision::Allow},
      {"HTTPS://JS.STRIPE.COM/v3", false, NavigationDecision::Allow},
      // A look-alike host is not the listed origin.
      {"https://js.stripe.com.evil.example/", false, NavigationDecision::Refuse},
      {"https://js.stripe.com:444/", false, NavigationDecision::Refuse},
      // Web addresses open in the browser only when the user clicked.
      {"https://www.example.com/help", true, NavigationDecision::OpenInBrowser},
      {"https://www.example.com/help", false, NavigationDecision::Refuse},
      {"http://127.0.0.1:9/page", false, NavigationDecision::Refuse},
      {"tessaro://localhost.evil/index.html", false, NavigationDecision::Refuse},
      {"file:///etc/passwd", true, NavigationDecision::Refuse},
      {"javascript:alert(1)", true, NavigationDecision::Refuse},
      {"data:text/html,<p>x</p>", true, NavigationDecision::Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(navigation_action(c.uri, c.gesture, kOrigin, kFrames), c.expected) << c.uri << " gesture " << c.gesture;
  }
}

TEST(Navigation, TheMainFrameShowsOnlyTheApplicationsDocuments) {
  // The main frame accepts the application's own document and refuses a listed frame origin, which
  // may appear only inside frames.
  EXPECT_EQ(main_frame_response("tessaro://localhost/index.html", kOrigin), NavigationDecision::Allow);
  EXPECT_EQ(main_frame_response("https://js.stripe.com/v3", kOrigin), NavigationDecision::Refuse);
}

TEST(Navigation, DownloadsComeOnlyFromWhereTheApplicationsDocumentTakesThem) {
  // Storage origins whose addresses may be downloaded, besides the application's own documents and
  // its blobs.
  const std::vector<std::string_view> storage = {"http://127.0.0.1:47800", "https://storage.googleapis.com"};
  const std::pair<const char*, bool> cases[] = {
      {"blob:tessaro://localhost/6f1c0d3e-0000-4000-8000-000000000000", true},
      {"tessaro://localhost/docs/legal/agreement.pdf", true},
      {"http://127.0.0.1:47800/v0/b/demo/o/file.pdf?alt=media", true},
      {"https://storage.googleapis.com/bucket/file.pdf", true},
      // What a frame (the payment form, a sandboxed preview) would start.
      {"blob:null/6f1c0d3e-0000-4000-8000-000000000000", false},
      {"blob:https://js.stripe.com/6f1c0d3e", false},
      {"https://js.stripe.com/file.bin", false},
      {"data:text/csv,a,b", false},
      {"http://127.0.0.1:47801/file.pdf", false},
  };
  // A different loopback port is another origin, so 47801 is refused although 47800 is listed.
  // Data addresses, null blobs and a frame origin's blobs or files are refused as well.
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(download_allowed(uri, kOrigin, storage), allowed) << uri;
}

}  // namespace
