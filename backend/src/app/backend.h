#pragma once
// The backend as one object: the data folder's stores plus the HTTP and WebSocket entry points.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "auth/auth_service.h"
#include "common/result.h"
#include "db/sqlite.h"
#include "documents/listeners.h"
#include "documents/store.h"
#include "http/server.h"
#include "storage/object_store.h"

namespace tessaro::app {

constexpr size_t kJsonBodyLimit = 1024 * 1024;
constexpr size_t kUploadBodyLimit = storage::kMaxChunkBytes;

struct BackendConfig {
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> console_dir;
  bool debug_log = false;
  auth::AuthService::Clock clock;  // defaults to the system clock
  bool test_hooks = false;         // --test-hooks: the company API's test-only endpoints
};

class Backend {
 public:
  // Opens (creating) the data folder: tessaro.db, files/, outbox/, signing-key. Throws on failure.
  explicit Backend(BackendConfig config);
  ~Backend();

  // The port the server listens on: the backend's own origin (CORS, reset links).
  void set_port(uint16_t port);
  std::string origin() const;

  http::Handlers handlers();
  http::Response handle(const http::Request& request);
  size_t body_limit(const http::Request& head) const;
  std::shared_ptr<http::WebSocketHandler> open_websocket(const http::Request& request, http::WebSocketPeer peer,
                                                         http::Response& refusal);

  // The caller of a request, from its bearer token.
  Result<auth::Principal> authenticate(const http::Request& request);

  db::Database& database() { return *db_; }
  documents::DocumentStore& documents() { return *documents_; }
  documents::ListenerHub& listeners() { return *listeners_; }
  auth::AuthService& auth() { return *auth_; }
  storage::ObjectStore& objects() { return *objects_; }
  const BackendConfig& config() const { return config_; }

 private:
  http::Response route(const http::Request& request);
  bool origin_allowed(const std::string& origin) const;

  BackendConfig config_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<documents::DocumentStore> documents_;
  std::unique_ptr<documents::ListenerHub> listeners_;
  std::unique_ptr<auth::AccountStore> accounts_;
  std::unique_ptr<auth::AuthService> auth_;
  std::unique_ptr<storage::ObjectStore> objects_;
  std::atomic<uint16_t> port_{0};
};

// Route groups (one file each); `rest` is the path after their prefix, still percent-encoded.
http::Response handle_auth_route(Backend& backend, const http::Request& request, std::string_view rest);
http::Response handle_db_route(Backend& backend, const http::Request& request, std::string_view rest);
http::Response handle_storage_route(Backend& backend, const http::Request& request, std::string_view rest);
http::Response serve_console_file(const std::filesystem::path& root, const http::Request& request);
std::shared_ptr<http::WebSocketHandler> open_listen_session(Backend& backend, http::WebSocketPeer peer);

}  // namespace tessaro::app
