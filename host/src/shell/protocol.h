#pragma once
// Answers the web view's requests under the application origin from the
// embedded asset table. HTML documents carry the content-security policy.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.h"

namespace tessaro::shell {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// `path` is the request's path as the web view gives it (percent-encoded).
AssetResponse serve_asset(const assets::AssetTable& table, std::string_view content_policy, std::string_view path);

// True when `uri` is a document of the application origin (tessaro://localhost/...).
bool is_app_document(std::string_view uri, std::string_view origin);

}  // namespace tessaro::shell
