// /db/v1: document reads, queries and atomic commits (live listeners: listen_session.cc).
#include "access/rules.h"
#include "app/backend.h"
#include "common/text.h"
#include "resources/cascade.h"

namespace tessaro::app {

namespace {

using http::Request;
using http::Response;

// "users/u%201/x" -> "users/u 1/x"; a decoded "/" inside a segment is refused.
Result<std::string> decode_segments(std::string_view raw) {
  // Each segment is decoded on its own, so an encoded "%2F" cannot turn into a separator. For
  // example, "a%2Fb/c" decodes its first segment to "a/b", which is refused.
  std::string out;
  bool first = true;
  for (const auto& segment : text::split(raw, '/')) {
    auto decoded = text::percent_decode(segment);
    if (!decoded || decoded->find('/') != std::string::npos)
      return invalid_argument("The path has a malformed segment.");
    // The "/" goes only between segments, so "users/u%201" rebuilds as "users/u 1".
    if (!first) out.push_back('/');
    first = false;
    out += *decoded;
  }
  return out;
}

// The checks run in order: decode, parse, then the read rule. A malformed path is answered before
// any rule or store lookup.
Response get_document(Backend& b, const auth::Principal& who, std::string_view raw_path) {
  auto text_path = decode_segments(raw_path);
  if (!text_path.ok()) return http::error_response(text_path.error());
  auto path = documents::parse_document_path(*text_path);
  if (!path.ok()) return http::error_response(path.error());
  if (auto denied = access::check_documents(who, *path, access::Mode::Read)) return http::error_response(*denied);
  auto data = b.documents().get(*path);
  // A missing document still answers 200, with the missing-document JSON rather than a 404.
  if (!data) return http::json_response(200, documents::missing_document_json(*path));
  return http::json_response(200, documents::document_json({path->str(), path->id(), *data}));
}

Response run_query(Backend& b, const auth::Principal& who, const Request& r) {
  auto body = http::parse_json_body(r);
  if (!body.ok()) return http::error_response(body.error());
  auto query = documents::parse_query(*body);
  if (!query.ok()) return http::error_response(query.error());
  // Read access is judged on the query's collection alone, before the store runs the query.
  if (auto denied = access::check_documents(who, query->collection, access::Mode::Read))
    return http::error_response(*denied);
  auto docs = b.documents().query(*query);
  if (!docs.ok()) return http::error_response(docs.error());
  Json list = Json::array();
  for (const auto& d : *docs) list.push_back(documents::document_json(d));
  return http::json_response(200, Json{{"docs", std::move(list)}});
}

Response commit(Backend& b, const auth::Principal& who, const Request& r) {
  auto body = http::parse_json_body(r);
  if (!body.ok()) return http::error_response(body.error());
  auto writes = documents::parse_writes(*body);
  if (!writes.ok()) return http::error_response(writes.error());
  // Reads the store as it is now, letting check_write ask whether a path currently holds a
  // document.
  auto exists = [&b](const documents::Path& path) { return b.documents().get(path).has_value(); };
  // Every write is checked before anything is applied. The first refusal answers for the whole
  // commit, and nothing is written.
  for (const auto& w : *writes)
    if (auto denied = access::check_write(who, w, exists)) return http::error_response(*denied);
  // Cascade deletes are added after the checks above, so this loop never checks them against
  // check_write.
  resources::add_cascade_deletes(b.documents(), *writes);
  auto done = b.documents().commit(*writes);
  if (!done.ok()) return http::error_response(done.error());
  return http::json_response(200, Json{{"commitTime", done->commit_time}});
}

}  // namespace

http::Response handle_db_route(Backend& b, const Request& r, std::string_view rest) {
  // Plain HTTP on the listen route is refused before authentication, because only the WebSocket
  // upgrade serves it.
  if (rest == "listen") return http::error_response(400, "invalid-argument", "Open /db/v1/listen as a WebSocket.");
  auto who = b.authenticate(r);
  if (!who.ok()) return http::error_response(401, "unauthenticated", who.error().message);
  // The remainder after "documents/" is passed on still percent-encoded. get_document decodes it.
  if (r.method == "GET" && text::starts_with(rest, "documents/"))
    return get_document(b, *who, rest.substr(std::string_view("documents/").size()));
  if (r.method == "POST" && rest == "query") return run_query(b, *who, r);
  if (r.method == "POST" && rest == "commit") return commit(b, *who, r);
  return http::error_response(404, "not-found", "Unknown documents route.");
}

}  // namespace tessaro::app
