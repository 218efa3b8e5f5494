#pragma once
// The open listener sockets by account: how many listeners each account holds, and a way to end an
// account's sockets when its sessions end (password reset, sign-out everywhere, account change).
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::app {

class SocketRegistry {
 public:
  using Id = uint64_t;
  // `end` is called at most once, without the registry's lock, from whichever thread ends the session.
  Id add(const std::string& uid, int64_t generation, std::function<void()> end);
  void remove(Id id);

  // Ends every socket of the account.
  void end_account(const std::string& uid);
  // Ends every socket whose token generation is no longer the account's (`current` answers it;
  // nullopt when the account is gone).
  void end_stale(const std::function<std::optional<int64_t>(const std::string& uid)>& current);

  // Counts a listener against the account's cap; false when the account is at `cap`.
  bool reserve_listener(const std::string& uid, size_t cap);
  void release_listener(const std::string& uid);

 private:
  struct Entry {
    std::string uid;
    int64_t generation = 0;
    std::function<void()> end;
  };
  void end_where(const std::function<bool(const Entry&)>& stale);

  std::mutex mutex_;
  std::map<Id, Entry> sockets_;
  std::map<std::string, size_t> listeners_;
  Id next_ = 1;
};

}  // namespace tessaro::app
