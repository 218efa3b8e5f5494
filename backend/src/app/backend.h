#pragma once
// The backend as one object: the data folder's stores plus the HTTP and WebSocket entry points.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/sockets.h"
#include "auth/auth_service.h"
#include "common/rate_limit.h"
#include "common/result.h"
#include "common/work_pool.h"
#include "db/sqlite.h"
#include "documents/listeners.h"
#include "documents/store.h"
#include "http/server.h"
#include "platform/files.h"
#include "storage/object_store.h"

namespace tessaro::app {

constexpr size_t kJsonBodyLimit = 1024 * 1024;
constexpr size_t kUploadBodyLimit = storage::kMaxChunkBytes;
// Reset mails per address: a page cannot flood someone's mailbox through this backend.
constexpr size_t kResetMailsPerWindow = 3;
constexpr int64_t kResetMailWindowMs = 15 * 60 * 1000;
// The data folder's lock file: one serving backend per folder.
constexpr const char* kLockFileName = "backend.lock";
constexpr size_t kMaxListenersPerSocket = 500;
constexpr size_t kMaxListenersPerAccount = 2000;
// Argon2id takes 64 MiB and tens of milliseconds per hash: two at a time, beside the I/O threads.
constexpr int kSlowWorkThreads = 2;

struct BackendConfig {
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> console_dir;
  bool debug_log = false;
  auth::AuthService::Clock clock;  // defaults to the system clock
  // Hold the data folder's lock (kLockFileName) for the backend's lifetime; a second backend on the
  // same folder fails to start. The server takes it; the `user` sub-command does not.
  bool exclusive = false;
  size_t max_listeners_per_socket = kMaxListenersPerSocket;
  size_t max_listeners_per_account = kMaxListenersPerAccount;
  // How often open sockets are checked against token generations changed by another process
  // (the `user` sub-command); 0 turns the check off (tests call check_sessions()).
  int session_check_ms = 1000;
  // Test hook: runs on the slow-work pool before each piece of slow work.
  std::function<void()> before_slow_work;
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

  // Runs `work` on the slow-work pool; the answer is a deferred response (see http::Deferred).
  http::Response run_slow(std::function<http::Response()> work);

  // Listener sockets by account; ended when the account's sessions end.
  SocketRegistry& sockets() { return sockets_; }
  // Ends the sockets whose account has moved to another token generation (changed in the database
  // by another process). Runs every session_check_ms on its own thread.
  void check_sessions();

  db::Database& database() { return *db_; }
  documents::DocumentStore& documents() { return *documents_; }
  documents::ListenerHub& listeners() { return *listeners_; }
  auth::AuthService& auth() { return *auth_; }
  storage::ObjectStore& objects() { return *objects_; }
  const BackendConfig& config() const { return config_; }
  RateLimiter& reset_mails() { return reset_mails_; }

 private:
  http::Response route(const http::Request& request);
  bool origin_allowed(const std::string& origin) const;
  bool host_allowed(const std::string& host) const;

  BackendConfig config_;
  std::unique_ptr<platform::FileLock> folder_lock_;  // released last
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<documents::DocumentStore> documents_;
  std::unique_ptr<documents::ListenerHub> listeners_;
  std::unique_ptr<auth::AccountStore> accounts_;
  std::unique_ptr<auth::AuthService> auth_;
  std::unique_ptr<storage::ObjectStore> objects_;
  std::atomic<uint16_t> port_{0};
  RateLimiter reset_mails_{kResetMailsPerWindow, kResetMailWindowMs};
  SocketRegistry sockets_;
  std::unique_ptr<WorkPool> slow_work_;
  std::mutex watcher_mutex_;
  std::condition_variable watcher_wake_;
  bool stopping_ = false;
  std::thread watcher_;
};

// Route groups (one file each); `rest` is the path after their prefix, still percent-encoded.
http::Response handle_auth_route(Backend& backend, const http::Request& request, std::string_view rest);
http::Response handle_db_route(Backend& backend, const http::Request& request, std::string_view rest);
http::Response handle_storage_route(Backend& backend, const http::Request& request, std::string_view rest);
http::Response serve_console_file(const std::filesystem::path& root, const http::Request& request);
std::shared_ptr<http::WebSocketHandler> open_listen_session(Backend& backend, http::WebSocketPeer peer);

}  // namespace tessaro::app
