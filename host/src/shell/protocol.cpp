/*
 * Serves embedded assets for requests under the application origin and tells whether an address is
 * an application document. serve_asset percent-decodes the request path, maps an empty or root
 * path to /index.html, looks the asset up and decompresses it, giving 404 for a bad escape or a
 * missing asset and 500 for one that will not decompress. Only HTML answers carry the
 * content-security policy header.
 */
#include "shell/protocol.h"

#include <optional>

namespace tessaro::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A "%" needs two characters after it: "/a%2" is refused, while "/a%41" decodes to "/aA".
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

AssetResponse not_found() {
  return AssetResponse{.status = 404, .content_type = "text/plain; charset=utf-8", .body = "Not found", .headers = {}};
}

}  // namespace

AssetResponse serve_asset(const assets::AssetTable& table, std::string_view content_policy, std::string_view path) {
  auto decoded = percent_decode(path);
  if (!decoded) return not_found();
  // An empty path and "/" both mean the entry document.
  std::string key = decoded->empty() || *decoded == "/" ? std::string("/index.html") : *decoded;
  const auto* asset = assets::find_asset(table, key);
  if (!asset) return not_found();
  auto body = assets::decompress(*asset);
  if (!body) {
    return AssetResponse{
        .status = 500, .content_type = "text/plain; charset=utf-8", .body = "Damaged asset", .headers = {}};
  }
  AssetResponse response{.status = 200,
                         .content_type = std::string(assets::content_type_for(key)),
                         .body = std::move(*body),
                         .headers = {}};
  // Only documents get the policy; scripts, styles and images are governed by the policy of the
  // page that loads them.
  if (response.content_type.starts_with("text/html")) {
    response.headers.emplace_back("Content-Security-Policy", std::string(content_policy));
  }
  return response;
}

bool is_app_document(std::string_view uri, std::string_view origin) {
  return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

}  // namespace tessaro::shell
