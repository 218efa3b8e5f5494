/*
 * Checks the permission set that `resolve_permissions` builds from the main window's identifiers.
 * The first test expects exactly the commands in `kGranted` to be listed and allowed, plus the
 * bare `save_csv` command. The second expects near-misses of those names to be refused. The third
 * expects an unrecognised identifier to make resolution throw. The set is only inspected through
 * `commands()` and `allows()`.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "shell/permissions.h"

namespace {

using tessaro::shell::main_window_permission_identifiers;
using tessaro::shell::resolve_permissions;

// The commands the window `main` may call, module by module.
const std::pair<const char*, std::vector<const char*>> kGranted[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "version", "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
      "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
      "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
      "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
      "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
};

TEST(Permissions, MainWindowResolvesToExactlyTheGrantedCommands) {
  auto permissions = resolve_permissions(main_window_permission_identifiers());
  std::set<std::string, std::less<>> expected;
  for (const auto& [module, commands] : kGranted) {
    // Each expected entry has the form "plugin:<module>|<command>", for example
    // "plugin:event|emit". The transparent `std::less<>` lets the set be compared against the
    // resolver's set of the same type.
    for (const char* command : commands) expected.insert(std::string("plugin:") + module + "|" + command);
  }
  // The whole set is compared, so one extra or one missing grant fails here, not just a missing
  // one.
  EXPECT_EQ(permissions.commands(), expected);
  for (const auto& command : expected) EXPECT_TRUE(permissions.allows(command)) << command;
  // `save_csv` has no plugin prefix and is not among `commands()`, yet it must still be allowed.
  EXPECT_TRUE(permissions.allows("save_csv"));
}

TEST(Permissions, EverythingElseIsRefused) {
  auto permissions = resolve_permissions(main_window_permission_identifiers());
  // Alongside foreign commands, these are near-misses of granted names: a trailing blank, an
  // upper-case module, a missing "plugin:" prefix, a bare command, an empty string and an empty
  // command. Matching must therefore be exact and case-sensitive.
  for (const char* command :
       {"plugin:window|set_size", "plugin:window|close", "plugin:window|hide", "plugin:window|set_position",
        "plugin:webview|create_webview", "plugin:fs|read_file", "plugin:shell|open", "plugin:process|kill",
        "plugin:app|version ", "plugin:APP|version", "app|version", "version", "save_csv2", "", "plugin:updater|"}) {
    EXPECT_FALSE(permissions.allows(command)) << command;
  }
}

TEST(Permissions, UnknownIdentifierIsAnError) {
  const std::string_view identifiers[] = {"core:app:default", "core:fs:default"};
  // At least one of these identifiers is not recognised, so resolution throws
  // `std::invalid_argument` instead of returning a partial set.
  EXPECT_THROW(resolve_permissions(identifiers), std::invalid_argument);
}

}  // namespace
