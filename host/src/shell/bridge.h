#pragma once
// The command bridge between the page and the native handlers.
//
// Transport: a relay script in an isolated script world of the top frame posts
// JSON texts to the script-message handler "tessaroHost":
//   {"id":N,"command":C,"args":{...},"kind":"call","page":P}  one command call
//   {"kind":"poll","page":P}                                  waits for deliveries
// Of repeated keys the last counts (the relay writes "kind" and "page" last).
// Messages are parsed off the main thread and handled on it in arrival order
// (shell/bridge_inbox.h).
// Answers and channel events of page P travel back, in order, as the reply to
// its outstanding poll: a JSON array of {"id":N,"ok":bool,"value":V} and
// {"id":N,"event":M}. P is a random token per document, so a reloaded page
// never receives what was meant for its predecessor.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "shell/commands.h"
#include "shell/permissions.h"

namespace tessaro::shell {

class Bridge {
 public:
  Bridge(std::string origin, PermissionSet permissions, const CommandRegistry& registry);

  // Runs one call from the document at `page_uri`, or rejects it: calls from
  // outside the application origin and commands outside the permission set
  // never reach a handler.
  void dispatch(std::string_view page_uri, std::string_view command, const Json& args, const Reply& reply) const;

  const std::string& origin() const { return origin_; }

 private:
  std::string origin_;
  PermissionSet permissions_;
  const CommandRegistry& registry_;
};

// Deliveries waiting for the next poll of their page.
class Outbox {
 public:
  void push(std::string page, Json item);
  bool has(std::string_view page) const;
  // The items of `page`, in order, as a JSON array text; items of other pages
  // (documents that have gone) are dropped.
  std::string take(std::string_view page);

 private:
  std::deque<std::pair<std::string, Json>> items_;
};

// The scripts injected at document start into the top frame only.
std::string page_bridge_script(std::string_view origin);     // main world: window.__TESSARO_HOST__
std::string relay_script(std::string_view origin);          // isolated world: talks to the handler
inline constexpr std::string_view kBridgeWorld = "tessaro-bridge";
inline constexpr std::string_view kBridgeHandler = "tessaroHost";

}  // namespace tessaro::shell
