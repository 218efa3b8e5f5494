#pragma once
// The default application menu, as plain data; each native shell renders it.

#include <string>
#include <vector>

namespace tessaro::shell {

// Actions every native shell implements.
enum class MenuAction {
  About, Hide, Quit,
  Undo, Redo, Cut, Copy, Paste, SelectAll,
  ToggleFullscreen,
  Minimize, Zoom, CloseWindow,
};

struct MenuItem {
  std::string label;
  MenuAction action;
  std::string accelerator;  // GTK accelerator syntax; empty when none
};

struct Menu {
  std::string label;
  std::vector<MenuItem> items;
};

// Application, Edit, View, Window and Help menus with the standard items.
std::vector<Menu> default_menu(const std::string& product_name);

}  // namespace tessaro::shell
