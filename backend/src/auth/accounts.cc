/*
 * Keeps accounts, refresh tokens and password-reset codes in three SQL tables of a shared
 * database. Every public method holds the database mutex while its statements run. The constructor
 * creates the tables and adds the generation columns to older data. Each refresh token stores the
 * generation it was issued with, next to the account's token_generation, which bump_generation
 * increments. Refresh tokens and reset codes are looked up only by hash, and revoking or using one
 * marks its row instead of deleting it.
 */
#include "auth/accounts.h"

#include "common/text.h"

namespace tessaro::auth {

std::string normalize_email(std::string_view email) { return text::lower(text::trim(email)); }

// Needs exactly one '@' that is neither first nor last, at most 254 bytes, and no control, space
// or DEL byte. "a@b" passes; "a b@c" and "a@b@c" fail.
bool plausible_email(const std::string& e) {
  size_t at = e.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= e.size() || e.find('@', at + 1) != std::string::npos)
    return false;
  if (e.size() > 254) return false;
  for (unsigned char c : e)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

AccountStore::AccountStore(db::Database& db) : db_(db) {
  std::lock_guard lock(db_.mutex());
  db_.exec(
      "CREATE TABLE IF NOT EXISTS accounts("
      " uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,"
      " email_verified INTEGER NOT NULL, display_name TEXT NOT NULL, phone_number TEXT NOT NULL,"
      " claims TEXT NOT NULL, tokens_valid_after INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS refresh_tokens("
      " hash TEXT PRIMARY KEY, uid TEXT NOT NULL, created_ms INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE IF NOT EXISTS reset_codes("
      " hash TEXT PRIMARY KEY, uid TEXT NOT NULL, expires_ms INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0);");
  // Data folders from before token generations: add the columns (existing rows start at 0).
  if (!has_column("accounts", "token_generation"))
    db_.exec("ALTER TABLE accounts ADD COLUMN token_generation INTEGER NOT NULL DEFAULT 0");
  if (!has_column("refresh_tokens", "generation"))
    db_.exec("ALTER TABLE refresh_tokens ADD COLUMN generation INTEGER NOT NULL DEFAULT 0");
}

// Takes no lock, so the caller must hold the database mutex; the constructor calls it while its
// own lock is held.
bool AccountStore::has_column(const std::string& table, const std::string& column) {
  auto st = db_.prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name=?2");
  st.bind(1, table).bind(2, column);
  return st.step();
}

// Reads the columns in kColumns order, so both must change together. Claims that are not a JSON
// object, or that fail to parse, come back as an empty object instead of throwing.
std::optional<Account> AccountStore::find(const char* sql, const std::string& key) {
  std::lock_guard lock(db_.mutex());
  auto st = db_.prepare(sql);
  st.bind(1, key);
  if (!st.step()) return std::nullopt;
  Account a;
  a.uid = st.text(0);
  a.email = st.text(1);
  a.password_hash = st.text(2);
  a.email_verified = st.int64(3) != 0;
  a.display_name = st.text(4);
  a.phone_number = st.text(5);
  a.claims = Json::parse(st.text(6), nullptr, false);
  if (!a.claims.is_object()) a.claims = Json::object();
  a.tokens_valid_after = st.int64(7);
  a.token_generation = st.int64(8);
  return a;
}

// Nine columns, with a trailing space so that a WHERE clause can be appended.
static const char* kColumns =
    "SELECT uid, email, password_hash, email_verified, display_name, phone_number, claims, tokens_valid_after, "
    "token_generation FROM accounts ";

std::optional<Account> AccountStore::find_by_email(const std::string& email) {
  static const std::string sql = std::string(kColumns) + "WHERE email=?1";
  return find(sql.c_str(), email);
}

std::optional<Account> AccountStore::find_by_uid(const std::string& uid) {
  static const std::string sql = std::string(kColumns) + "WHERE uid=?1";
  return find(sql.c_str(), uid);
}

// Upserts by uid only. token_generation is never written here: a new account takes the column
// default of 0, and an existing one keeps its generation.
void AccountStore::save(const Account& a) {
  std::lock_guard lock(db_.mutex());
  auto st = db_.prepare(
      "INSERT INTO accounts(uid, email, password_hash, email_verified, display_name, phone_number, claims,"
      " tokens_valid_after) VALUES(?1,?2,?3,?4,?5,?6,?7,?8) ON CONFLICT(uid) DO UPDATE SET email=excluded.email,"
      " password_hash=excluded.password_hash, email_verified=excluded.email_verified,"
      " display_name=excluded.display_name, phone_number=excluded.phone_number, claims=excluded.claims,"
      " tokens_valid_after=excluded.tokens_valid_after");
  st.bind(1, a.uid).bind(2, a.email).bind(3, a.password_hash).bind(4, a.email_verified ? 1 : 0);
  st.bind(5, a.display_name).bind(6, a.phone_number).bind(7, a.claims.dump()).bind(8, a.tokens_valid_after).run();
}

// An unknown uid updates no row.
void AccountStore::bump_generation(const std::string& uid) {
  std::lock_guard lock(db_.mutex());
  db_.prepare("UPDATE accounts SET token_generation=token_generation+1 WHERE uid=?1").bind(1, uid).run();
}

std::optional<int64_t> AccountStore::generation(const std::string& uid) {
  std::lock_guard lock(db_.mutex());
  auto st = db_.prepare("SELECT token_generation FROM accounts WHERE uid=?1");
  st.bind(1, uid);
  if (!st.step()) return std::nullopt;
  return st.int64(0);
}

void AccountStore::store_refresh_token(const std::string& hash, const std::string& uid, int64_t generation,
                                       int64_t now_ms) {
  std::lock_guard lock(db_.mutex());
  db_.prepare("INSERT INTO refresh_tokens(hash, uid, created_ms, generation) VALUES(?1,?2,?3,?4)")
      .bind(1, hash).bind(2, uid).bind(3, now_ms).bind(4, generation).run();
}

// Revoked rows are not found. Neither age nor generation is checked here; the returned generation
// is for the caller to compare with the account's.
std::optional<RefreshTokenOwner> AccountStore::refresh_token_owner(const std::string& hash) {
  std::lock_guard lock(db_.mutex());
  auto st = db_.prepare("SELECT uid, generation FROM refresh_tokens WHERE hash=?1 AND revoked=0");
  st.bind(1, hash);
  if (!st.step()) return std::nullopt;
  return RefreshTokenOwner{st.text(0), st.int64(1)};
}

void AccountStore::revoke_refresh_token(const std::string& hash) {
  std::lock_guard lock(db_.mutex());
  db_.prepare("UPDATE refresh_tokens SET revoked=1 WHERE hash=?1").bind(1, hash).run();
}

void AccountStore::revoke_all_refresh_tokens(const std::string& uid) {
  std::lock_guard lock(db_.mutex());
  db_.prepare("UPDATE refresh_tokens SET revoked=1 WHERE uid=?1").bind(1, uid).run();
}

void AccountStore::store_reset_code(const std::string& hash, const std::string& uid, int64_t expires_ms) {
  std::lock_guard lock(db_.mutex());
  db_.prepare("INSERT INTO reset_codes(hash, uid, expires_ms) VALUES(?1,?2,?3)").bind(1, hash).bind(2, uid).bind(3, expires_ms).run();
}

// The select and the mark-as-used run under one lock, so when the same code is used twice, only
// the first call gets the uid. A code whose expires_ms equals now has already expired.
std::optional<std::string> AccountStore::consume_reset_code(const std::string& hash, int64_t now_ms) {
  std::lock_guard lock(db_.mutex());
  auto st = db_.prepare("SELECT uid FROM reset_codes WHERE hash=?1 AND used=0 AND expires_ms>?2");
  st.bind(1, hash).bind(2, now_ms);
  if (!st.step()) return std::nullopt;
  std::string uid = st.text(0);
  db_.prepare("UPDATE reset_codes SET used=1 WHERE hash=?1").bind(1, hash).run();
  return uid;
}

}  // namespace tessaro::auth
