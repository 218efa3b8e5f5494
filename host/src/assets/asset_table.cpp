/*
 * Serves the embedded console. find_asset locates an entry by binary search over the sorted table.
 * decompress restores an entry's Brotli bytes at the recorded size. content_type_for picks the
 * response type from the file extension.
 */
#include "assets/asset_table.h"

#include <algorithm>
#include <array>
#include <utility>

#include <brotli/decode.h>

namespace tessaro::assets {

const Asset* find_asset(const AssetTable& table, std::string_view path) {
  // lower_bound needs entries sorted by path; string_view comparison is byte-wise, which matches
  // the byte-value order of the generated table.
  auto it = std::lower_bound(table.entries.begin(), table.entries.end(), path,
                             [](const Asset& asset, std::string_view key) { return asset.path < key; });
  if (it == table.entries.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::string> decompress(const Asset& asset) {
  // The buffer is sized exactly to the recorded size, so a stream that decodes to more bytes than
  // that fails instead of growing the output.
  std::string out(asset.size, '\0');
  std::size_t decoded = out.size();
  auto status = BrotliDecoderDecompress(asset.brotli.size(), reinterpret_cast<const uint8_t*>(asset.brotli.data()),
                                        &decoded, reinterpret_cast<uint8_t*>(out.data()));
  // A short decode also counts as failure, so a truncated or mismatched entry yields nothing
  // rather than partial bytes.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return out;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".pdf", "application/pdf"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  auto slash = path.rfind('/');
  // Only the last path segment is searched for a dot, so "/v1.2/app" gets octet-stream instead of
  // a bogus ".2/app" suffix.
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // The suffix starts at the last dot, so "data.tar.gz" is looked up as ".gz" and falls through to
  // octet-stream.
  auto ext = name.substr(dot);
  for (const auto& [suffix, type] : kTypes) {
    if (ext.size() == suffix.size() &&
        std::equal(ext.begin(), ext.end(), suffix.begin(), [](char a, char b) {
          // Only the path side is lowered because every table suffix is lowercase; ".PNG"
          // therefore matches ".png".
          return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
        })) {
      return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace tessaro::assets
