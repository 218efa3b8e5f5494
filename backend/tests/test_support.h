#pragma once
// Fixtures shared by the backend tests: temporary data folders, a real server on a free loopback port,
// and small HTTP and WebSocket clients.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/backend.h"
#include "common/json.h"

namespace tessaro::testing {

struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
};

struct HttpResult {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  Json json() const { return Json::parse(body, nullptr, false); }
  std::string error() const { return json().value("error", ""); }
};

HttpResult http_call(uint16_t port, const std::string& method, const std::string& target,
                     const std::string& body = "", const std::map<std::string, std::string>& headers = {});

constexpr const char* kPassword = "test-password-1";

// A backend on a fresh data folder, served on 127.0.0.1 with a free port.
class TestServer {
 public:
  explicit TestServer(auth::AuthService::Clock clock = {},
                      std::optional<std::filesystem::path> console_dir = std::nullopt, bool test_hooks = false);
  // Any configuration; its data folder is replaced by a fresh one.
  explicit TestServer(app::BackendConfig config);
  ~TestServer();

  app::Backend& backend() { return *backend_; }
  uint16_t port() const { return port_; }
  const std::filesystem::path& data_dir() const { return dir_.path; }

  HttpResult call(const std::string& method, const std::string& target, const std::optional<Json>& body = std::nullopt,
                  const std::string& token = "", std::map<std::string, std::string> headers = {});
  // Creates a verified account and answers its uid.
  std::string add_account(const std::string& email, const std::string& role = "company-admin", bool verified = true);
  // Signs in over HTTP and answers the sign-in response.
  Json sign_in(const std::string& email, const std::string& password = kPassword);
  std::string token_for(const std::string& email) { return sign_in(email)["idToken"].get<std::string>(); }

 private:
  TempDir dir_;
  std::unique_ptr<app::Backend> backend_;
  std::unique_ptr<http::Server> server_;
  std::thread thread_;
  uint16_t port_ = 0;
};

class WsClient {
 public:
  WsClient(uint16_t port, const std::string& path, const std::string& origin = "");
  ~WsClient();
  void send(const Json& message);
  void send_text(const std::string& text);
  // The next text message, or nullopt when none arrives in time (or the server closed).
  std::optional<Json> receive(int timeout_ms = 5000);
  // The next message; when none comes, a test failure and {"type": "no-message"}, so that the
  // checks after it fail instead of crashing the run.
  Json next(int timeout_ms = 5000);
  // True once the server has closed the socket (seen by a receive).
  bool closed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaro::testing
