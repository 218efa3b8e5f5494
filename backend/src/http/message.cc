/*
 * Implements the shared request and response records: header and query lookup, header setting, the
 * Deferred hand-off between threads, and the JSON and error builders. A handler either fills a
 * Response or returns one holding a Deferred; the server registers on_complete, other callers use
 * settle, which waits, and some worker thread calls complete. status_for maps error codes to HTTP
 * statuses for error_response(Error).
 */
#include "http/message.h"

#include "common/text.h"

namespace tessaro::http {

// Exact lookup: header names are stored lower-case, so callers pass lower-case names; a missing
// header and an empty one both give "".
std::string Request::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

std::string Request::query_param(const std::string& name) const {
  auto it = query.find(name);
  return it == query.end() ? std::string() : it->second;
}

std::string Request::bearer_token() const {
  std::string value = header("authorization");
  // The scheme is matched case-insensitively; "Bearer " with nothing after it gives an empty
  // token, and the token is trimmed.
  if (value.size() > 7 && text::lower(value.substr(0, 7)) == "bearer ") return text::trim(value.substr(7));
  return {};
}

void Response::set_header(std::string name, std::string value) {
  // A CR or LF would end the header block early and let the rest of the value become headers or
  // body; no control character belongs in a header, whatever a caller passes.
  for (char& c : value)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) c = ' ';
  // Spaces, control characters, DEL and colons in a name become dashes, so "X Y" is sent as "X-Y".
  for (char& c : name)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == ':') c = '-';
  // An existing header of the same name, compared case-insensitively, keeps its place and spelling
  // and takes the new value; otherwise it is appended.
  for (auto& [n, v] : headers)
    if (text::lower(n) == text::lower(name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

// Only the first completion counts. With no callback yet the response is stored and waiters are
// woken; with one, the callback is taken under the lock but run after it is released, so it may
// use this object without deadlocking.
void Deferred::complete(Response response) {
  std::function<void(Response)> then;
  {
    std::lock_guard lock(mutex_);
    if (response_) return;
    if (!then_) {
      response_ = std::move(response);
      done_.notify_all();
      return;
    }
    then.swap(then_);
    response_ = Response();  // completed: later calls are ignored
  }
  then(std::move(response));
}

void Deferred::on_complete(std::function<void(Response)> then) {
  std::unique_lock lock(mutex_);
  // Before completion the callback is stored, replacing any earlier one; after it, the stored
  // response is moved out and the callback runs on this thread outside the lock.
  if (!response_) {
    then_ = std::move(then);
    return;
  }
  Response r = std::move(*response_);
  lock.unlock();
  then(std::move(r));
}

Response Deferred::wait() {
  std::unique_lock lock(mutex_);
  // Blocks until complete stores a response, then moves it out of this object.
  done_.wait(lock, [this] { return response_.has_value(); });
  return std::move(*response_);
}

Response settle(Response response) {
  // Loops because a deferred response may itself complete with a response that holds another
  // deferred.
  while (response.deferred) {
    auto deferred = std::move(response.deferred);
    response = deferred->wait();
  }
  return response;
}

void parse_target(Request& r) {
  size_t q = r.target.find('?');
  // path is everything before the first '?', or the whole target; the query is parsed only when a
  // '?' exists.
  r.path = r.target.substr(0, q);
  if (q != std::string::npos) r.query = text::parse_form(std::string_view(r.target).substr(q + 1));
}

Response json_response(int status, const Json& body) {
  Response r;
  r.status = status;
  r.body = to_text(body);
  r.set_header("Content-Type", "application/json; charset=utf-8");
  return r;
}

Response error_response(int status, const std::string& code, const std::string& message) {
  return json_response(status, Json{{"error", code}, {"message", message}});
}

Response no_content() {
  Response r;
  r.status = 204;
  return r;
}

// Any code not listed here maps to 500.
int status_for(const std::string& code) {
  if (code == "invalid-argument" || code == "auth/invalid-email" || code == "auth/missing-password" ||
      code == "auth/weak-password" || code == "auth/invalid-action-code" || code == "storage/invalid-argument")
    return 400;
  if (code == "auth/invalid-credential") return 400;
  if (code == "unauthenticated" || code == "auth/user-token-expired")
    return 401;
  if (code == "permission-denied" || code == "storage/unauthorized") return 403;
  if (code == "not-found" || code == "storage/object-not-found" || code == "storage/upload-not-found") return 404;
  if (code == "already-exists" || code == "storage/invalid-offset" || code == "failed-precondition") return 409;
  if (code == "resource-exhausted") return 413;
  if (code == "auth/too-many-requests") return 429;
  return 500;
}

Response error_response(const Error& e) { return error_response(status_for(e.code), e.code, e.message); }

Result<Json> parse_json_body(const Request& request) {
  if (request.body.empty()) return invalid_argument("A JSON body is required.");
  bool too_deep = false;
  Json body = parse_json(request.body, &too_deep);
  // The depth flag is checked before validity, so an over-deep body gets its own message rather
  // than "not valid JSON".
  if (too_deep) return invalid_argument("The body nests deeper than " + std::to_string(kMaxJsonDepth) + " levels.");
  if (body.is_discarded()) return invalid_argument("The body is not valid JSON.");
  if (!body.is_object()) return invalid_argument("The body must be a JSON object.");
  return body;
}

}  // namespace tessaro::http
