#pragma once
// The commands a window may call, resolved from permission identifiers.
//
// Each identifier names one module's default set ("core:window:default",
// "updater:default", ...). Resolving a window's identifiers gives the exact
// command names ("plugin:{module}|{command}") it may call; the bridge refuses
// anything else before a handler runs. The program's own command `save_csv`
// is always permitted.

#include <set>
#include <span>
#include <string>
#include <string_view>

namespace tessaro::shell {

inline constexpr std::string_view kSaveCsvCommand = "save_csv";

class PermissionSet {
 public:
  PermissionSet() = default;
  explicit PermissionSet(std::set<std::string, std::less<>> commands) : commands_(std::move(commands)) {}

  bool allows(std::string_view command) const;
  const std::set<std::string, std::less<>>& commands() const { return commands_; }

 private:
  std::set<std::string, std::less<>> commands_;
};

// Throws std::invalid_argument for an identifier no module defines.
PermissionSet resolve_permissions(std::span<const std::string_view> identifiers);

// The identifiers granted to the window labelled `main`.
std::span<const std::string_view> main_window_permission_identifiers();

}  // namespace tessaro::shell
