// The native shell on Linux: one GtkApplicationWindow holding a WebKitWebView.
// Everything GTK, GLib and WebKitGTK stays in this folder.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "shell/gtk/gobject_ptr.h"
#include "shell/native_shell.h"
#include "shell/navigation.h"
#include "shell/protocol.h"

namespace tessaro::shell {
namespace {

namespace fs = std::filesystem;

// State shared by the window's callbacks. Replies that outlive the window (a
// late answer after quit) hold it weakly and drop their answer.
struct BridgeState {
  const Bridge* bridge = nullptr;
  WebKitWebView* view = nullptr;  // owned by the window
  Outbox outbox;
  GObjectPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> poll;
  std::string poll_page;
  GObjectPtr<JSCContext> poll_context;
};

struct ShellState : WindowProbe {
  const ShellRun* run = nullptr;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<BridgeState> bridge = std::make_shared<BridgeState>();
  bool reported_loaded = false;

  std::string title() const override { return gtk_window_get_title(window) ? gtk_window_get_title(window) : ""; }
  WindowSize default_size() const override {
    WindowSize size;
    gtk_window_get_default_size(window, &size.width, &size.height);
    return size;
  }
  WindowSize minimum_size() const override {
    WindowSize size;
    gtk_widget_get_size_request(GTK_WIDGET(view), &size.width, &size.height);
    return size;
  }
  bool resizable() const override { return gtk_window_get_resizable(window); }
  std::string page_uri() const override {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
  }
  void run_page_function(std::string body, std::function<void(bool, std::string)> done) override;
  void close_window() override { gtk_window_close(window); }
};

// ---- asset protocol ------------------------------------------------------

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* run = static_cast<const ShellRun*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  AssetResponse answer;
  if (is_app_document(uri, run->config->origin)) {
    answer = serve_asset(run->assets, run->content_policy, webkit_uri_scheme_request_get_path(request));
  } else {
    answer = AssetResponse{.status = 404, .content_type = "text/plain", .body = "Not found", .headers = {}};
  }
  auto size = static_cast<gint64>(answer.body.size());
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  std::string mime = answer.content_type.substr(0, answer.content_type.find(';'));
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// ---- command bridge ------------------------------------------------------

void answer_poll(BridgeState& state, const std::string& text) {
  if (!state.poll) return;
  JSCValue* value = jsc_value_new_string(state.poll_context.get(), text.c_str());
  webkit_script_message_reply_return_value(state.poll.get(), value);
  g_object_unref(value);
  state.poll.reset();
  state.poll_context.reset();
  state.poll_page.clear();
}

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

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto& state = *static_cast<std::shared_ptr<BridgeState>*>(data);
  JSCContext* context = jsc_value_get_context(value);
  auto acknowledge = [&] {
    JSCValue* null_value = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, null_value);
    g_object_unref(null_value);
  };
  const char* uri = state->view ? webkit_web_view_get_uri(state->view) : nullptr;
  if (!jsc_value_is_string(value) || !uri || !is_app_document(uri, state->bridge->origin())) {
    webkit_script_message_reply_return_error_message(reply, "Commands are accepted only from the application's own pages.");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  Json message = Json::parse(text, nullptr, false);
  g_free(text);
  if (!message.is_object() || !message.contains("page") || !message["page"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "Malformed bridge message.");
    return TRUE;
  }
  std::string page = message["page"];
  std::string kind = message.value("kind", "");
  if (kind == "poll") {
    answer_poll(*state, "[]");  // a newer document replaces the waiting one
    state->poll.reset(webkit_script_message_reply_ref(reply));
    state->poll_context.reset(GObjectPtr<JSCContext>::ref(context));
    state->poll_page = page;
    flush(*state);
    return TRUE;
  }
  if (kind == "call" && message.contains("command") && message["command"].is_string()) {
    acknowledge();
    Json args = message.contains("args") ? message["args"] : Json::object();
    state->bridge->dispatch(uri, message["command"].get<std::string>(), args,
                            reply_for(state, page, message.value("id", Json())));
    return TRUE;
  }
  webkit_script_message_reply_return_error_message(reply, "Malformed bridge message.");
  return TRUE;
}

// ---- navigation, new windows, downloads ------------------------------------

void open_in_browser(GtkWindow*, const char* uri) {
  g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && new_window_request(uri) == NavigationDecision::OpenInBrowser) open_in_browser(shell->window, uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Sub-frames (the payment form) are governed by the policy's frame-src.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    auto verdict = main_frame_navigation(uri ? uri : "", shell->run->config->origin);
    if (verdict == NavigationDecision::Allow) return FALSE;
    if (verdict == NavigationDecision::OpenInBrowser) open_in_browser(shell->window, uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && new_window_request(uri) == NavigationDecision::OpenInBrowser) open_in_browser(shell->window, uri);
  return nullptr;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  auto located = shell->run->downloads();
  const auto* folder = std::get_if<fs::path>(&located);
  std::error_code error;
  if (!folder || (fs::create_directories(*folder, error), error)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // Same naming as save_csv: a safe name inside Downloads, never an existing file.
  std::string name = commands::safe_file_name(suggested ? suggested : "");
  if (name.empty()) name = "download";
  fs::path chosen = commands::choose_free_path(*folder, name, commands::path_exists, static_cast<long>(getpid()));
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, chosen.c_str());
  return TRUE;
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  if (event != WEBKIT_LOAD_FINISHED || shell->reported_loaded || !shell->run->on_page_loaded) return;
  shell->reported_loaded = true;
  shell->run->on_page_loaded(*shell);
}

void ShellState::run_page_function(std::string body, std::function<void(bool, std::string)> done) {
  auto* callback = new std::function<void(bool, std::string)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool, std::string)>> finish(
            static_cast<std::function<void(bool, std::string)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          std::string message = error ? error->message : "unknown error";
          g_clear_error(&error);
          (*finish)(false, message);
          return;
        }
        char* json = jsc_value_to_json(value, 0);
        std::string text = json ? json : "null";
        g_free(json);
        g_object_unref(value);
        (*finish)(true, text);
      },
      callback);
}

// ---- menu -----------------------------------------------------------------

const char* action_name(MenuAction action) {
  switch (action) {
    case MenuAction::About: return "about";
    case MenuAction::Hide: return "hide";
    case MenuAction::Quit: return "quit";
    case MenuAction::Undo: return "undo";
    case MenuAction::Redo: return "redo";
    case MenuAction::Cut: return "cut";
    case MenuAction::Copy: return "copy";
    case MenuAction::Paste: return "paste";
    case MenuAction::SelectAll: return "select-all";
    case MenuAction::ToggleFullscreen: return "fullscreen";
    case MenuAction::Minimize: return "minimize";
    case MenuAction::Zoom: return "zoom";
    case MenuAction::CloseWindow: return "close-window";
  }
  return "";
}

struct ActionContext {
  ShellState* shell;
  MenuAction action;
};

void perform(ShellState& shell, MenuAction action) {
  auto edit = [&](const char* command) { webkit_web_view_execute_editing_command(shell.view, command); };
  switch (action) {
    case MenuAction::About:
      gtk_show_about_dialog(shell.window, "program-name", std::string(shell.run->package.product_name).c_str(),
                            "version", std::string(shell.run->package.version).c_str(), "comments",
                            std::string(shell.run->package.description).c_str(), nullptr);
      break;
    case MenuAction::Hide:
    case MenuAction::Minimize: gtk_window_minimize(shell.window); break;
    case MenuAction::Quit: shell.run->lifecycle->request_exit(0); break;
    case MenuAction::Undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case MenuAction::Redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case MenuAction::Cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case MenuAction::Copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case MenuAction::Paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case MenuAction::SelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case MenuAction::ToggleFullscreen:
      if (gtk_window_is_fullscreen(shell.window)) {
        gtk_window_unfullscreen(shell.window);
      } else {
        gtk_window_fullscreen(shell.window);
      }
      break;
    case MenuAction::Zoom:
      if (gtk_window_is_maximized(shell.window)) {
        gtk_window_unmaximize(shell.window);
      } else {
        gtk_window_maximize(shell.window);
      }
      break;
    case MenuAction::CloseWindow: gtk_window_close(shell.window); break;
  }
}

void install_menu(ShellState& shell) {
  GObjectPtr<GMenu> bar(g_menu_new());
  for (const auto& menu : shell.run->menu) {
    GObjectPtr<GMenu> section(g_menu_new());
    for (const auto& item : menu.items) {
      std::string detailed = std::string("app.") + action_name(item.action);
      g_menu_append(section.get(), item.label.c_str(), detailed.c_str());
      if (!g_action_map_lookup_action(G_ACTION_MAP(shell.app), action_name(item.action))) {
        GSimpleAction* action = g_simple_action_new(action_name(item.action), nullptr);
        g_signal_connect_data(
            action, "activate",
            G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
              auto* context = static_cast<ActionContext*>(data);
              perform(*context->shell, context->action);
            }),
            new ActionContext{&shell, item.action},
            [](gpointer data, GClosure*) { delete static_cast<ActionContext*>(data); }, GConnectFlags(0));
        g_action_map_add_action(G_ACTION_MAP(shell.app), G_ACTION(action));
        g_object_unref(action);
      }
      if (!item.accelerator.empty()) {
        const char* accels[] = {item.accelerator.c_str(), nullptr};
        gtk_application_set_accels_for_action(shell.app, detailed.c_str(), accels);
      }
    }
    g_menu_append_submenu(bar.get(), menu.label.c_str(), G_MENU_MODEL(section.get()));
  }
  gtk_application_set_menubar(shell.app, G_MENU_MODEL(bar.get()));
}

// ---- window ----------------------------------------------------------------

WebKitWebView* create_web_view(ShellState& shell) {
  const ShellRun& run = *shell.run;
  WebKitWebContext* context = webkit_web_context_get_default();
  static bool scheme_registered = false;
  if (!scheme_registered) {
    std::string scheme(run.config->scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_request, const_cast<ShellRun*>(&run),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    scheme_registered = true;
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string world(kBridgeWorld);
  std::string handler(kBridgeHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), world.c_str());
  std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_bridge_message), &shell.bridge);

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

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, run.config->developer_tools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  WebKitNetworkSession* session = webkit_network_session_get_default();
  static bool downloads_connected = false;
  if (!downloads_connected) {
    g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), &shell);
    downloads_connected = true;
  }

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session",
                                            session, "user-content-manager", content, "settings", settings,
                                            nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &shell);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  return view;
}

void on_activate(GtkApplication* app, gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  if (shell.window) {
    gtk_window_present(shell.window);
    return;
  }
  const app::WindowConfig& config = shell.run->window;
  shell.app = app;
  install_menu(shell);

  GtkWidget* window = gtk_application_window_new(app);
  shell.window = GTK_WINDOW(window);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* state = static_cast<ShellState*>(data);
                     state->window = nullptr;
                     state->view = nullptr;
                     state->bridge->view = nullptr;
                   }),
                   &shell);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  std::string title(config.title);
  gtk_window_set_title(shell.window, title.c_str());
  gtk_window_set_default_size(shell.window, config.width, config.height);
  gtk_window_set_resizable(shell.window, config.resizable);
  gtk_window_set_decorated(shell.window, config.decorations);
  gtk_window_set_deletable(shell.window, config.closable);

  shell.view = create_web_view(shell);
  shell.bridge->view = shell.view;
  // The minimum applies to the web view: the page never gets less than this.
  gtk_widget_set_size_request(GTK_WIDGET(shell.view), config.min_width, config.min_height);
  gtk_window_set_child(shell.window, GTK_WIDGET(shell.view));

  std::string entry = std::string(shell.run->config->origin) + "/" + std::string(config.entry);
  webkit_web_view_load_uri(shell.view, entry.c_str());
  if (config.visible) gtk_window_present(shell.window);
}

}  // namespace

std::optional<std::string> run_native_shell(const ShellRun& run) {
  if (!gtk_init_check()) return std::string("cannot open a display for the window");
  ShellState shell;
  shell.run = &run;
  shell.bridge->bridge = run.bridge;

  // Non-unique: every start is its own process; no session-bus activation.
  GObjectPtr<GtkApplication> app(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
  g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), &shell);
  run.lifecycle->quit = [raw = app.get()] { g_application_quit(G_APPLICATION(raw)); };
  int status = g_application_run(G_APPLICATION(app.get()), 0, nullptr);
  run.lifecycle->quit = nullptr;
  if (shell.window) gtk_window_destroy(shell.window);
  shell.bridge->view = nullptr;
  answer_poll(*shell.bridge, "[]");
  if (status != 0) return "the event loop ended with status " + std::to_string(status);
  return std::nullopt;
}

commands::DownloadsLookup system_downloads_lookup() {
  return []() -> std::variant<fs::path, std::string> {
    if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return fs::path(configured);
    const char* home = g_get_home_dir();
    if (!home || !*home) return std::string("no home folder is known for this user");
    return fs::path(home) / "Downloads";
  };
}

}  // namespace tessaro::shell
