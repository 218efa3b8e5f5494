/*
 * Turns slash-separated text into a Path of segments after checking its size, segment count and
 * every segment's characters, and joins segments back into text with '/'. The document and
 * collection parsers run parse_path first and then only add a check on the parity of the segment
 * count.
 */
#include "documents/path.h"

#include "common/text.h"

namespace tessaro::documents {

std::string Path::str() const {
  std::string out;
  for (const auto& s : segments) {
    if (!out.empty()) out.push_back('/');
    out += s;
  }
  return out;
}

// Joins every segment but the last, so {"users", "u1"} gives "users", while a path of one segment
// (or none) gives an empty string.
std::string Path::parent() const {
  std::string out;
  for (size_t i = 0; i + 1 < segments.size(); ++i) {
    if (!out.empty()) out.push_back('/');
    out += segments[i];
  }
  return out;
}

Result<Path> parse_path(std::string_view text) {
  if (text.empty()) return invalid_argument("path is empty");
  // The length check runs on the raw text before splitting, so an oversized input is refused
  // without building any segments.
  if (text.size() > 6144) return invalid_argument("path is too long");
  Path path;
  path.segments = text::split(text, '/');
  if (path.segments.size() > 100) return invalid_argument("path has too many segments");
  for (const auto& s : path.segments) {
    // Any empty piece that the split yields is refused here, naming the whole path in the message.
    if (s.empty()) return invalid_argument("path \"" + std::string(text) + "\" has an empty segment");
    if (s == "." || s == "..") return invalid_argument("path segments cannot be \".\" or \"..\"");
    if (s.size() > 1500) return invalid_argument("path segment is too long");
    for (unsigned char c : s)
      if (c < 0x20 || c == 0x7f) return invalid_argument("path contains a control character");
    // Stored paths are answered as JSON text: bytes that are not UTF-8 would make them unreadable.
    if (!text::valid_utf8(s)) return invalid_argument("path segments must be valid UTF-8");
  }
  return path;
}

// Built by appending: GCC 12 at -O3 misreads `"..." + std::string(...)` as an overflow.
static std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.append(1, '"').append(text).append(1, '"');
  return out;
}

Result<Path> parse_document_path(std::string_view text) {
  auto path = parse_path(text);
  // Parse errors pass through unchanged; only a well-formed path with the wrong parity gets this
  // error, e.g. "users" has one segment and so is not a document.
  if (path.ok() && !path->is_document())
    return invalid_argument(quoted(text).append(" is not a document path (collection/document/...)"));
  return path;
}

Result<Path> parse_collection_path(std::string_view text) {
  auto path = parse_path(text);
  // "users/u1" has two segments, an even count, so it is refused as a collection.
  if (path.ok() && !path->is_collection())
    return invalid_argument(quoted(text).append(" is not a collection path"));
  return path;
}

}  // namespace tessaro::documents
