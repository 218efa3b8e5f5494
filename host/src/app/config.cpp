/*
 * Builds one HostConfig on first call and hands every caller a reference to that same unchanging
 * object. It holds the custom scheme, host and origin the page is served from, whether the backend
 * runs locally or in the cloud, the local backend's HTTP and WebSocket addresses, and the external
 * service origins. Four values come from build macros. Each macro below only supplies a default
 * when the build leaves it undefined.
 */
#include "app/config.h"

#ifndef TESSARO_HOST_BACKEND_LOCAL
// Defaults to 1, so backend_mode is Local unless the build defines this as 0.
#define TESSARO_HOST_BACKEND_LOCAL 1
#endif
#ifndef TESSARO_LOCAL_BACKEND_ORIGIN
#define TESSARO_LOCAL_BACKEND_ORIGIN "127.0.0.1:47800"
#endif
#ifndef TESSARO_COMPANY_API_FUNCTIONS_HOST
// Used as is for company_api_functions_host; an override must be a full origin string literal,
// scheme included.
#define TESSARO_COMPANY_API_FUNCTIONS_HOST "https://us-central1-korvane-platform.cloudfunctions.net"
#endif
#ifndef TESSARO_DEVELOPER_TOOLS
// Off by default; developer_tools is true for any nonzero value, so 2 enables it as well.
#define TESSARO_DEVELOPER_TOOLS 0
#endif

namespace tessaro::app {

const HostConfig& host_config() {
  // A function-local static is initialised once, even with concurrent first calls. Designated
  // initialisers must follow the field order of HostConfig, or the build fails.
  static const HostConfig config{
      .scheme = "tessaro",
      .host = "localhost",
      .origin = "tessaro://localhost",
      .entry_url = "tessaro://localhost/index.html",
      .viewer_document = "/docs/legal/commercial-partners/KORVANE_Master_Commercial_Partner_Agreement_FINAL_EN_WEB.pdf",
      .backend_mode = TESSARO_HOST_BACKEND_LOCAL ? BackendMode::Local : BackendMode::Cloud,
      .local_backend_http = "http://" TESSARO_LOCAL_BACKEND_ORIGIN,
      .local_backend_ws = "ws://" TESSARO_LOCAL_BACKEND_ORIGIN,
      .developer_tools = TESSARO_DEVELOPER_TOOLS != 0,
      .maps_script_host = "https://maps.googleapis.com",
      .maps_static_host = "https://maps.gstatic.com",
      .stripe_script_host = "https://js.stripe.com",
      .stripe_hooks_host = "https://hooks.stripe.com",
      .stripe_api_host = "https://api.stripe.com",
      .stripe_telemetry_hosts = {"https://m.stripe.network", "https://q.stripe.com"},
      .cloud_storage_host = "https://storage.googleapis.com",
      .firebase_storage_host = "https://firebasestorage.googleapis.com",
      .openfreemap_host = "https://tiles.openfreemap.org",
      .google_api_subdomains = "https://*.googleapis.com",
      .google_static_subdomains = "https://*.gstatic.com",
      .fonts_stylesheet_host = "https://fonts.googleapis.com",
      .fonts_file_host = "https://fonts.gstatic.com",
      .firebase_auth_identity_host = "https://identitytoolkit.googleapis.com",
      .firebase_auth_token_host = "https://securetoken.googleapis.com",
      .firestore_host = "https://firestore.googleapis.com",
      .firebase_installations_host = "https://firebaseinstallations.googleapis.com",
      .google_api_host = "https://www.googleapis.com",
      .company_api_functions_host = TESSARO_COMPANY_API_FUNCTIONS_HOST,
      .geoapify_host = "https://api.geoapify.com",
      .nyc_open_data_host = "https://data.cityofnewyork.us",
  };
  return config;
}

}  // namespace tessaro::app
