// HTTP request routing, without a socket: Backend::handle, a request in and a response out.
// Input: requests separated by a line "=====". Each is "METHOD TARGET", header lines "name: value",
// an empty line, then the body. Placeholders: see backend_fixture.h, plus $DLTOKEN and $UPLOAD, the
// last downloadToken and uploadId answered in this input.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "backend_fixture.h"
#include "common/text.h"
#include "fuzz_check.h"

using tessaro::Json;
namespace http = tessaro::http;

namespace {

// Splits only on the exact text "\n=====\n", so a separator line ending in "\r\n" stays inside a
// request. It always returns at least one piece and keeps empty ones: "A\n=====\n\n=====\nB" gives
// "A", "", "B". An empty piece then fails parse_request and is skipped.
std::vector<std::string> split_requests(const std::string& input) {
  std::vector<std::string> out;
  const std::string sep = "\n=====\n";
  size_t start = 0;
  while (true) {
    size_t at = input.find(sep, start);
    out.push_back(input.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + sep.size();
  }
  return out;
}

// Returns false for an empty text, a request line with no space or an empty method, a target not
// starting with '/', or a header line without a colon. A trailing CR is dropped from each line, so
// CRLF inputs parse the same as LF ones.
bool parse_request(const std::string& text, http::Request& request) {
  size_t pos = 0;
  auto next_line = [&](std::string& line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  std::string line;
  if (!next_line(line)) return false;
  size_t space = line.find(' ');
  if (space == std::string::npos || space == 0) return false;
  request.method = line.substr(0, space);
  // Everything after the first space is the target, spaces included: "GET /a b" gives target "/a
  // b".
  request.target = line.substr(space + 1);
  if (request.target.empty() || request.target[0] != '/') return false;
  http::parse_target(request);
  // Headers stop at the first empty line. A repeated name keeps the last value, because names are
  // lowercased before the map assignment.
  while (next_line(line) && !line.empty()) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    request.headers[tessaro::text::lower(line.substr(0, colon))] = tessaro::text::trim(line.substr(colon + 1));
  }
  // With no empty line after the headers, pos has reached the end and the body is empty.
  request.body = pos < text.size() ? text.substr(pos) : std::string();
  return true;
}

// A CR, LF or NUL in a header name or value would break the response's header framing on the wire.
bool unsafe_header_text(const std::string& s) {
  for (unsigned char c : s)
    if (c == '\r' || c == '\n' || c == '\0') return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& fixture = tessaro::fuzz::BackendFixture::get();
  std::string download_token, upload_id;
  // The captured tokens live for one input only, so a later request can use a value answered
  // earlier in the same input.
  for (std::string text : split_requests(std::string(tessaro::fuzz::as_text(data, size)))) {
    text = fixture.substitute(std::move(text));
    // Before any capture the value is empty and the placeholder is simply erased. The next search
    // starts past the inserted value, so a value that contains the placeholder is never rescanned.
    for (auto [name, value] : {std::pair{"$DLTOKEN", &download_token}, std::pair{"$UPLOAD", &upload_id}})
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value->size()))
        text.replace(at, std::string(name).size(), *value);
    http::Request request;
    if (!parse_request(text, request)) continue;
    // Each sign-in spends an Argon2id verification (64 MiB, most of a second under ASan): left out.
    if (request.path == "/auth/v1/sign-in") continue;
    // The backend answers only to its own Host; an input may still name another one.
    request.headers.try_emplace("host", "127.0.0.1:47800");
    http::Response response;
    try {
      response = http::settle(fixture.backend().handle(request));
    } catch (const std::exception& e) {
      tessaro::fuzz::fail(__FILE__, __LINE__, "an exception left Backend::handle",
                          std::string(e.what()) + " <- " + text);
    }
    if (tessaro::fuzz::verbose())
      std::fprintf(stderr, "  %s %s -> %d %.200s\n", request.method.c_str(), request.target.c_str(), response.status,
                   response.body.c_str());
    // No input may drive the backend to a 5xx; client errors are the worst accepted outcome.
    FUZZ_CHECK(response.status >= 100 && response.status < 500, text + " -> " + std::to_string(response.status) +
                                                                   " " + response.body);
    bool nosniff = false;
    std::string content_type;
    for (const auto& [name, value] : response.headers) {
      FUZZ_CHECK(!unsafe_header_text(name) && !unsafe_header_text(value), text + " -> " + name + ": " + value);
      std::string lower = tessaro::text::lower(name);
      if (lower == "x-content-type-options" && value == "nosniff") nosniff = true;
      if (lower == "content-type") content_type = value;
    }
    // Every response, error answers included, must carry nosniff.
    FUZZ_CHECK(nosniff, text);
    // A file response is not parsed here, even when its content type is JSON.
    if (content_type.rfind("application/json", 0) == 0 && !response.file) {
      Json body = Json::parse(response.body, nullptr, false);
      FUZZ_CHECK(!body.is_discarded(), text + " -> " + response.body);
      if (response.status >= 400)
        FUZZ_CHECK(body.is_object() && body.contains("error") && body["error"].is_string(), response.body);
      if (body.is_object()) {
        if (body.contains("downloadToken") && body["downloadToken"].is_string())
          download_token = body["downloadToken"].get<std::string>();
        if (body.contains("uploadId") && body["uploadId"].is_string())
          upload_id = body["uploadId"].get<std::string>();
      }
    }
  }
  // Runs once per input, after all its requests, so a fresh data folder never appears mid-input.
  fixture.after_input();
  return 0;
}
