#pragma once
// Document and collection paths: "col/doc/col/doc/...". Collections have an odd number of segments.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tessaro::documents {

struct Path {
  std::vector<std::string> segments;

  bool is_document() const { return !segments.empty() && segments.size() % 2 == 0; }
  bool is_collection() const { return segments.size() % 2 == 1; }
  std::string str() const;
  // For a document: its collection path and id.
  std::string parent() const;
  const std::string& id() const { return segments.back(); }
};

// Refuses empty segments, "." and "..", control characters, bytes that are not UTF-8 and overlong paths.
Result<Path> parse_path(std::string_view text);
Result<Path> parse_document_path(std::string_view text);
Result<Path> parse_collection_path(std::string_view text);

}  // namespace tessaro::documents
