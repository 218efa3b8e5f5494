#pragma once
// Native commands the page can invoke through the bridge.
//
// A handler is registered under its full command name ("save_csv",
// "plugin:updater|check", ...). The bridge checks the window's permission set
// before it looks a handler up, so a handler only ever sees permitted calls.
//
// Every call gets exactly one answer: the handler (or whatever it hands the
// Reply to) calls resolve() or reject() once; later answers are ignored, and a
// Reply dropped without an answer rejects the call so the page never waits
// forever. Reply and Channel may be copied and used from any thread: delivery
// to the page is always posted to the main thread, in the order of the calls.
//
// Link the CMake target `tessaro_host_core` to use this header.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaro::shell {

using Json = nlohmann::json;

// Where the answers and events of one call go. The bridge builds it; tests
// build their own. `post` runs a task on the main thread (empty: run inline).
struct CallTarget {
  std::function<void(bool ok, Json value)> answer;
  std::function<void(Json message)> event;
  std::function<void(std::function<void()>)> post;
};

struct CallState;

// Ordered event messages of one call, delivered to the page's onEvent.
class Channel {
 public:
  void send(Json message) const;

 private:
  friend class Reply;
  explicit Channel(std::shared_ptr<CallState> state) : state_(std::move(state)) {}
  std::shared_ptr<CallState> state_;
};

class Reply {
 public:
  explicit Reply(CallTarget target);

  // Answers the call with a value (any JSON value, null included).
  void resolve(Json value) const;
  // Answers the call with a rejection; the page's promise rejects with this text.
  void reject(std::string message) const;
  // Opens the call's event channel. Messages sent before the answer arrive
  // before it; messages sent after the answer are dropped.
  Channel channel() const;

 private:
  std::shared_ptr<CallState> state_;
};

using CommandHandler = std::function<void(const Json& args, Reply reply)>;

class CommandRegistry {
 public:
  // Registers (or replaces) the handler of a command name.
  void add(std::string name, CommandHandler handler);
  // The handler of a name, or nullptr when none is registered.
  const CommandHandler* find(std::string_view name) const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace tessaro::shell
