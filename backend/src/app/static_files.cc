// Serves a built console folder: "/" is index.html; paths never leave the folder.
#include "app/backend.h"
#include "common/text.h"

namespace tessaro::app {

namespace {

std::string content_type_for(const std::filesystem::path& file) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"}, {".map", "application/json; charset=utf-8"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".gif", "image/gif"}, {".webp", "image/webp"}, {".ico", "image/x-icon"}, {".woff", "font/woff"},
      {".woff2", "font/woff2"}, {".ttf", "font/ttf"}, {".otf", "font/otf"}, {".txt", "text/plain; charset=utf-8"},
      {".pdf", "application/pdf"}, {".wasm", "application/wasm"}, {".webmanifest", "application/manifest+json"},
      {".xml", "application/xml"}, {".pbf", "application/x-protobuf"}};
  // The extension is lowercased, so "logo.PNG" matches ".png". An unlisted extension, or none at
  // all, is served as octet-stream.
  std::string ext = text::lower(file.extension().string());
  for (const auto& [e, type] : types)
    if (ext == e) return type;
  return "application/octet-stream";
}

}  // namespace

http::Response serve_console_file(const std::filesystem::path& root, const http::Request& r) {
  // Every refusal below gets the same 404, whether the file is missing, malformed or outside the
  // folder.
  auto not_found = [&] { return http::error_response(404, "not-found", "No console file at " + r.path); };
  auto decoded = text::percent_decode(r.path);
  // The decoded path must start with "/".
  if (!decoded || decoded->empty() || (*decoded)[0] != '/') return not_found();
  std::string relative = decoded->substr(1);
  // "/" leaves an empty remainder, which becomes "index.html".
  if (relative.empty()) relative = "index.html";
  // Empty, "." and ".." segments and backslashes are refused before the filesystem is touched. For
  // example, "/a//b" and "/../x" both answer 404.
  for (const auto& segment : text::split(relative, '/'))
    if (segment.empty() || segment == "." || segment == ".." || segment.find('\\') != std::string::npos)
      return not_found();
  std::error_code ec;
  // The root is resolved to its real path, so the prefix test below compares resolved paths on
  // both sides.
  auto base = std::filesystem::canonical(root, ec);
  if (ec) return not_found();
  // weakly_canonical accepts a tail that does not exist. A missing file is then caught by the
  // is_regular_file test.
  auto file = std::filesystem::weakly_canonical(base / relative, ec);
  if (ec) return not_found();
  // Symbolic links inside the folder must not lead outside it either.
  auto [end, _] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
  if (end != base.end() || !std::filesystem::is_regular_file(file, ec)) return not_found();
  http::Response out;
  out.file = file;
  out.set_header("Content-Type", content_type_for(file));
  // index.html is revalidated on every load. All other files may be cached for an hour.
  out.set_header("Cache-Control", relative == "index.html" ? "no-cache" : "public, max-age=3600");
  return out;
}

}  // namespace tessaro::app
