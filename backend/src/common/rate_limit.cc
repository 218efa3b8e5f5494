#include "common/rate_limit.h"

namespace tessaro {

bool RateLimiter::allow(const std::string& key, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  // Keys seen once and never again would pile up: sweep the whole map now and then.
  if (++calls_ % 256 == 0) forget_expired(now_ms);
  auto& times = events_[key];
  while (!times.empty() && times.front() <= now_ms - window_ms_) times.pop_front();
  if (times.size() >= max_) return false;
  times.push_back(now_ms);
  return true;
}

void RateLimiter::forget_expired(int64_t now_ms) {
  for (auto it = events_.begin(); it != events_.end();) {
    auto& times = it->second;
    while (!times.empty() && times.front() <= now_ms - window_ms_) times.pop_front();
    it = times.empty() ? events_.erase(it) : std::next(it);
  }
}

}  // namespace tessaro
