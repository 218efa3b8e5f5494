/*
 * One CallState is shared by every copy of a Reply and by the Channels it opens. settle() under
 * its mutex lets only the first resolve or reject through. deliver() routes each answer or event
 * through the target's post, or runs it inline when post is empty. When the last holder lets go,
 * the destructor answers a call that is still open.
 */
#include "shell/commands.h"

#include <mutex>
#include <utility>

namespace tessaro::shell {

struct CallState {
  explicit CallState(CallTarget t) : target(std::move(t)) {}
  CallState(const CallState&) = delete;
  CallState& operator=(const CallState&) = delete;

  // A call nobody answered must still settle, or the page would wait forever.
  ~CallState() {
    // The answer function is copied into the task, so the task never refers to the state being
    // destroyed.
    if (!answered) deliver([answer = target.answer] { answer(false, Json("The command ended without an answer.")); });
  }

  void deliver(std::function<void()> task) const {
    if (target.post) {
      target.post(std::move(task));
    } else {
      task();
    }
  }

  // Marks the call answered; false when it already was.
  bool settle() {
    std::lock_guard lock(mutex);
    if (answered) return false;
    answered = true;
    return true;
  }

  bool open() {
    std::lock_guard lock(mutex);
    return !answered;
  }

  CallTarget target;
  std::mutex mutex;
  bool answered = false;
};

void Channel::send(Json message) const {
  // Events stop once the call is answered, and are skipped when the target has no event function.
  if (!state_->open() || !state_->target.event) return;
  state_->deliver([event = state_->target.event, message = std::move(message)]() mutable { event(std::move(message)); });
}

Reply::Reply(CallTarget target) : state_(std::make_shared<CallState>(std::move(target))) {}

void Reply::resolve(Json value) const {
  if (!state_->settle()) return;
  state_->deliver([answer = state_->target.answer, value = std::move(value)]() mutable { answer(true, std::move(value)); });
}

void Reply::reject(std::string message) const {
  if (!state_->settle()) return;
  state_->deliver([answer = state_->target.answer, message = std::move(message)]() mutable {
    answer(false, Json(std::move(message)));
  });
}

Channel Reply::channel() const { return Channel(state_); }

void CommandRegistry::add(std::string name, CommandHandler handler) { handlers_[std::move(name)] = std::move(handler); }

const CommandHandler* CommandRegistry::find(std::string_view name) const {
  // std::less<> lets a string_view be looked up without building a std::string.
  auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

}  // namespace tessaro::shell
