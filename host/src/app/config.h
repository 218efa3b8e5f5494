#pragma once
// Deployment settings of the host, read in this one place. The outside hosts
// below feed the content-security policy: a new endpoint of the console is one
// entry here. Build-dependent values come from CMake cache variables.

#include <string_view>
#include <vector>

namespace tessaro::app {

enum class BackendMode { Local, Cloud };

struct HostConfig {
  // The application origin the console is served under.
  std::string_view scheme;
  std::string_view host;
  std::string_view origin;
  std::string_view entry_url;

  // The one application document a page may open outside the window: a
  // private copy goes to the system's PDF viewer (the web view has no window for it).
  std::string_view viewer_document;

  BackendMode backend_mode;
  std::string_view local_backend_http;  // listed only in the local-backend build
  std::string_view local_backend_ws;
  bool developer_tools;

  // Outside hosts, by the kind of source they are.
  std::string_view maps_script_host;
  std::string_view maps_static_host;
  std::string_view stripe_script_host;
  std::string_view stripe_hooks_host;
  std::string_view stripe_api_host;
  std::vector<std::string_view> stripe_telemetry_hosts;
  std::string_view cloud_storage_host;
  std::string_view firebase_storage_host;
  std::string_view openfreemap_host;
  std::string_view google_api_subdomains;
  std::string_view google_static_subdomains;
  std::string_view fonts_stylesheet_host;
  std::string_view fonts_file_host;
  std::string_view firebase_auth_identity_host;
  std::string_view firebase_auth_token_host;
  std::string_view firestore_host;
  std::string_view firebase_installations_host;
  std::string_view google_api_host;
  std::string_view company_api_functions_host;
  std::string_view geoapify_host;
  std::string_view nyc_open_data_host;
};

// The configuration of this build.
const HostConfig& host_config();

}  // namespace tessaro::app
