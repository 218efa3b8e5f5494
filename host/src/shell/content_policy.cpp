#include "shell/content_policy.h"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace tessaro::shell {
namespace {

using Sources = std::vector<std::string_view>;

void append(Sources& to, std::initializer_list<std::string_view> sources) {
  for (auto source : sources) {
    if (!source.empty()) to.push_back(source);
  }
}

void append_directive(std::string& policy, std::string_view name, const Sources& sources) {
  if (!policy.empty()) policy += "; ";
  policy += name;
  for (auto source : sources) {
    policy += ' ';
    policy += source;
  }
}

}  // namespace

std::vector<std::string_view> frame_origins(const app::HostConfig& c) {
  Sources frame;
  append(frame, {c.stripe_script_host, c.stripe_hooks_host});
  // Partner documents (PDF) preview inline from the storage download host.
  append(frame, {c.backend_mode == app::BackendMode::Local ? c.local_backend_http : c.firebase_storage_host});
  return frame;
}

std::vector<std::string_view> download_origins(const app::HostConfig& c) {
  Sources from;
  // The local backend stands in for the storage download host.
  if (c.backend_mode == app::BackendMode::Local) append(from, {c.local_backend_http});
  append(from, {c.cloud_storage_host, c.firebase_storage_host});
  return from;
}

std::string content_security_policy(const app::HostConfig& c) {
  const bool local = c.backend_mode == app::BackendMode::Local;

  // Scripts the shell injects run as user scripts, outside the policy, so no
  // script hashes are appended to script-src.
  Sources script{"'self'"};
  append(script, {c.maps_script_host, c.maps_static_host, c.stripe_script_host});

  Sources img{"'self'", "asset:", "data:", "blob:"};
  append(img, {c.cloud_storage_host, c.firebase_storage_host, c.openfreemap_host, c.maps_script_host,
               c.maps_static_host, c.google_api_subdomains, c.google_static_subdomains});
  // The local backend stands in for the storage download host.
  if (local) append(img, {c.local_backend_http});

  Sources style{"'self'", "'unsafe-inline'"};
  append(style, {c.fonts_stylesheet_host});

  Sources font{"'self'", "data:"};
  append(font, {c.fonts_file_host});

  const Sources frame = frame_origins(c);

  Sources worker{"'self'", "blob:"};

  // The bridge travels over a script-message handler, not over fetch, so the
  // command-transport sources of other shells are not needed.
  Sources connect{"'self'"};
  if (local) append(connect, {c.local_backend_http, c.local_backend_ws});
  append(connect, {c.firebase_auth_identity_host, c.firebase_auth_token_host, c.firestore_host,
                   c.firebase_installations_host, c.google_api_host, c.company_api_functions_host,
                   c.openfreemap_host, c.geoapify_host, c.maps_script_host, c.maps_static_host,
                   c.stripe_api_host});
  for (auto host : c.stripe_telemetry_hosts) append(connect, {host});
  append(connect, {c.nyc_open_data_host});

  std::string policy;
  append_directive(policy, "default-src", {"'self'"});
  append_directive(policy, "script-src", script);
  append_directive(policy, "img-src", img);
  append_directive(policy, "style-src", style);
  append_directive(policy, "font-src", font);
  append_directive(policy, "frame-src", frame);
  append_directive(policy, "worker-src", worker);
  append_directive(policy, "connect-src", connect);
  return policy;
}

}  // namespace tessaro::shell
