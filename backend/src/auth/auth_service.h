#pragma once
// Sign-in, token refresh and revocation, password reset, and checking bearer tokens.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "auth/accounts.h"
#include "auth/tokens.h"
#include "common/json.h"
#include "common/result.h"

namespace tessaro::auth {

// Who is calling, from a verified ID token.
struct Principal {
  std::string uid;
  std::string email;
  bool email_verified = false;
  int64_t generation = 0;        // the account's token generation the token carries
  Json claims = Json::object();  // the whole token payload
};

struct Session {
  std::string id_token;
  std::string refresh_token;
  Account account;
};

constexpr int kMaxFailures = 5;
constexpr int64_t kFailureWindowMs = 15 * 60 * 1000;
constexpr size_t kMinPasswordLength = 6;

class AuthService {
 public:
  using Clock = std::function<int64_t()>;  // epoch milliseconds
  AuthService(AccountStore& accounts, TokenSigner signer, std::filesystem::path outbox, Clock clock);

  Result<Session> sign_in(std::string_view email, std::string_view password);
  Result<Session> refresh(const std::string& refresh_token);
  // Revokes the refresh token; with `everywhere`, ends every session of its account.
  void sign_out(const std::string& refresh_token, bool everywhere = false);
  // Ends every session of the account: a new token generation (earlier ID tokens stop working,
  // even those issued in the same second), its refresh tokens revoked, then `sessions_ended`.
  void end_sessions(const std::string& uid);
  // Told the uid whose sessions ended (the backend closes that account's sockets).
  void set_sessions_ended(std::function<void(const std::string& uid)> callback) {
    sessions_ended_ = std::move(callback);
  }
  std::optional<int64_t> token_generation(const std::string& uid) { return accounts_.generation(uid); }
  Result<Principal> authenticate(const std::string& id_token);

  // Writes the reset mail to the outbox when the address has an account; answers the mail's path.
  // `link_base` is the backend's origin, e.g. http://127.0.0.1:47800.
  Result<std::optional<std::filesystem::path>> request_reset(std::string_view email, const std::string& link_base);
  Status confirm_reset(const std::string& code, std::string_view new_password);

  // The token payload the console reads (also used by the `user` sub-command's checks).
  Json token_claims(const Account& account) const;
  std::string issue_id_token(const Account& account, int64_t now_seconds) const;

  // Creates or updates an account by e-mail (used by the seed and the `user` sub-command). A change
  // of an existing account's password or token claims ends its sessions.
  struct AccountChange {
    std::string email;
    std::optional<std::string> uid;  // for a new account; generated when absent
    std::optional<std::string> password;
    std::optional<bool> email_verified;
    std::optional<std::string> display_name;
    std::optional<std::string> phone_number;
    Json claims = Json::object();  // merged into the stored claims; null values remove
  };
  Result<Account> upsert_account(const AccountChange& change);
  std::optional<Account> find_account(std::string_view email) { return accounts_.find_by_email(normalize_email(email)); }

 private:
  bool locked_out(const std::string& email, int64_t now_ms);
  void record_failure(const std::string& email, int64_t now_ms);
  Session new_session(const Account& account);

  AccountStore& accounts_;
  TokenSigner signer_;
  std::filesystem::path outbox_;
  Clock clock_;
  std::function<void(const std::string& uid)> sessions_ended_;
  std::mutex failures_mutex_;
  std::map<std::string, std::deque<int64_t>> failures_;
};

}  // namespace tessaro::auth
