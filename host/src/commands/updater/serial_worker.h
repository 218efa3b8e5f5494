#pragma once
// One background thread running posted tasks in order. Destruction raises the
// cancel flag (running transfers watch it), drops the tasks not yet started and
// joins the thread.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tessaro::updater {

class SerialWorker {
 public:
  SerialWorker();
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> task);
  const std::atomic<bool>& cancelled() const { return cancelled_; }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::atomic<bool> cancelled_{false};
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace tessaro::updater
