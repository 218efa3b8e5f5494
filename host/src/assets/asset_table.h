#pragma once
// The console's files compiled into the executable, Brotli-compressed.
// A table is generated at build time by generate_assets (keys sorted by byte
// value) and looked up by exact path with a binary search.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaro::assets {

struct Asset {
  std::string_view path;    // absolute, e.g. "/index.html"
  std::string_view brotli;  // compressed bytes
  std::size_t size;         // decompressed size
};

struct AssetTable {
  std::span<const Asset> entries;  // sorted by path
};

// The asset at exactly `path`, or nullptr.
const Asset* find_asset(const AssetTable& table, std::string_view path);

// The asset's bytes, or nothing when they do not decompress to the recorded size.
std::optional<std::string> decompress(const Asset& asset);

// Content type by file extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

}  // namespace tessaro::assets
