// The native shell on Linux: one GtkApplicationWindow holding a WebKitWebView.
// Everything GTK, GLib and WebKitGTK stays in this folder; this file builds the
// window and runs the loop, the pieces it wires together live beside it.

#include <malloc.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "shell/content_policy.h"
#include "shell/rendering.h"
#include "shell/gtk/shell_state.h"

namespace tessaro::shell {

std::string ShellState::title() const { return gtk_window_get_title(window) ? gtk_window_get_title(window) : ""; }

WindowSize ShellState::default_size() const {
  WindowSize size;
  gtk_window_get_default_size(window, &size.width, &size.height);
  return size;
}

WindowSize ShellState::minimum_size() const {
  WindowSize size;
  gtk_widget_get_size_request(GTK_WIDGET(view), &size.width, &size.height);
  return size;
}

bool ShellState::resizable() const { return gtk_window_get_resizable(window); }

std::string ShellState::page_uri() const {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

void ShellState::close_window() { gtk_window_close(window); }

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

void ShellState::snapshot(std::function<void(Snapshot)> done) {
  auto callback = std::make_unique<std::function<void(Snapshot)>>(std::move(done));
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(Snapshot)>> finish(static_cast<std::function<void(Snapshot)>*>(data));
        GError* error = nullptr;
        GObjectPtr<GdkTexture> texture(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error));
        g_clear_error(&error);
        Snapshot shot;
        if (texture) {
          shot.width = gdk_texture_get_width(texture.get());
          shot.height = gdk_texture_get_height(texture.get());
          shot.pixels.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 4);
          gdk_texture_download(texture.get(), shot.pixels.data(), static_cast<gsize>(shot.width) * 4);
        }
        (*finish)(std::move(shot));
      },
      callback.release());
}

namespace {

// Start-up leaves freed memory in glibc's heap (GL set-up, the first frames, the
// first assets) that glibc keeps for reuse; hand it back once the page has settled
// and whenever the window is left, when nothing is being drawn.
constexpr guint kTrimAfterLoadSeconds = 2;

void release_free_heap() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

void on_active_changed(GtkWindow* window, GParamSpec*, gpointer) {
  if (!gtk_window_is_active(window)) release_free_heap();
}

// Rendering switches the host sets for GTK and WebKit's processes (never one the
// user set). They are taken out again once the web process runs, so that programs
// the window starts later (the browser, the PDF viewer) do not inherit them.
void set_own_environment(ShellState& shell, const char* name, const char* value) {
  if (g_getenv(name)) return;
  g_setenv(name, value, TRUE);
  shell.own_environment.push_back(name);
}

void drop_own_environment(ShellState& shell) {
  for (const char* name : shell.own_environment) g_unsetenv(name);
  shell.own_environment.clear();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* shell = static_cast<ShellState*>(data);
  // The web process has started the load: it and the window have read the switches.
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) drop_own_environment(*shell);
  if (event == WEBKIT_LOAD_FINISHED && !shell->trim_scheduled) {
    shell->trim_scheduled = true;
    g_timeout_add_seconds(kTrimAfterLoadSeconds, +[](gpointer) -> gboolean {
      release_free_heap();
      return G_SOURCE_REMOVE;
    }, nullptr);
  }
  if (event != WEBKIT_LOAD_FINISHED || shell->reported_loaded || !shell->run->on_page_loaded) return;
  shell->reported_loaded = true;
  shell->run->on_page_loaded(*shell);
}

WebKitWebView* create_web_view(ShellState& shell) {
  const ShellRun& run = *shell.run;
  // A web context of this run's own: the asset scheme answers from this run's table.
  shell.web_context.reset(webkit_web_context_new());
  register_asset_scheme(shell.web_context.get(), run);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_bridge(content, shell);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, run.config->developer_tools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // One document for the whole session: a back/forward cache would only hold memory.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // Software GL only (rendering.h): the web process composites on the CPU instead
  // of keeping llvmpipe's buffers. With a GPU the default policy stays.
  if (shell.software_rendering) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  WebKitNetworkSession* session = webkit_network_session_get_default();
  connect_downloads(session, shell);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context.get(),
                                            "network-session", session, "user-content-manager", content,
                                            "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  connect_navigation(view, shell);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  return view;
}

// A per-user bundle carries its icons in share/icons beside the executable; an
// installed package puts them in the system's icon theme, which GTK searches anyway.
void add_bundle_icons() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  const std::filesystem::path icons = executable.parent_path() / "share" / "icons";
  if (!std::filesystem::is_directory(icons, error)) return;
  gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), icons.c_str());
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
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), nullptr);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  std::string title(config.title);
  gtk_window_set_title(shell.window, title.c_str());
  add_bundle_icons();
  gtk_window_set_icon_name(shell.window, std::string(app::kDesktopName).c_str());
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
  // Decided before GTK starts: GTK reads GSK_RENDERER once, when the first
  // window is realised. A renderer the user chose is kept.
  const bool software = software_rendering_only("/dev", g_getenv("LIBGL_ALWAYS_SOFTWARE"));
  ShellState shell;
  shell.software_rendering = software;
  if (software) {
    set_own_environment(shell, "GSK_RENDERER", "cairo");
    // Nothing in GTK draws with GL then, and GDK would still load and start
    // Mesa's software GL for the X11 visual when the display opens (in the web
    // process too, which inherits the switch). GTK 4.16 renamed the switch.
    if (gtk_get_major_version() == 4 && gtk_get_minor_version() < 16)
      set_own_environment(shell, "GDK_DEBUG", "gl-disable");
    else
      set_own_environment(shell, "GDK_DISABLE", "gl");
  }
  const bool opened = gtk_init_check();
  if (!opened) {
    drop_own_environment(shell);
    return std::string("cannot open a display for the window");
  }
  shell.run = &run;
  shell.bridge->bridge = run.bridge;
  shell.frame_origins = frame_origins(*run.config);
  shell.download_origins = download_origins(*run.config);
  shell.viewer_copies.emplace(g_get_tmp_dir());
  // The program's name for the desktop: matches StartupWMClass in its .desktop file.
  g_set_prgname(std::string(app::kDesktopName).c_str());

  // Non-unique: every start is its own process; no session-bus activation.
  GObjectPtr<GtkApplication> app(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
  g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), &shell);
  run.lifecycle->quit = [raw = app.get()] { g_application_quit(G_APPLICATION(raw)); };
  int status = g_application_run(G_APPLICATION(app.get()), 0, nullptr);
  run.lifecycle->quit = nullptr;
  if (shell.window) gtk_window_destroy(shell.window);
  disconnect_downloads(webkit_network_session_get_default(), shell);
  shell.bridge->view = nullptr;
  answer_poll(*shell.bridge, "[]");
  shell.web_context.reset();
  drop_own_environment(shell);
  if (status != 0) return "the event loop ended with status " + std::to_string(status);
  return std::nullopt;
}

}  // namespace tessaro::shell
