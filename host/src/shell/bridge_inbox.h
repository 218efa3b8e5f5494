#pragma once
// Bridge messages parsed off the main thread.
//
// A large call (a CSV export of several megabytes) would otherwise stop the
// window for as long as its JSON takes to parse. Messages are parsed on one
// background thread and handed back on the main thread in the order they
// arrived, so a small call never overtakes a large one posted before it.
// Small messages arriving while nothing is waiting are parsed in place: the
// thread hop would cost more than the parse.
//
// push() and the handlers run on the main thread only. A message that is not
// JSON reaches its handler as a discarded value; nothing thrown while parsing
// leaves the inbox.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "shell/commands.h"

namespace tessaro::shell {

class BridgeInbox {
 public:
  using Post = std::function<void(std::function<void()>)>;  // runs a task on the main thread
  using Handler = std::function<void(Json message)>;

  // Messages of up to `inline_limit` bytes are parsed in place when nothing is waiting.
  explicit BridgeInbox(Post post_to_main, std::size_t inline_limit = 64 * 1024);
  // Joins the parsing thread; messages not yet handled are dropped.
  ~BridgeInbox();
  BridgeInbox(const BridgeInbox&) = delete;
  BridgeInbox& operator=(const BridgeInbox&) = delete;

  void push(std::string text, Handler handler);

 private:
  struct Waiting;
  struct Shared;
  void run();

  Post post_;
  std::size_t inline_limit_;
  std::shared_ptr<Shared> shared_;  // main-thread side, held weakly by posted tasks
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::shared_ptr<Waiting>, std::string>> unparsed_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once everything above exists
};

// The parse used for every bridge message: never throws, a discarded value on any failure.
Json parse_bridge_message(const std::string& text);

}  // namespace tessaro::shell
