#pragma once
// Accounts, refresh tokens and reset codes in the backend database.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "db/sqlite.h"

namespace tessaro::auth {

struct Account {
  std::string uid;
  std::string email;          // trimmed, lower-case
  std::string password_hash;  // Argon2id (libsodium crypto_pwhash_str)
  bool email_verified = false;
  std::string display_name;
  std::string phone_number;
  Json claims = Json::object();  // custom claims: activeRole, role, roles, ownerUid, code, ...
  int64_t tokens_valid_after = 0;  // ID tokens issued before this second are refused
  // Carried by ID tokens (claim "gen") and refresh tokens; ending the account's sessions bumps it,
  // and tokens of another generation are refused.
  int64_t token_generation = 0;
};

struct RefreshTokenOwner {
  std::string uid;
  int64_t generation = 0;
};

// "  Admin@Example.COM " -> "admin@example.com"
std::string normalize_email(std::string_view email);
bool plausible_email(const std::string& normalized);

class AccountStore {
 public:
  explicit AccountStore(db::Database& db);

  std::optional<Account> find_by_email(const std::string& normalized_email);
  std::optional<Account> find_by_uid(const std::string& uid);
  // Inserts or replaces by uid; the token generation is changed only by bump_generation.
  void save(const Account& account);
  // Adds one to the account's token generation (in the database, so that every process sees it).
  void bump_generation(const std::string& uid);
  std::optional<int64_t> generation(const std::string& uid);

  void store_refresh_token(const std::string& token_hash, const std::string& uid, int64_t generation, int64_t now_ms);
  // The owner of a live (not revoked) refresh token.
  std::optional<RefreshTokenOwner> refresh_token_owner(const std::string& token_hash);
  void revoke_refresh_token(const std::string& token_hash);
  void revoke_all_refresh_tokens(const std::string& uid);

  void store_reset_code(const std::string& code_hash, const std::string& uid, int64_t expires_ms);
  // Marks the code used and answers its uid, when it exists, is unused and has not expired.
  std::optional<std::string> consume_reset_code(const std::string& code_hash, int64_t now_ms);

 private:
  std::optional<Account> find(const char* sql, const std::string& key);
  bool has_column(const std::string& table, const std::string& column);
  db::Database& db_;
};

}  // namespace tessaro::auth
