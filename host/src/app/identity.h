#pragma once
// Who the application is: the package information the shell reports to the page.

#include <array>
#include <string_view>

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
    .version = "0.1.12",
    .identifier = "com.quorvia.company.desktop",
    .package_name = "quorvia-company-desktop",
    .authors = "Quorvia",
    .description = "Tessaro company desktop application",
};

inline constexpr std::array<std::string_view, 5> kBundleIcons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};

}  // namespace tessaro::app
