/*
 * Turns permission identifiers into the set of exact command names a window may call. A fixed
 * table maps each identifier to a module and its commands; resolving expands every listed
 * identifier into "plugin:{module}|{command}" names collected in one sorted set, and allows then
 * answers each command by lookup, with save_csv always let through. An unknown identifier aborts
 * the whole resolution with an exception.
 */
#include "shell/permissions.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace tessaro::shell {
namespace {

// One module's default permission set: the identifier windows name it by, the module placed in the
// command prefix, and the bare command names.
struct DefaultSet {
  std::string_view identifier;
  std::string_view module;
  std::vector<std::string_view> commands;
};

// Default permission sets of the shell's modules. Apart from the maximize
// toggle of the drag region, the window module grants queries only: the page
// cannot move, resize, hide or close its window.
const std::vector<DefaultSet>& default_sets() {
  // Built on first use and shared by all later calls; identifiers are unique, so the lookup below
  // finds at most one entry.
  static const std::vector<DefaultSet> sets{
      {"core:app:default", "app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "shell_version"}},
      {"core:event:default", "event", {"emit", "emit_to", "listen", "unlisten"}},
      {"core:image:default", "image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"core:menu:default", "menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"}},
      {"core:path:default", "path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"core:resources:default", "resources", {"close"}},
      {"core:tray:default", "tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"core:webview:default", "webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"core:window:default", "window",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
      {"updater:default", "updater", {"check", "download", "download_and_install", "install"}},
      {"process:default", "process", {"exit", "restart"}},
  };
  return sets;
}

// Lists each of the eleven identifiers in default_sets, so the main window gets every module's
// default set.
constexpr std::array<std::string_view, 11> kMainWindowIdentifiers{
    "core:app:default",       "core:event:default", "core:image:default",   "core:menu:default",
    "core:path:default",      "core:resources:default", "core:tray:default", "core:webview:default",
    "core:window:default",    "updater:default",    "process:default"};

}  // namespace

bool PermissionSet::allows(std::string_view command) const {
  // save_csv passes even on a default-constructed, empty set; the transparent comparator lets the
  // string_view be looked up without building a std::string.
  return command == kSaveCsvCommand || commands_.find(command) != commands_.end();
}

PermissionSet resolve_permissions(std::span<const std::string_view> identifiers) {
  // A set, so a command reached through two identifiers is stored once and the resolved names come
  // out sorted.
  std::set<std::string, std::less<>> commands;
  for (auto identifier : identifiers) {
    const DefaultSet* found = nullptr;
    for (const auto& set : default_sets()) {
      if (set.identifier == identifier) found = &set;
    }
    if (!found) throw std::invalid_argument("unknown permission identifier: " + std::string(identifier));
    for (auto command : found->commands) {
      // E.g. "process:default" adds "plugin:process|exit" and "plugin:process|restart"; an empty
      // span gives an empty set, leaving only save_csv allowed.
      commands.insert("plugin:" + std::string(found->module) + "|" + std::string(command));
    }
  }
  return PermissionSet(std::move(commands));
}

std::span<const std::string_view> main_window_permission_identifiers() { return kMainWindowIdentifiers; }

}  // namespace tessaro::shell
