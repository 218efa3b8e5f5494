/*
 * Builds the default menu bar as plain data: the product-named application menu, then Edit, View,
 * Window and Help, in that order. Labels such as "Quit " plus the product name are composed here,
 * and an empty accelerator (Zoom, About) means the item has no shortcut.
 */
#include "shell/menu.h"

namespace tessaro::shell {

std::vector<Menu> default_menu(const std::string& product_name) {
  return {
      {product_name,
       {{"Hide " + product_name, MenuAction::Hide, "<Control>h"},
        {"Quit " + product_name, MenuAction::Quit, "<Control>q"}}},
      {"Edit",
       {{"Undo", MenuAction::Undo, "<Control>z"},
        {"Redo", MenuAction::Redo, "<Control><Shift>z"},
        {"Cut", MenuAction::Cut, "<Control>x"},
        {"Copy", MenuAction::Copy, "<Control>c"},
        {"Paste", MenuAction::Paste, "<Control>v"},
        {"Select All", MenuAction::SelectAll, "<Control>a"}}},
      {"View", {{"Enter Full Screen", MenuAction::ToggleFullscreen, "F11"}}},
      {"Window",
       {{"Minimize", MenuAction::Minimize, "<Control>m"},
        {"Zoom", MenuAction::Zoom, ""},
        {"Close Window", MenuAction::CloseWindow, "<Control>w"}}},
      {"Help", {{"About " + product_name, MenuAction::About, ""}}},
  };
}

}  // namespace tessaro::shell
