/*
 * Runs posted tasks one at a time, in the order posted, on a single thread fed through a
 * mutex-guarded queue and a condition variable.
 */
#include "serial_worker.h"

namespace tessaro::updater {

SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SerialWorker::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void SerialWorker::run() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return cancelled_ || !tasks_.empty(); });
      // Cancellation wins over queued work, and pending tasks are dropped unrun.
      if (cancelled_) {
        tasks_.clear();
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock so that post can queue more work meanwhile.
    task();
  }
}

}  // namespace tessaro::updater
