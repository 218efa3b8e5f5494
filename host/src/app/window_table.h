#pragma once
// The one window of the application, as the shell creates it at start-up.
// GTK 4 leaves placement (centred), maximising, minimising and focus to the
// compositor, which gives a new window exactly the table's defaults.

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
  bool resizable;
  bool closable;
  bool decorations;
  bool visible;
};

inline constexpr WindowConfig kMainWindow{
    .label = "main",
    .entry = "index.html",
    .title = "Tessaro Company",
    .width = 1440,
    .height = 900,
    .min_width = 980,
    .min_height = 680,
    .resizable = true,
    .closable = true,
    .decorations = true,
    .visible = true,
};

}  // namespace tessaro::app
