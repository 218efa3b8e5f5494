// /storage/v1: uploads (simple and resumable), metadata, download addresses, delete and list.
#include "access/rules.h"
#include "app/backend.h"
#include "common/text.h"

namespace tessaro::app {

namespace {

using http::Request;
using http::Response;

Error object_not_found() { return {"storage/object-not-found", "No object exists at this path."}; }

// The object path from "{percent-encoded path}" (an encoded or a plain "/" both separate segments).
Result<documents::Path> object_path(std::string_view raw) {
  auto decoded = text::percent_decode(raw);
  if (!decoded) return invalid_argument("The object path is malformed.");
  return storage::parse_object_path(*decoded);
}

Response invalid_content_type() {
  return http::error_response(400, "invalid-argument",
                              "The content type must be a media type such as \"image/png\" or "
                              "\"text/plain; charset=utf-8\" (at most 255 printable characters).");
}

// Checks run in order: the path and its write rule, then size, metadata and content type.
// start_upload then records the upload under the caller's uid and returns the id that later chunk
// and status requests use.
Response start_upload(Backend& b, const auth::Principal& who, const Request& r) {
  auto body = http::parse_json_body(r);
  if (!body.ok()) return http::error_response(body.error());
  if (!body->contains("path") || !(*body)["path"].is_string())
    return http::error_response(400, "invalid-argument", "An upload needs a \"path\".");
  auto path = storage::parse_object_path((*body)["path"].get<std::string>());
  if (!path.ok()) return http::error_response(path.error());
  if (auto denied = access::check_files(who, *path, access::Mode::Write)) return http::error_response(*denied);
  // The size must be a non-negative integer, so zero is accepted.
  if (!body->contains("size") || !(*body)["size"].is_number_integer() || (*body)["size"].get<int64_t>() < 0)
    return http::error_response(400, "invalid-argument", "An upload needs its \"size\" in bytes.");
  Json metadata = body->value("customMetadata", Json::object());
  if (auto err = storage::validate_custom_metadata(metadata)) return http::error_response(400, "invalid-argument", *err);
  // An absent contentType becomes "", which skips the media-type check and is passed on empty.
  Json content_type = body->value("contentType", Json(""));
  if (!content_type.is_string()) return http::error_response(400, "invalid-argument", "contentType must be a text.");
  if (!content_type.get_ref<const std::string&>().empty() && !storage::valid_content_type(content_type.get<std::string>()))
    return invalid_content_type();
  auto id = b.objects().start_upload(who.uid, path->str(), content_type.get<std::string>(), metadata,
                                     (*body)["size"].get<int64_t>());
  if (!id.ok()) return http::error_response(id.error());
  return http::json_response(200, Json{{"uploadId", *id}});
}

Response progress_json(const storage::UploadProgress& p) {
  // The object's metadata is included only when p.object is set. The byte counts are always added.
  Json out = p.object ? storage::meta_json(*p.object) : Json::object();
  out["received"] = p.received;
  out["size"] = p.size;
  return http::json_response(200, out);
}

Response upload_chunk(Backend& b, const auth::Principal& who, const Request& r, const std::string& id) {
  // The offset must be the whole parameter. "12x" parses 2 of its 3 characters and is refused. A
  // missing parameter or an out-of-range number throws, which also leaves -1.
  std::string offset_text = r.query_param("offset");
  int64_t offset = -1;
  try {
    size_t used = 0;
    offset = std::stoll(offset_text, &used);
    if (used != offset_text.size()) offset = -1;
  } catch (...) {
  }
  if (offset < 0) return http::error_response(400, "invalid-argument", "The chunk needs ?offset=N.");
  // The caller's uid goes with the upload id here, as it did when the upload was started.
  auto p = b.objects().append_chunk(who.uid, id, offset, r.body);
  if (!p.ok()) return http::error_response(p.error());
  return progress_json(*p);
}

Response simple_upload(Backend& b, const auth::Principal& who, const Request& r) {
  // The object path comes from the "path" query parameter, not from the URL.
  auto path = storage::parse_object_path(r.query_param("path"));
  if (!path.ok()) return http::error_response(path.error());
  if (auto denied = access::check_files(who, *path, access::Mode::Write)) return http::error_response(*denied);
  Json metadata = Json::object();
  if (std::string raw = r.header("x-tessaro-metadata"); !raw.empty()) {
    // Text that is not JSON parses to a discarded value, which is refused.
    metadata = parse_json(raw);
    if (metadata.is_discarded()) return http::error_response(400, "invalid-argument", "X-Tessaro-Metadata is not JSON.");
  }
  if (auto err = storage::validate_custom_metadata(metadata)) return http::error_response(400, "invalid-argument", *err);
  std::string content_type = r.header("content-type");
  // An empty content type is allowed and stored as given.
  if (!content_type.empty() && !storage::valid_content_type(content_type)) return invalid_content_type();
  auto meta = b.objects().put(path->str(), r.body, content_type, metadata);
  if (!meta.ok()) return http::error_response(meta.error());
  return http::json_response(200, storage::meta_json(*meta));
}

Response download(Backend& b, const Request& r, const documents::Path& path) {
  // The path and the address's token must both match. Any mismatch gives the same 404.
  auto meta = b.objects().for_download(path.str(), r.query_param("token"));
  if (!meta) return http::error_response(404, object_not_found().code, "No object matches this download address.");
  Response out;
  out.file = b.objects().file_path(*meta);
  // Rows stored before content types were checked may hold anything: serve those as plain bytes.
  bool known = storage::valid_content_type(meta->content_type);
  out.set_header("Content-Type", known ? meta->content_type : "application/octet-stream");
  out.set_header("X-Content-Type-Options", "nosniff");
  // Types that are unknown or not shown inline are sent as attachments. The file is named after
  // the last path segment, percent-encoded, or "download" when the path has no segments.
  if (!known || !storage::shown_inline(meta->content_type)) {
    std::string name = path.segments.empty() ? std::string("download") : path.segments.back();
    out.set_header("Content-Disposition", "attachment; filename*=UTF-8''" + text::percent_encode(name));
  }
  out.set_header("Cache-Control", "private, max-age=0");
  // Anything a browser could run as a page is locked down. A PDF is left without a policy: the
  // browser's PDF viewer is a plugin, which a sandboxed or object-src 'none' document refuses to load,
  // and with nosniff and its own viewer the bytes never run as a page of this origin.
  if (meta->content_type != "application/pdf" || !known)
    out.set_header("Content-Security-Policy", "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; sandbox");
  return out;
}

}  // namespace

http::Response handle_storage_route(Backend& b, const Request& r, std::string_view rest) {
  constexpr std::string_view kObject = "o/";
  constexpr std::string_view kUploads = "uploads/";
  // Object paths are parsed before authentication, so a download can return before any bearer
  // token is needed.
  bool object_route = text::starts_with(rest, kObject);
  std::optional<documents::Path> path;
  if (object_route) {
    auto p = object_path(rest.substr(kObject.size()));
    if (!p.ok()) return http::error_response(p.error());
    path = std::move(p.value());
    // Download addresses open without credentials; the token in the address is the credential.
    if (r.method == "GET" && r.query_param("alt") == "media") return download(b, r, *path);
  }
  auto who = b.authenticate(r);
  if (!who.ok()) return http::error_response(401, "unauthenticated", who.error().message);

  if (object_route) {
    // DELETE needs write access and every other method needs read access. A POST on an object
    // therefore passes the read check and then gets 405.
    access::Mode mode = r.method == "DELETE" ? access::Mode::Write : access::Mode::Read;
    if (auto denied = access::check_files(*who, *path, mode)) return http::error_response(*denied);
    if (r.method == "GET") {
      auto meta = b.objects().stat(path->str());
      if (!meta) return http::error_response(object_not_found());
      return http::json_response(200, storage::meta_json(*meta));
    }
    if (r.method == "DELETE") {
      if (!b.objects().remove(path->str())) return http::error_response(object_not_found());
      return http::no_content();
    }
    return http::error_response(405, "invalid-argument", "Use GET or DELETE on an object.");
  }
  // "o" with no trailing slash is the simple upload. "o/..." was handled above as an object route.
  if (rest == "o" && r.method == "POST") return simple_upload(b, *who, r);
  if (rest == "uploads" && r.method == "POST") return start_upload(b, *who, r);
  // The upload id is used as it appears in the URL, without percent-decoding. Methods other than
  // PUT and GET fall through to the 404.
  if (text::starts_with(rest, kUploads)) {
    std::string id(rest.substr(kUploads.size()));
    if (r.method == "PUT") return upload_chunk(b, *who, r, id);
    if (r.method == "GET") {
      auto p = b.objects().upload_status(who->uid, id);
      if (!p.ok()) return http::error_response(p.error());
      return progress_json(*p);
    }
  }
  if (rest == "list" && r.method == "GET") {
    // The prefix is parsed and access-checked like an object path before the listing runs.
    auto prefix = storage::parse_object_path(r.query_param("prefix"));
    if (!prefix.ok()) return http::error_response(prefix.error());
    if (auto denied = access::check_files(*who, *prefix, access::Mode::Read)) return http::error_response(*denied);
    Json items = Json::array();
    for (const auto& m : b.objects().list(prefix->str())) items.push_back(storage::meta_json(m));
    return http::json_response(200, Json{{"items", std::move(items)}});
  }
  return http::error_response(404, "not-found", "Unknown storage route.");
}

}  // namespace tessaro::app
