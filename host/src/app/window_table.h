#pragma once
// The one window of the application, as the shell creates it at start-up.

#include <string_view>

namespace tessaro::app {

struct WindowConfig {
  std::string_view label;
  std::string_view entry;  // application-relative document loaded into the window
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
  bool centered;
  bool resizable;
  bool maximizable;
  bool minimizable;
  bool closable;
  bool decorations;
  bool fullscreen;
  bool maximized;
  bool always_on_top;
  bool visible;
  bool focused;
};

inline constexpr WindowConfig kMainWindow{
    .label = "main",
    .entry = "index.html",
    .title = "Tessaro Company",
    .width = 1440,
    .height = 900,
    .min_width = 980,
    .min_height = 680,
    .centered = true,
    .resizable = true,
    .maximizable = true,
    .minimizable = true,
    .closable = true,
    .decorations = true,
    .fullscreen = false,
    .maximized = false,
    .always_on_top = false,
    .visible = true,
    .focused = true,
};

}  // namespace tessaro::app
