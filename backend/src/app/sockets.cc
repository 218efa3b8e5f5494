/*
 * Keeps a map from socket id to each socket's account, token generation and end callback, and a
 * separate count of listeners per account, all guarded by one mutex. Ending sockets works in two
 * phases. Matching entries are erased and their callbacks collected under the lock, and the
 * callbacks run after it is released. This lets a callback call remove or release_listener on this
 * registry without blocking on its own mutex, and it ensures each callback runs at most once.
 */
#include "app/sockets.h"

#include <optional>
#include <set>

namespace tessaro::app {

SocketRegistry::Id SocketRegistry::add(const std::string& uid, int64_t generation, std::function<void()> end) {
  std::lock_guard lock(mutex_);
  Id id = next_++;
  sockets_.emplace(id, Entry{uid, generation, std::move(end)});
  return id;
}

void SocketRegistry::remove(Id id) {
  std::lock_guard lock(mutex_);
  sockets_.erase(id);
}

void SocketRegistry::end_where(const std::function<bool(const Entry&)>& stale) {
  std::vector<std::function<void()>> ends;
  {
    std::lock_guard lock(mutex_);
    for (auto it = sockets_.begin(); it != sockets_.end();) {
      if (stale(it->second)) {
        ends.push_back(std::move(it->second.end));
        it = sockets_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& end : ends) end();
}

void SocketRegistry::end_account(const std::string& uid) {
  end_where([&](const Entry& e) { return e.uid == uid; });
}

void SocketRegistry::end_stale(const std::function<std::optional<int64_t>(const std::string& uid)>& current) {
  std::set<std::string> uids;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, e] : sockets_) uids.insert(e.uid);
  }
  std::map<std::string, std::optional<int64_t>> generations;
  // Generations are read for a snapshot of accounts. Sockets added after the snapshot have no map
  // entry and are kept.
  for (const auto& uid : uids) generations[uid] = current(uid);  // outside the lock: reads the database
  end_where([&](const Entry& e) {
    auto it = generations.find(e.uid);
    // A nullopt answer never equals a stored generation, so every socket of a deleted account ends
    // too.
    return it != generations.end() && it->second != e.generation;
  });
}

bool SocketRegistry::reserve_listener(const std::string& uid, size_t cap) {
  std::lock_guard lock(mutex_);
  // operator[] starts a new account at zero. An account whose count falls back to zero is erased
  // in release_listener.
  size_t& count = listeners_[uid];
  if (count >= cap) return false;
  ++count;
  return true;
}

void SocketRegistry::release_listener(const std::string& uid) {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(uid);
  if (it == listeners_.end()) return;
  if (--it->second == 0) listeners_.erase(it);
}

}  // namespace tessaro::app
