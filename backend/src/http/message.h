#pragma once
// Plain HTTP request/response records shared by the server (Beast) and the route handlers.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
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

class Deferred;

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<std::filesystem::path> file;  // streamed instead of body when set
  // Set when the answer comes later from another thread (slow work kept off the I/O threads);
  // the rest of this record is then unused.
  std::shared_ptr<Deferred> deferred;

  void set_header(std::string name, std::string value);
};

// A response completed once, from any thread. The server registers what to do with it; callers
// without a server (tests, fuzz targets) wait for it.
class Deferred {
 public:
  void complete(Response response);
  // Runs `then` with the response: at once when it is complete, else on the completing thread.
  void on_complete(std::function<void(Response)> then);
  Response wait();

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Response> response_;
  std::function<void(Response)> then_;
};

// The final response: `response` itself, or what its deferred part completes with.
Response settle(Response response);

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
