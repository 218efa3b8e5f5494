#pragma once
// Who the application is: the package information the shell reports to the page.

#include <array>
#include <string_view>

// The project version (CMakeLists.txt) is the only place a release changes it.
#ifndef TESSARO_VERSION
#error "TESSARO_VERSION must come from the build"
#endif

namespace tessaro::app {

struct PackageInfo {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view package_name;
  std::string_view authors;
  std::string_view description;
};

inline constexpr PackageInfo kPackage{
    .product_name = "Tessaro Company",
    .version = TESSARO_VERSION,
    .identifier = "com.quorvia.company.desktop",
    .package_name = "quorvia-company-desktop",
    .authors = "Quorvia",
    .description = "Tessaro company desktop application",
};

// The executable's name; also the window class, the icon's name in the icon
// theme and the stem of the .desktop file, so the desktop matches them up.
inline constexpr std::string_view kDesktopName = "tessaro-company";

inline constexpr std::array<std::string_view, 5> kBundleIcons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};

}  // namespace tessaro::app
