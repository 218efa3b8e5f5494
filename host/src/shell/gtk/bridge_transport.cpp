// The command bridge's transport: the page scripts (main world and an isolated
// relay world), the script-message handler in that world, and the long poll
// through which answers and events go back to the page.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/gtk/shell_state.h"
#include "shell/protocol.h"

namespace tessaro::shell {

void answer_poll(BridgeState& state, const std::string& text) {
  if (!state.poll) return;
  JSCValue* value = jsc_value_new_string(state.poll_context.get(), text.c_str());
  webkit_script_message_reply_return_value(state.poll.get(), value);
  g_object_unref(value);
  state.poll.reset();
  state.poll_context.reset();
  state.poll_page.clear();
}

namespace {

void flush(BridgeState& state) {
  if (state.poll && state.outbox.has(state.poll_page)) answer_poll(state, state.outbox.take(state.poll_page));
}

void post_to_main(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Reply reply_for(const std::shared_ptr<BridgeState>& state, const std::string& page, const Json& id) {
  std::weak_ptr<BridgeState> weak = state;
  CallTarget target;
  target.answer = [weak, page, id](bool ok, Json value) {
    if (auto live = weak.lock()) {
      live->outbox.push(page, Json{{"id", id}, {"ok", ok}, {"value", std::move(value)}});
      flush(*live);
    }
  };
  target.event = [weak, page, id](Json message) {
    if (auto live = weak.lock()) {
      live->outbox.push(page, Json{{"id", id}, {"event", std::move(message)}});
      flush(*live);
    }
  };
  target.post = post_to_main;
  return Reply(std::move(target));
}

// Copies the message out of JavaScriptCore (a conversion to UTF-8 that WebKit
// offers on the main thread only); nullopt when it is not text.
std::optional<std::string> message_text(JSCValue* value) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  char* text = jsc_value_to_string(value);
  std::string copy(text ? text : "");
  g_free(text);
  return copy;
}

using HeldReply = GObjectPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// A message waiting for its parse: the reply it owes and where it came from.
struct Arrival {
  HeldReply reply;
  GObjectPtr<JSCContext> context;
  std::string uri;  // of the document when the message arrived
};

void handle_message(const std::shared_ptr<BridgeState>& state, Arrival& arrival, Json message) {
  WebKitScriptMessageReply* reply = arrival.reply.get();
  if (!message.is_object() || !message.contains("page") || !message["page"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "Malformed bridge message.");
    return;
  }
  std::string page = message["page"];
  std::string kind = message.value("kind", "");
  if (kind == "poll") {
    answer_poll(*state, "[]");  // a newer document replaces the waiting one
    state->poll = std::move(arrival.reply);
    state->poll_context = std::move(arrival.context);
    state->poll_page = page;
    flush(*state);
    return;
  }
  if (kind == "call" && message.contains("command") && message["command"].is_string()) {
    JSCValue* null_value = jsc_value_new_null(arrival.context.get());
    webkit_script_message_reply_return_value(reply, null_value);
    g_object_unref(null_value);
    Json args = Json::object();
    if (auto found = message.find("args"); found != message.end()) args = std::move(*found);
    state->bridge->dispatch(arrival.uri, message["command"].get<std::string>(), args,
                            reply_for(state, page, message.value("id", Json())));
    return;
  }
  webkit_script_message_reply_return_error_message(reply, "Malformed bridge message.");
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto& state = *static_cast<std::shared_ptr<BridgeState>*>(data);
  const char* uri = state->view ? webkit_web_view_get_uri(state->view) : nullptr;
  std::optional<std::string> text;
  if (uri && is_app_document(uri, state->bridge->origin())) text = message_text(value);
  if (!text) {
    webkit_script_message_reply_return_error_message(reply, "Commands are accepted only from the application's own pages.");
    return TRUE;
  }
  // The parse runs off the main thread; the message is handled back on it, in arrival order.
  auto arrival = std::make_shared<Arrival>();
  arrival->reply.reset(webkit_script_message_reply_ref(reply));
  arrival->context.reset(GObjectPtr<JSCContext>::ref(jsc_value_get_context(value)));
  arrival->uri = uri;
  std::weak_ptr<BridgeState> weak = state;
  state->inbox->push(std::move(*text), [weak, arrival](Json message) {
    if (auto live = weak.lock()) handle_message(live, *arrival, std::move(message));
  });
  return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* content, ShellState& shell) {
  const ShellRun& run = *shell.run;
  shell.bridge->inbox = std::make_unique<BridgeInbox>(post_to_main);
  std::string world(kBridgeWorld);
  std::string handler(kBridgeHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), world.c_str());
  std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_bridge_message), &shell.bridge);

  // Top frame only: frames (the payment form, previews) never see the bridge.
  std::string page_script = page_bridge_script(run.config->origin);
  WebKitUserScript* page = webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, page);
  webkit_user_script_unref(page);
  std::string relay_source = relay_script(run.config->origin);
  WebKitUserScript* relay =
      webkit_user_script_new_for_world(relay_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(relay);
}

}  // namespace tessaro::shell
