/*
 * Owns one data folder and everything opened from it: the database, the document, account and
 * object stores, the auth service, a slow-work pool and an optional session-watcher thread. The
 * constructor builds these in dependency order after taking the folder lock. handlers() hands
 * handle, body_limit and open_websocket to the HTTP server. handle checks Host, answers CORS
 * preflights, routes by path prefix and adds common headers, including to deferred answers once
 * they complete. The destructor stops the watcher and drains the pool before the stores are
 * destroyed.
 */
#include "app/backend.h"

#include <iostream>
#include <mutex>

#include "api/api_routes.h"
#include "common/text.h"
#include "geo/boundaries.h"
#include "geo/map_style.h"
#include "platform/crypto.h"
#include "platform/files.h"

namespace tessaro::app {

namespace {

// /health reports this value, which comes from the build-time TESSARO_VERSION macro.
constexpr const char* kVersion = TESSARO_VERSION;

// Used by both handle and open_websocket when the Host header is not one of this backend's own
// names.
http::Response misdirected() {
  return http::error_response(421, "misdirected-request",
                              "This backend answers only to 127.0.0.1:PORT and localhost:PORT.");
}

// Only these two upload routes get kUploadBodyLimit; every other request is held to
// kJsonBodyLimit.
bool is_upload_route(const http::Request& r) {
  return (r.method == "PUT" && text::starts_with(r.path, "/storage/v1/uploads/")) ||
         (r.method == "POST" && r.path == "/storage/v1/o");
}

}  // namespace

Backend::Backend(BackendConfig config) : config_(std::move(config)) {
  crypto::init();
  if (!config_.clock) config_.clock = [] { return platform::now_millis(); };
  // Checked before ensure_directory, so owner-only permissions are set only on a folder created
  // now. An existing folder keeps its mode.
  bool fresh = !std::filesystem::exists(config_.data_dir);
  if (!platform::ensure_directory(config_.data_dir))
    throw std::runtime_error("cannot create the data folder " + config_.data_dir.string());
  if (fresh)  // accounts, files and the signing key: for this user only
    std::filesystem::permissions(config_.data_dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
  if (config_.exclusive) {
    // Before anything is opened: two backends on one folder would each notify only their own
    // listeners of their own commits.
    std::string error;
    folder_lock_ = platform::FileLock::try_acquire(config_.data_dir / kLockFileName, error);
    if (!folder_lock_)
      throw std::runtime_error("the data folder " + config_.data_dir.string() +
                               " is in use by another tessaro-backend (" + error + "); stop that one first");
  }
  db_ = db::Database::open(config_.data_dir / "tessaro.db");
  documents_ = std::make_unique<documents::DocumentStore>(*db_);
  listeners_ = std::make_unique<documents::ListenerHub>(*documents_);
  accounts_ = std::make_unique<auth::AccountStore>(*db_);
  auth_ = std::make_unique<auth::AuthService>(*accounts_,
                                              auth::TokenSigner::load_or_create(config_.data_dir / "signing-key"),
                                              config_.data_dir / "outbox", config_.clock);
  objects_ = std::make_unique<storage::ObjectStore>(*db_, config_.data_dir / "files");
  // When the auth service reports that an account's sessions ended, that account's open sockets
  // are closed at once instead of waiting for the next watcher pass.
  auth_->set_sessions_ended([this](const std::string& uid) { sockets_.end_account(uid); });
  slow_work_ = std::make_unique<WorkPool>(kSlowWorkThreads);
  // The watcher runs only when session_check_ms is positive. It wakes each interval and runs
  // check_sessions with the mutex released, so the destructor can set stopping_ without waiting
  // for a check to finish. The predicate returns true once stopping_ is set, which ends the loop.
  if (config_.session_check_ms > 0)
    watcher_ = std::thread([this] {
      std::unique_lock lock(watcher_mutex_);
      while (!watcher_wake_.wait_for(lock, std::chrono::milliseconds(config_.session_check_ms),
                                     [this] { return stopping_; })) {
        lock.unlock();
        check_sessions();
        lock.lock();
      }
    });
}

Backend::~Backend() {
  {
    std::lock_guard lock(watcher_mutex_);
    // stopping_ is set under the mutex so the watcher's predicate cannot miss it between a check
    // and its next wait.
    stopping_ = true;
  }
  watcher_wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  slow_work_.reset();  // finishes running work while the stores still exist
}

void Backend::check_sessions() {
  try {
    // Sockets are compared against the account's current token generation. Exceptions are logged
    // here rather than thrown, so one failed check does not end the watcher thread.
    sockets_.end_stale([this](const std::string& uid) { return auth_->token_generation(uid); });
  } catch (const std::exception& e) {
    std::cerr << "tessaro-backend: session check failed: " << e.what() << "\n";
  }
}

// Returns at once with a Response that holds only the deferred. The pool later runs the hook and
// the work inside the try block, so a throw from either becomes a 500 and the deferred is always
// completed.
http::Response Backend::run_slow(std::function<http::Response()> work) {
  auto deferred = std::make_shared<http::Deferred>();
  slow_work_->post([deferred, work = std::move(work), hook = config_.before_slow_work] {
    http::Response r;
    try {
      if (hook) hook();
      r = work();
    } catch (const std::exception& e) {
      std::cerr << "tessaro-backend: request failed: " << e.what() << "\n";
      r = http::error_response(500, "internal", "The backend failed to answer this request.");
    }
    deferred->complete(std::move(r));
  });
  http::Response r;
  r.deferred = std::move(deferred);
  return r;
}

void Backend::set_port(uint16_t port) { port_ = port; }
std::string Backend::origin() const { return "http://127.0.0.1:" + std::to_string(port_.load()); }

bool Backend::origin_allowed(const std::string& origin) const {
  return origin == "tessaro://localhost" || origin == this->origin() ||
         origin == "http://localhost:" + std::to_string(port_.load());
}

// DNS rebinding: a page from any site can resolve its own name to 127.0.0.1 and then talk to this
// port as same-origin. Its requests still carry its own name in Host, so only our own names pass.
bool Backend::host_allowed(const std::string& host) const {
  // The port is required and the name is compared lowercased. For example, with port 8080
  // "LOCALHOST:8080" passes, while "localhost" alone fails.
  std::string port = std::to_string(port_.load());
  std::string name = text::lower(host);
  return name == "127.0.0.1:" + port || name == "localhost:" + port;
}

http::Handlers Backend::handlers() {
  http::Handlers h;
  h.handle = [this](const http::Request& r) { return handle(r); };
  h.body_limit = [this](const http::Request& r) { return body_limit(r); };
  h.open_websocket = [this](const http::Request& r, http::WebSocketPeer peer, http::Response& refusal) {
    return open_websocket(r, std::move(peer), refusal);
  };
  if (config_.debug_log) {
    // The static mutex keeps log lines from different server threads from interleaving.
    h.log = [](const http::Request& r, int status, double ms) {
      // The path only: queries can carry download tokens and reset codes.
      static std::mutex mutex;
      std::lock_guard lock(mutex);
      std::cerr << "tessaro-backend: " << r.method << " " << r.path << " " << status << " " << ms << " ms\n";
    };
  }
  return h;
}

size_t Backend::body_limit(const http::Request& head) const {
  return is_upload_route(head) ? kUploadBodyLimit : kJsonBodyLimit;
}

Result<auth::Principal> Backend::authenticate(const http::Request& request) {
  std::string token = request.bearer_token();
  // Only a missing token is rejected here; auth_ judges every token that is present.
  if (token.empty()) return Error{"unauthenticated", "Sign in first: the request has no bearer token."};
  return auth_->authenticate(token);
}

http::Response Backend::handle(const http::Request& request) {
  // The Host check comes before everything else, OPTIONS included, so a refused request gets no
  // CORS headers.
  if (!host_allowed(request.header("host"))) {
    http::Response refused = misdirected();
    refused.set_header("X-Content-Type-Options", "nosniff");
    return refused;
  }
  std::string origin = request.header("origin");
  // CORS headers go only on requests with an allowed Origin. A preflight from any other origin
  // still gets 204, but without them.
  bool cors = !origin.empty() && origin_allowed(origin);
  http::Response response;
  if (request.method == "OPTIONS") {
    response = http::no_content();
    if (cors) {
      response.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
      response.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, X-Tessaro-Metadata");
      response.set_header("Access-Control-Max-Age", "600");
    }
  } else {
    try {
      response = route(request);
    } catch (const std::exception& e) {
      std::cerr << "tessaro-backend: request failed: " << e.what() << "\n";
      response = http::error_response(500, "internal", "The backend failed to answer this request.");
    }
  }
  // Captures by value because for deferred answers it runs later on a pool thread, after this call
  // has returned.
  auto finish = [cors, origin](http::Response& r) {
    if (cors) {
      r.set_header("Access-Control-Allow-Origin", origin);
      r.set_header("Vary", "Origin");
    }
    r.set_header("X-Content-Type-Options", "nosniff");
  };
  if (response.deferred) {
    // Headers go on the answer once it exists.
    auto outer = std::make_shared<http::Deferred>();
    response.deferred->on_complete([outer, finish](http::Response r) {
      finish(r);
      outer->complete(std::move(r));
    });
    // The server now waits on outer, which receives the answer only after finish has added its
    // headers.
    response.deferred = outer;
    return response;
  }
  finish(response);
  return response;
}

http::Response Backend::route(const http::Request& r) {
  const std::string& path = r.path;
  if (path == "/health") {
    if (r.method != "GET") return http::error_response(405, "invalid-argument", "Use GET.");
    return http::json_response(200, Json{{"status", "ok"}, {"version", kVersion}});
  }
  auto under = [&](std::string_view prefix) { return text::starts_with(path, prefix); };
  // Each substr length strips its prefix, so "/auth/v1/sign-in" reaches the auth routes as
  // "sign-in" and "/api/x" reaches the API as "x".
  if (under("/auth/v1/")) return handle_auth_route(*this, r, std::string_view(path).substr(9));
  if (under("/db/v1/")) return handle_db_route(*this, r, std::string_view(path).substr(7));
  if (under("/storage/v1/")) return handle_storage_route(*this, r, std::string_view(path).substr(12));
  if (under("/api/")) return api::handle_api_route(*this, r, std::string_view(path).substr(5));
  if (path == "/styles/liberty" || under("/styles/liberty/")) return geo::handle_style_route(r);  // public, no token
  if (path == "/v1/boundaries/part-of") return geo::handle_boundaries_route(r);                   // public, no token
  // The console files are served only for GET and only when a console folder is configured.
  // Everything unmatched ends in 404.
  if (config_.console_dir && r.method == "GET") return serve_console_file(*config_.console_dir, r);
  return http::error_response(404, "not-found", "Nothing here: " + path);
}

std::shared_ptr<http::WebSocketHandler> Backend::open_websocket(const http::Request& r, http::WebSocketPeer peer,
                                                                http::Response& refusal) {
  if (!host_allowed(r.header("host"))) {
    refusal = misdirected();
    return nullptr;
  }
  if (r.path != "/db/v1/listen") {
    refusal = http::error_response(404, "not-found", "No WebSocket at this address.");
    return nullptr;
  }
  std::string origin = r.header("origin");
  // An empty Origin, as from non-browser clients, is let through; a browser origin must be one of
  // the allowed ones.
  if (!origin.empty() && !origin_allowed(origin)) {
    refusal = http::error_response(403, "permission-denied", "This origin may not open a listener.");
    return nullptr;
  }
  return open_listen_session(*this, std::move(peer));
}

}  // namespace tessaro::app
