/*
 * Keeps a main-thread queue of pending bridge messages in arrival order and a mutex-guarded queue
 * of texts for one parsing thread. push either parses in place or enters the message into both
 * queues. The thread parses each text and posts the result back, where drain releases messages
 * only from the front, so a message parsed early still waits for every earlier one.
 */
#include "shell/bridge_inbox.h"

#include <exception>
#include <utility>

namespace tessaro::shell {

struct BridgeInbox::Waiting {
  Handler handler;
  Json message;
  bool parsed = false;
};

struct BridgeInbox::Shared {
  std::deque<std::shared_ptr<Waiting>> order;  // arrival order; touched on the main thread only

  // Hands every parsed message at the front of the line to its handler.
  void drain() {
    while (!order.empty() && order.front()->parsed) {
      std::shared_ptr<Waiting> next = std::move(order.front());
      order.pop_front();
      next->handler(std::move(next->message));
    }
  }
};

Json parse_bridge_message(const std::string& text) {
  try {
    // With allow_exceptions false, bad JSON returns a discarded value instead of throwing.
    return Json::parse(text, nullptr, false);
  } catch (const std::exception&) {  // out of memory: the same answer as bad JSON
    return Json(Json::value_t::discarded);
  }
}

BridgeInbox::BridgeInbox(Post post_to_main, std::size_t inline_limit)
    : post_(std::move(post_to_main)),
      inline_limit_(inline_limit),
      shared_(std::make_shared<Shared>()),
      thread_([this] { run(); }) {}

BridgeInbox::~BridgeInbox() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void BridgeInbox::push(std::string text, Handler handler) {
  // Parsing in place is allowed only while nothing is queued; otherwise this message could be
  // handled before an earlier large one.
  if (shared_->order.empty() && text.size() <= inline_limit_) {
    handler(parse_bridge_message(text));
    return;
  }
  auto waiting = std::make_shared<Waiting>();
  waiting->handler = std::move(handler);
  shared_->order.push_back(waiting);
  {
    std::lock_guard lock(mutex_);
    unparsed_.emplace_back(std::move(waiting), std::move(text));
  }
  wake_.notify_one();
}

void BridgeInbox::run() {
  while (true) {
    std::pair<std::shared_ptr<Waiting>, std::string> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !unparsed_.empty(); });
      // Stopping takes precedence over queued texts, which are then never parsed or handled.
      if (stopping_) return;
      next = std::move(unparsed_.front());
      unparsed_.pop_front();
    }
    // The result sits in a shared_ptr, so copies of the posted task share one message instead of
    // copying it.
    auto message = std::make_shared<Json>(parse_bridge_message(next.second));
    next.second = std::string();  // the text's memory goes back before the main thread runs
    std::weak_ptr<Shared> weak = shared_;
    post_([weak, waiting = std::move(next.first), message] {
      auto shared = weak.lock();
      // The inbox is gone, so the message is dropped.
      if (!shared) return;
      waiting->message = std::move(*message);
      waiting->parsed = true;
      shared->drain();
    });
  }
}

}  // namespace tessaro::shell
