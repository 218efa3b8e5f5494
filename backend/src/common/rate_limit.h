#pragma once
// At most N events per key within a sliding time window (for example reset mails per address).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace tessaro {

class RateLimiter {
 public:
  RateLimiter(size_t max_events, int64_t window_ms) : max_(max_events), window_ms_(window_ms) {}

  // Records an event for `key` and answers true, or answers false when `key` already had max_events
  // within the window ending at now_ms (a refused event is not recorded).
  bool allow(const std::string& key, int64_t now_ms);

 private:
  void forget_expired(int64_t now_ms);

  size_t max_;
  int64_t window_ms_;
  std::mutex mutex_;
  std::map<std::string, std::deque<int64_t>> events_;
  size_t calls_ = 0;
};

}  // namespace tessaro
