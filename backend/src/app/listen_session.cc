// The /db/v1/listen WebSocket protocol: auth, listen, unlisten (docs/local-backend.md).
#include <iostream>
#include <map>
#include <mutex>

#include "access/rules.h"
#include "app/backend.h"

namespace tessaro::app {

namespace {

// One session exists per listen socket. Under mutex_ it holds the current account, its token, its
// registry entry and its open listeners keyed by the client's id. Calls into the registry and the
// listener hub are made outside the lock. enable_shared_from_this lets the registry's end callback
// hold a weak pointer.
class ListenSession : public http::WebSocketHandler, public std::enable_shared_from_this<ListenSession> {
 public:
  ListenSession(Backend& backend, http::WebSocketPeer peer) : backend_(backend), peer_(std::move(peer)) {}
  // unregister and drop_all each swap their state out under the lock. Running them again after
  // on_close finds nothing left to release.
  ~ListenSession() override {
    unregister();
    drop_all();
  }

  // The message boundary: whatever a message holds, it costs at most an error answer.
  void on_message(const std::string& text) override {
    try {
      handle(text);
    } catch (const std::exception& e) {
      std::cerr << "tessaro-backend: listener message failed: " << e.what() << "\n";
      // The error carries no id, because the failed message may not have had a readable one.
      send_error(Json(), "internal", "The backend failed to handle this message.");
    }
  }

  void on_close() override {
    unregister();
    drop_all();
  }

 private:
  struct Open {
    documents::ListenerHub::Handle handle = 0;
    std::string uid;  // the account it counts against
  };

  void handle(const std::string& text) {
    bool too_deep = false;
    // Depth is reported through its own flag. Any other parse failure is caught by the is_object
    // test that follows.
    Json msg = parse_json(text, &too_deep);
    // A literal: GCC 12 at -O2 misreads `"..." + std::to_string(...)` here as an overflow.
    static_assert(kMaxJsonDepth == 64);
    if (too_deep) return send_error(Json(), "invalid-argument", "Messages nest at most 64 levels.");
    if (!msg.is_object() || !msg.contains("type") || !msg["type"].is_string())
      return send_error(Json(), "invalid-argument", "Messages are JSON objects with a \"type\".");
    const std::string& type = msg["type"].get_ref<const std::string&>();
    // Only "auth" is accepted before a token is held. It may also be sent again later to switch
    // token or account.
    if (type == "auth") return authenticate(msg);
    std::string token;
    {
      std::lock_guard lock(mutex_);
      token = token_;
    }
    // Any other message before a successful auth gets one error, and then the socket closes.
    if (token.empty()) {
      send_error(Json(), "unauthenticated", "Send {\"type\": \"auth\", \"token\": ...} first.");
      return peer_.close();
    }
    if (type == "listen") {
      // Checked again on every listen: expiry, and a token generation ended since the auth.
      auto who = backend_.auth().authenticate(token);
      // A failed re-check refuses only this listen, with its id. The socket and its other
      // listeners stay open.
      if (!who.ok()) return send_error(msg.value("id", Json()), "unauthenticated", who.error().message);
      return listen(*who, msg);
    }
    if (type == "unlisten") return unlisten(msg);
    send_error(Json(), "invalid-argument", "Unknown message type \"" + type + "\".");
  }

  void send(const Json& message) { peer_.send(to_text(message)); }

  void send_error(const Json& id, const std::string& code, const std::string& message) {
    Json out{{"type", "error"}, {"error", code}, {"message", message}};
    if (!id.is_null()) out["id"] = id;
    send(out);
  }

  void authenticate(const Json& msg) {
    auto t = msg.find("token");
    // A missing or non-text token is passed on as an empty string.
    std::string token = t != msg.end() && t->is_string() ? t->get<std::string>() : "";
    auto who = backend_.auth().authenticate(token);
    if (!who.ok()) {
      send_error(Json(), "unauthenticated", who.error().message);
      // A failed auth closes the socket even after an earlier success. The stored token is left as
      // it was.
      return peer_.close();
    }
    bool other_account = false;
    {
      std::lock_guard lock(mutex_);
      // Re-authenticating as the same account keeps its listeners. Switching to another account
      // drops them, because they were checked against the first one.
      other_account = !uid_.empty() && uid_ != who->uid;
      uid_ = who->uid;
      token_ = token;
    }
    if (other_account) drop_all();  // listeners were granted to the previous account
    // The old registry entry is removed before the new one is added with this auth's generation. A
    // re-auth therefore replaces the entry rather than adding a second.
    unregister();
    std::weak_ptr<ListenSession> weak = weak_from_this();
    // The callback holds only a weak pointer, so the registry never keeps a closed session alive.
    // If the session is already gone, the callback does nothing.
    auto id = backend_.sockets().add(who->uid, who->generation, [weak] {
      if (auto self = weak.lock()) self->end_session();
    });
    {
      std::lock_guard lock(mutex_);
      registration_ = id;
    }
    send(Json{{"type", "ready"}});
  }

  // The account's sessions ended (password reset, sign-out everywhere, account change).
  void end_session() {
    {
      std::lock_guard lock(mutex_);
      token_.clear();
      registration_.reset();
    }
    drop_all();
    send_error(Json(), "unauthenticated", "The session has ended. Sign in again.");
    peer_.close();
  }

  void unregister() {
    std::optional<SocketRegistry::Id> id;
    {
      std::lock_guard lock(mutex_);
      id.swap(registration_);
    }
    if (id) backend_.sockets().remove(*id);
  }

  static bool valid_id(const Json& id) { return id.is_number_integer() || id.is_string(); }

  void listen(const auth::Principal& who, const Json& msg) {
    Json id = msg.value("id", Json());
    if (!valid_id(id)) return send_error(Json(), "invalid-argument", "listen needs an \"id\" (number or text).");
    // The id's JSON text is the key, so 1 and "1" name different listeners.
    std::string key = id.dump();
    {
      std::lock_guard lock(mutex_);
      if (open_.count(key)) return send_error(id, "already-exists", "A listener with this id is open.");
      // The per-socket cap counts only listeners already open. With a cap of 500, the 501st listen
      // is refused.
      if (open_.size() >= backend_.config().max_listeners_per_socket)
        return send_error(id, "resource-exhausted",
                          "A socket holds at most " + std::to_string(backend_.config().max_listeners_per_socket) +
                              " listeners.");
    }
    documents::ListenTarget target;
    documents::Path checked;
    // When both "document" and "query" are given, the document wins.
    if (msg.contains("document") && msg["document"].is_string()) {
      auto path = documents::parse_document_path(msg["document"].get<std::string>());
      if (!path.ok()) return send_error(id, path.error().code, path.error().message);
      checked = *path;
      target.document = std::move(path.value());
    } else if (msg.contains("query")) {
      auto query = documents::parse_query(msg["query"]);
      if (!query.ok()) return send_error(id, query.error().code, query.error().message);
      checked = query->collection;
      target.query = std::move(query.value());
    } else {
      return send_error(id, "invalid-argument", "listen needs a \"document\" path or a \"query\".");
    }
    if (auto denied = access::check_documents(who, checked, access::Mode::Read))
      return send_error(id, denied->code, denied->message);
    // The account slot is reserved only after parsing and the access check pass, so a refused
    // listen uses nothing. It is released when the listener closes, or straight away if add_text
    // throws.
    if (!backend_.sockets().reserve_listener(who.uid, backend_.config().max_listeners_per_account))
      return send_error(id, "resource-exhausted",
                        "An account holds at most " + std::to_string(backend_.config().max_listeners_per_account) +
                            " listeners.");
    documents::ListenerHub::Handle handle = 0;
    try {
      // The hub gets the peer's send function and writes updates to this socket itself.
      handle = backend_.listeners().add_text(std::move(target), id, peer_.send);  // messages come as text
    } catch (...) {
      backend_.sockets().release_listener(who.uid);
      // The exception reaches on_message, which answers with an internal error.
      throw;  // answered by on_message
    }
    std::lock_guard lock(mutex_);
    open_[key] = Open{handle, who.uid};
  }

  void unlisten(const Json& msg) {
    Json id = msg.value("id", Json());
    std::optional<Open> open;
    {
      std::lock_guard lock(mutex_);
      auto it = open_.find(id.dump());
      // An unknown or already closed id is ignored, with no reply.
      if (it == open_.end()) return;
      open = it->second;
      open_.erase(it);
    }
    // The hub and the registry are called after mutex_ is released.
    close_listener(*open);
  }

  void close_listener(const Open& open) {
    backend_.listeners().remove(open.handle);
    backend_.sockets().release_listener(open.uid);
  }

  void drop_all() {
    std::map<std::string, Open> open;
    {
      std::lock_guard lock(mutex_);
      open.swap(open_);
    }
    // Each listener releases the account it was counted against when opened. This stays correct
    // even after uid_ has changed through a re-auth.
    for (auto& [id, o] : open) close_listener(o);
  }

  Backend& backend_;
  http::WebSocketPeer peer_;
  std::mutex mutex_;
  std::string uid_;
  std::string token_;  // the last valid auth's ID token; empty before it and after the session ended
  std::optional<SocketRegistry::Id> registration_;
  std::map<std::string, Open> open_;
};

}  // namespace

std::shared_ptr<http::WebSocketHandler> open_listen_session(Backend& backend, http::WebSocketPeer peer) {
  return std::make_shared<ListenSession>(backend, std::move(peer));
}

}  // namespace tessaro::app
