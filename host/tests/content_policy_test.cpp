/*
 * Checks the Content-Security-Policy text built from the host config. In the cloud build it
 * compares the exact directive string, and in the local build it looks for the loopback backend in
 * the connect, image and frame sources. In any build it checks that frame-src lists exactly what
 * frame_origins returns. Each test works on its own copy of host_config.
 */
#include <gtest/gtest.h>

#include "app/config.h"
#include "shell/content_policy.h"

namespace {

using tessaro::app::BackendMode;
using tessaro::app::host_config;
using tessaro::shell::content_security_policy;

TEST(ContentPolicy, CloudBuildListsTheOutsideServicesInDirectiveOrder) {
  auto config = host_config();
  config.backend_mode = BackendMode::Cloud;
  // Build-dependent values are set here, so the expectation holds in every build.
  config.company_api_functions_host = "https://us-central1-korvane-platform.cloudfunctions.net";
  // The whole string is compared, so the order of directives and of the sources inside each one
  // matters; the functions host set above must appear inside connect-src.
  EXPECT_EQ(content_security_policy(config),
            "default-src 'self'; "
            "script-src 'self' https://maps.googleapis.com https://maps.gstatic.com https://js.stripe.com; "
            "img-src 'self' asset: data: blob: https://storage.googleapis.com https://firebasestorage.googleapis.com "
            "https://tiles.openfreemap.org https://maps.googleapis.com https://maps.gstatic.com "
            "https://*.googleapis.com https://*.gstatic.com; "
            "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
            "font-src 'self' data: https://fonts.gstatic.com; "
            "frame-src https://js.stripe.com https://hooks.stripe.com https://firebasestorage.googleapis.com; "
            "worker-src 'self' blob:; "
            "connect-src 'self' https://identitytoolkit.googleapis.com https://securetoken.googleapis.com "
            "https://firestore.googleapis.com https://firebaseinstallations.googleapis.com https://www.googleapis.com "
            "https://us-central1-korvane-platform.cloudfunctions.net https://tiles.openfreemap.org "
            "https://api.geoapify.com https://maps.googleapis.com https://maps.gstatic.com https://api.stripe.com "
            "https://m.stripe.network https://q.stripe.com https://data.cityofnewyork.us");
}

TEST(ContentPolicy, LocalBuildAlsoReachesTheLocalBackend) {
  auto config = host_config();
  config.backend_mode = BackendMode::Local;
  config.local_backend_http = "http://127.0.0.1:47800";
  config.local_backend_ws = "ws://127.0.0.1:47800";
  // The policy is searched piece by piece. Loopback HTTP and WebSocket open connect-src right
  // after 'self', and loopback HTTP also closes img-src and frame-src, while script-src stays
  // without any loopback address.
  auto policy = content_security_policy(config);
  EXPECT_NE(policy.find("; connect-src 'self' http://127.0.0.1:47800 ws://127.0.0.1:47800 "
                        "https://identitytoolkit.googleapis.com "),
            std::string::npos)
      << policy;
  // The HTTP address follows the wildcard sources at the end of img-src, so images served by the
  // local backend may load.
  EXPECT_NE(policy.find("https://*.gstatic.com http://127.0.0.1:47800; style-src"), std::string::npos) << policy;
  // Partner documents preview from the local backend's download addresses.
  EXPECT_NE(policy.find("frame-src https://js.stripe.com https://hooks.stripe.com http://127.0.0.1:47800;"),
            std::string::npos)
      << policy;
  // Nothing else changes: the script sources stay closed to loopback.
  EXPECT_NE(policy.find("script-src 'self' https://maps.googleapis.com https://maps.gstatic.com https://js.stripe.com;"),
            std::string::npos);
}

TEST(ContentPolicy, FramesMayShowExactlyWhatFrameSrcLists) {
  auto config = host_config();
  auto policy = content_security_policy(config);
  std::string listed = "frame-src";
  // Rebuilds the directive from frame_origins joined by single spaces; the trailing semicolon in
  // the search stops a longer list from matching as a prefix.
  for (auto origin : tessaro::shell::frame_origins(config)) {
    listed += ' ';
    listed += origin;
  }
  EXPECT_NE(policy.find(listed + ";"), std::string::npos) << policy;
  // The entry address uses the same scheme and host that the other tests pass as the origin.
  EXPECT_EQ(config.entry_url, "tessaro://localhost/index.html");
}

}  // namespace
