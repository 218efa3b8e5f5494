#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/bridge_inbox.h"

namespace {

using namespace tessaro::shell;

// Stands in for the main loop: tasks posted from the parsing thread wait here
// until the test runs them on its own thread.
class MainQueue {
 public:
  BridgeInbox::Post post() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      ready_.notify_all();
    };
  }
  // Runs posted tasks until `done` holds.
  void run_until(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  // Runs what is queued now, without waiting for more.
  void run_pending() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

std::string large_call(int id) {
  std::string contents(2'000'000, 'x');
  for (std::size_t i = 0; i < contents.size(); i += 10) contents[i] = '"';  // escapes slow the parse
  return Json{{"id", id}, {"command", "save_csv"}, {"args", {{"contents", contents}}}}.dump();
}

TEST(BridgeInbox, SmallCallsPostedAfterALargeOneAreHandledAfterIt) {
  MainQueue main;
  std::vector<std::string> handled;
  BridgeInbox inbox(main.post(), 1024);
  auto record = [&handled](Json message) {
    handled.push_back(message.is_discarded() ? "not json" : message["id"].dump());
  };
  inbox.push(large_call(1), record);
  inbox.push(R"({"id":2})", record);  // small: would be parsed in place if nothing were waiting
  inbox.push("{not json", record);
  inbox.push(large_call(3), record);
  inbox.push(R"({"id":4})", record);
  EXPECT_TRUE(handled.empty());  // nothing is handled inside push while the large call waits
  main.run_until([&handled] { return handled.size() == 5; });
  EXPECT_EQ(handled, (std::vector<std::string>{"1", "2", "not json", "3", "4"}));

  inbox.push(R"({"id":5})", record);  // the line is empty again: handled in place
  EXPECT_EQ(handled.back(), "5");
}

TEST(BridgeInbox, DroppedWithMessagesWaitingHandlesNoneOfThem) {
  MainQueue main;
  int handled = 0;
  {
    BridgeInbox inbox(main.post(), 0);
    for (int i = 0; i < 3; ++i) inbox.push(large_call(i), [&handled](Json) { ++handled; });
  }
  main.run_pending();  // what the parsing thread posted before it stopped runs without effect
  EXPECT_EQ(handled, 0);
}

TEST(BridgeMessage, HostileTextParsesToDiscardedAndTheLastRepeatedKeyCounts) {
  const std::vector<std::string> hostile = {"", "{", std::string(100'000, '['), "{\"a\":\"\xff\"}", "[1,]", "nul"};
  for (const auto& text : hostile) EXPECT_TRUE(parse_bridge_message(text).is_discarded()) << text.substr(0, 8);
  // The relay appends "kind" and "page" after the page's own text.
  Json message = parse_bridge_message(R"({"id":1,"kind":"poll","page":"forged","kind":"call","page":"p1"})");
  EXPECT_EQ(message["kind"], "call");
  EXPECT_EQ(message["page"], "p1");
}

}  // namespace
