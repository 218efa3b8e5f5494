// The /db/v1/listen WebSocket protocol: auth, listen, unlisten (docs/local-backend.md).
#include <map>
#include <mutex>

#include "access/rules.h"
#include "app/backend.h"

namespace tessaro::app {

namespace {

class ListenSession : public http::WebSocketHandler {
 public:
  ListenSession(Backend& backend, http::WebSocketPeer peer) : backend_(backend), peer_(std::move(peer)) {}
  ~ListenSession() override { drop_all(); }

  void on_message(const std::string& text) override {
    Json msg = Json::parse(text, nullptr, false);
    if (!msg.is_object() || !msg.contains("type") || !msg["type"].is_string())
      return send_error(Json(), "invalid-argument", "Messages are JSON objects with a \"type\".");
    const std::string& type = msg["type"].get_ref<const std::string&>();
    if (type == "auth") return authenticate(msg);
    std::optional<auth::Principal> who;
    {
      std::lock_guard lock(mutex_);
      who = principal_;
    }
    if (!who) {
      send_error(Json(), "unauthenticated", "Send {\"type\": \"auth\", \"token\": ...} first.");
      return peer_.close();
    }
    if (type == "listen") {
      if (who->claims.value("exp", int64_t{0}) * 1000 <= backend_.config().clock())
        return send_error(msg.value("id", Json()), "unauthenticated", "The ID token has expired; send auth again.");
      return listen(*who, msg);
    }
    if (type == "unlisten") return unlisten(msg);
    send_error(Json(), "invalid-argument", "Unknown message type \"" + type + "\".");
  }

  void on_close() override { drop_all(); }

 private:
  void send(const Json& message) { peer_.send(message.dump()); }

  void send_error(const Json& id, const std::string& code, const std::string& message) {
    Json out{{"type", "error"}, {"error", code}, {"message", message}};
    if (!id.is_null()) out["id"] = id;
    send(out);
  }

  void authenticate(const Json& msg) {
    std::string token = msg.value("token", Json("")).is_string() ? msg["token"].get<std::string>() : "";
    auto who = backend_.auth().authenticate(token);
    if (!who.ok()) {
      send_error(Json(), "unauthenticated", who.error().message);
      return peer_.close();
    }
    bool other_account = false;
    {
      std::lock_guard lock(mutex_);
      other_account = principal_ && principal_->uid != who->uid;
      principal_ = *who;
    }
    if (other_account) drop_all();  // listeners were granted to the previous account
    send(Json{{"type", "ready"}});
  }

  static bool valid_id(const Json& id) { return id.is_number_integer() || id.is_string(); }

  void listen(const auth::Principal& who, const Json& msg) {
    Json id = msg.value("id", Json());
    if (!valid_id(id)) return send_error(Json(), "invalid-argument", "listen needs an \"id\" (number or text).");
    {
      std::lock_guard lock(mutex_);
      if (handles_.count(id.dump())) return send_error(id, "already-exists", "A listener with this id is open.");
    }
    documents::ListenTarget target;
    documents::Path checked;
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
    auto send_text = peer_.send;
    auto handle = backend_.listeners().add(std::move(target), id,
                                           [send_text](Json message) { send_text(message.dump()); });
    std::lock_guard lock(mutex_);
    handles_[id.dump()] = handle;
  }

  void unlisten(const Json& msg) {
    Json id = msg.value("id", Json());
    std::optional<documents::ListenerHub::Handle> handle;
    {
      std::lock_guard lock(mutex_);
      auto it = handles_.find(id.dump());
      if (it == handles_.end()) return;
      handle = it->second;
      handles_.erase(it);
    }
    backend_.listeners().remove(*handle);
  }

  void drop_all() {
    std::map<std::string, documents::ListenerHub::Handle> handles;
    {
      std::lock_guard lock(mutex_);
      handles.swap(handles_);
    }
    for (auto& [id, handle] : handles) backend_.listeners().remove(handle);
  }

  Backend& backend_;
  http::WebSocketPeer peer_;
  std::mutex mutex_;
  std::optional<auth::Principal> principal_;
  std::map<std::string, documents::ListenerHub::Handle> handles_;
};

}  // namespace

std::shared_ptr<http::WebSocketHandler> open_listen_session(Backend& backend, http::WebSocketPeer peer) {
  return std::make_shared<ListenSession>(backend, std::move(peer));
}

}  // namespace tessaro::app
