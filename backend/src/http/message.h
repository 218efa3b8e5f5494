#pragma once
// Plain HTTP request/response records shared by the server (Beast) and the route handlers.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace tessaro::http {

struct Request {
  std::string method;                         // "GET"
  std::string target;                         // raw "/a%2Fb?x=1"
  std::string path;                           // raw path part, still percent-encoded
  std::map<std::string, std::string> query;   // decoded
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;

  std::string header(const std::string& lower_name) const;
  std::string query_param(const std::string& name) const;
  // "Bearer <token>" -> token
  std::string bearer_token() const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<std::filesystem::path> file;  // streamed instead of body when set

  void set_header(std::string name, std::string value);
};

// Splits the target into path and decoded query parameters.
void parse_target(Request& request);

Response json_response(int status, const Json& body);
Response error_response(int status, const std::string& code, const std::string& message);
Response no_content();
// The HTTP status for an error code (invalid-argument 400, permission-denied 403, not-found 404, ...).
int status_for(const std::string& code);
Response error_response(const Error& error);

// Parses a JSON object body; a malformed body is a 400 error.
Result<Json> parse_json_body(const Request& request);

}  // namespace tessaro::http
