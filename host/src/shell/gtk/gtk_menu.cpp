// The application menu (the shell's default items) and what each item does.

#include <string>

#include "shell/gtk/shell_state.h"

namespace tessaro::shell {
namespace {

// Name under which each action is registered in the application's action map; menu items refer to
// it as "app." plus this name.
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

// Allocated once per registered action and deleted by the signal's destroy notify, so the
// ShellState it points to must outlive the action.
struct ActionContext {
  ShellState* shell;
  MenuAction action;
};

// Edit commands go to the web view and act on the page's focus and selection; the others act on
// the window.
void perform(ShellState& shell, MenuAction action) {
  auto edit = [&](const char* command) { webkit_web_view_execute_editing_command(shell.view, command); };
  switch (action) {
    case MenuAction::About:
      gtk_show_about_dialog(shell.window, "program-name", std::string(shell.run->package.product_name).c_str(),
                            "version", std::string(shell.run->package.version).c_str(), "comments",
                            std::string(shell.run->package.description).c_str(), nullptr);
      break;
    // Hide has no handling of its own and minimizes like Minimize.
    case MenuAction::Hide:
    case MenuAction::Minimize: gtk_window_minimize(shell.window); break;
    // Quit goes through the lifecycle with status 0 rather than closing the window.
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

}  // namespace

// Builds one submenu per configured menu, each a single section of its items, then sets the bar on
// the application.
void install_menu(ShellState& shell) {
  GObjectPtr<GMenu> bar(g_menu_new());
  for (const auto& menu : shell.run->menu) {
    GObjectPtr<GMenu> section(g_menu_new());
    for (const auto& item : menu.items) {
      std::string detailed = std::string("app.") + action_name(item.action);
      g_menu_append(section.get(), item.label.c_str(), detailed.c_str());
      // An action is created only for the first item with its name; later items, in any menu,
      // reuse it and its handler.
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
        // The action map keeps its own reference, so the local one is dropped next.
        g_action_map_add_action(G_ACTION_MAP(shell.app), G_ACTION(action));
        g_object_unref(action);
      }
      if (!item.accelerator.empty()) {
        const char* accels[] = {item.accelerator.c_str(), nullptr};
        // A later item with the same action and its own accelerator replaces this one.
        gtk_application_set_accels_for_action(shell.app, detailed.c_str(), accels);
      }
    }
    g_menu_append_submenu(bar.get(), menu.label.c_str(), G_MENU_MODEL(section.get()));
  }
  // The application takes its own reference to the bar before the local owner releases it.
  gtk_application_set_menubar(shell.app, G_MENU_MODEL(bar.get()));
}

}  // namespace tessaro::shell
