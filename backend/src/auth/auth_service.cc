/*
 * Turns credentials into sessions and checks bearer tokens, over AccountStore for storage,
 * TokenSigner for signed ID tokens and an injected millisecond clock. Sign-in normalizes the
 * address, checks an in-memory failure log guarded by failures_mutex_, verifies the password, and
 * new_session issues an ID token plus a random refresh token whose hash is stored with the
 * account's current generation. Refresh and authenticate both compare the generation carried by a
 * token with the account's, so end_sessions (bump generation, revoke refresh tokens, notify the
 * callback) cuts off every earlier token. A password reset writes a mail file to the outbox
 * folder; confirming it consumes the hashed one-time code.
 */
#include "auth/auth_service.h"

#include "common/text.h"
#include "platform/crypto.h"
#include "platform/files.h"

namespace tessaro::auth {

namespace {

// 60 * 60 * 1000 = 3,600,000 ms, added to the clock value to give the stored expiry of a reset
// code.
constexpr int64_t kResetCodeLifetimeMs = 60 * 60 * 1000;

// Both the wrong-password and unknown-address paths answer this one error, so the reply does not
// tell them apart.
Error invalid_credential() { return {"auth/invalid-credential", "The email or password is incorrect."}; }

// Claims the token sets itself; stored custom claims cannot override them.
bool reserved_claim(const std::string& name) {
  // Covers iss, aud, iat and exp, which TokenSigner::sign writes, and gen, which authenticate
  // compares with the account's generation.
  static const char* names[] = {"iss", "aud", "sub", "iat", "exp", "user_id", "email", "email_verified",
                                "name", "phone_number", "auth_time", "gen"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

}  // namespace

AuthService::AuthService(AccountStore& accounts, TokenSigner signer, std::filesystem::path outbox, Clock clock)
    : accounts_(accounts), signer_(std::move(signer)), outbox_(std::move(outbox)), clock_(std::move(clock)) {}

// Copies the stored custom claims minus reserved names, then writes the identity fields from the
// account. A stored "role" passes through, while a stored "sub" is dropped. upsert_account also
// compares this output before and after a change.
Json AuthService::token_claims(const Account& a) const {
  Json claims = Json::object();
  for (auto it = a.claims.begin(); it != a.claims.end(); ++it)
    if (!reserved_claim(it.key())) claims[it.key()] = it.value();
  // "sub" and "user_id" both carry the uid; authenticate reads only "sub".
  claims["sub"] = a.uid;
  claims["user_id"] = a.uid;
  claims["email"] = a.email;
  claims["email_verified"] = a.email_verified;
  claims["name"] = a.display_name;
  claims["phone_number"] = a.phone_number;
  // An account at generation 3 yields gen 3; once end_sessions moves it to 4, authenticate refuses
  // this token.
  claims["gen"] = a.token_generation;
  return claims;
}

std::string AuthService::issue_id_token(const Account& a, int64_t now_seconds) const {
  return signer_.sign(token_claims(a), now_seconds);
}

// Sliding window: timestamps at or before now - kFailureWindowMs are dropped before counting. With
// five failures at minutes 0 to 4, at minute 15 the minute-0 entry goes (0 <= 15 - 15), four
// remain and sign-in is allowed again.
bool AuthService::locked_out(const std::string& email, int64_t now_ms) {
  std::lock_guard lock(failures_mutex_);
  auto it = failures_.find(email);
  if (it == failures_.end()) return false;
  auto& times = it->second;
  while (!times.empty() && times.front() <= now_ms - kFailureWindowMs) times.pop_front();
  // Erasing an emptied entry stops the map from keeping addresses whose failures have all aged
  // out.
  if (times.empty()) {
    failures_.erase(it);
    return false;
  }
  return static_cast<int>(times.size()) >= kMaxFailures;
}

// Appends without pruning; old entries are dropped by locked_out on the next attempt for the same
// address.
void AuthService::record_failure(const std::string& email, int64_t now_ms) {
  std::lock_guard lock(failures_mutex_);
  failures_[email].push_back(now_ms);
}

// One clock read serves both tokens: the ID token gets seconds and the stored refresh record gets
// milliseconds.
Session AuthService::new_session(const Account& account) {
  int64_t now_ms = clock_();
  Session s;
  s.account = account;
  s.id_token = issue_id_token(account, now_ms / 1000);
  s.refresh_token = crypto::random_token();
  // Only the hash is stored; the plain refresh token reaches the caller only through the returned
  // Session. The generation stored here lets refresh refuse it after end_sessions.
  accounts_.store_refresh_token(crypto::token_hash(s.refresh_token), account.uid, account.token_generation, now_ms);
  return s;
}

Result<Session> AuthService::sign_in(std::string_view email_in, std::string_view password) {
  // Normalized before the lockout check, so differently cased or padded spellings of one address
  // share a failure count.
  std::string email = normalize_email(email_in);
  if (!plausible_email(email)) return Error{"auth/invalid-email", "The email address is badly formatted."};
  if (password.empty()) return Error{"auth/missing-password", "A password is required."};
  int64_t now_ms = clock_();
  // Checked before the password, so a locked address gets this answer even with the right
  // password.
  if (locked_out(email, now_ms))
    return Error{"auth/too-many-requests", "Too many failed sign-in attempts. Try again later."};
  auto account = accounts_.find_by_email(email);
  bool ok = false;
  if (account) {
    ok = crypto::verify_password(account->password_hash, password);
  } else {
    crypto::burn_password_verification(password);  // same cost as a real check: no account enumeration
  }
  if (!ok) {
    // Unknown addresses are recorded too, so they lock out exactly like existing ones.
    record_failure(email, now_ms);
    return invalid_credential();
  }
  {
    std::lock_guard lock(failures_mutex_);
    // A successful sign-in clears the address's failure history.
    failures_.erase(email);
  }
  return new_session(*account);
}

Result<Session> AuthService::refresh(const std::string& refresh_token) {
  // Every refusal below answers this same error.
  Error expired{"auth/user-token-expired", "The session has ended. Sign in again."};
  if (refresh_token.empty()) return expired;
  auto owner = accounts_.refresh_token_owner(crypto::token_hash(refresh_token));
  if (!owner) return expired;
  auto account = accounts_.find_by_uid(owner->uid);
  // A refresh token stored under an older generation is refused even while it is still listed as
  // live.
  if (!account || account->token_generation != owner->generation) return expired;
  Session s;
  s.account = *account;
  s.id_token = issue_id_token(*account, clock_() / 1000);
  s.refresh_token = refresh_token;  // kept: concurrent refreshes from one client must not sign it out
  return s;
}

void AuthService::sign_out(const std::string& refresh_token, bool everywhere) {
  if (refresh_token.empty()) return;
  std::string hash = crypto::token_hash(refresh_token);
  // The owner is looked up before revocation because refresh_token_owner answers only live tokens
  // and would find nothing afterwards. An unknown or already revoked token gives no owner, so only
  // the revoke call runs.
  auto owner = everywhere ? accounts_.refresh_token_owner(hash) : std::nullopt;
  accounts_.revoke_refresh_token(hash);
  if (owner) end_sessions(owner->uid);
}

void AuthService::end_sessions(const std::string& uid) {
  // The generation moves first, so ID tokens and refresh tokens fail on the generation check
  // before the revocation lands; the callback runs last and only when one was set.
  accounts_.bump_generation(uid);
  accounts_.revoke_all_refresh_tokens(uid);
  if (sessions_ended_) sessions_ended_(uid);
}

Result<Principal> AuthService::authenticate(const std::string& id_token) {
  int64_t now_s = clock_() / 1000;
  // verify covers form, signature and expiry; the account lookup below adds the revocation checks.
  auto claims = signer_.verify(id_token, now_s);
  if (!claims.ok()) return claims.error();
  // verify required "sub" to be a string, so this conversion does not fail on type.
  const std::string uid = claims->at("sub").get<std::string>();
  auto account = accounts_.find_by_uid(uid);
  int64_t iat = claims->value("iat", int64_t{0});  // verify() checked the types
  int64_t generation = claims->value("gen", int64_t{0});  // tokens from before generations carry none
  // Three refusals: the account is gone, the token predates tokens_valid_after, or its generation
  // differs. A token with iat 1000 passes a tokens_valid_after of 1000, which is why confirm_reset
  // also ends sessions.
  if (!account || iat < account->tokens_valid_after || generation != account->token_generation)
    return Error{"unauthenticated", "The ID token is no longer valid. Sign in again."};
  Principal p;
  p.uid = uid;
  p.email = account->email;
  p.email_verified = account->email_verified;
  p.generation = generation;
  p.claims = std::move(claims.value());
  return p;
}

Result<std::optional<std::filesystem::path>> AuthService::request_reset(std::string_view email_in,
                                                                        const std::string& link_base) {
  std::string email = normalize_email(email_in);
  if (!plausible_email(email)) return Error{"auth/invalid-email", "The email address is badly formatted."};
  auto account = accounts_.find_by_email(email);
  // An unknown address answers success with no path and writes no mail.
  if (!account) return std::optional<std::filesystem::path>();
  int64_t now_ms = clock_();
  // The plain code travels only in the link; the store keeps its hash, and confirm_reset hashes
  // the submitted code to find it.
  std::string code = crypto::random_token();
  accounts_.store_reset_code(crypto::token_hash(code), account->uid, now_ms + kResetCodeLifetimeMs);
  std::string link = link_base + "/auth/v1/reset?code=" + code;
  std::string mail = "To: " + account->email +
                     "\nFrom: Tessaro Company <no-reply@tessaro.local>\nSubject: Reset your Tessaro Company password\n"
                     "Date: " + text::iso8601_utc(now_ms) +
                     "\nContent-Type: text/plain; charset=utf-8\n\n"
                     "Hello,\n\nFollow this link to choose a new password for " + account->email + ":\n\n" + link +
                     "\n\nThe link works once and expires in one hour. If you did not ask for it, ignore this mail.\n";
  platform::ensure_directory(outbox_);
  // Millisecond time plus a random id keeps two mails written in the same millisecond from sharing
  // a name.
  std::filesystem::path file = outbox_ / (std::to_string(now_ms) + "-" + crypto::random_id(8) + "-password-reset.eml");
  if (!platform::write_file_atomic(file, mail, /*private_file=*/true))
    return Error{"internal", "The reset mail could not be written."};
  return std::optional<std::filesystem::path>(file);
}

Status AuthService::confirm_reset(const std::string& code, std::string_view new_password) {
  // Length is checked before the code is consumed, so a too-short password leaves the link usable
  // for another try.
  if (new_password.size() < kMinPasswordLength)
    return Error{"auth/weak-password", "The password must be at least 6 characters long."};
  int64_t now_ms = clock_();
  // An empty code never reaches the store. Consuming marks the code used, so it is spent even if
  // the account lookup below fails.
  auto uid = code.empty() ? std::nullopt : accounts_.consume_reset_code(crypto::token_hash(code), now_ms);
  if (!uid) return Error{"auth/invalid-action-code", "The reset link is invalid, expired or already used."};
  auto account = accounts_.find_by_uid(*uid);
  if (!account) return Error{"auth/invalid-action-code", "The reset link is invalid, expired or already used."};
  account->password_hash = crypto::hash_password(new_password);
  // In seconds, to match the ID token's iat; e.g. now_ms 1,700,000,123,456 gives 1,700,000,123.
  account->tokens_valid_after = now_ms / 1000;
  accounts_.save(*account);
  end_sessions(account->uid);  // sessions from before the reset end, even those of this very second
  {
    std::lock_guard lock(failures_mutex_);
    // A completed reset also clears the address's sign-in lockout.
    failures_.erase(account->email);
  }
  return Ok{};
}

Result<Account> AuthService::upsert_account(const AccountChange& change) {
  std::string email = normalize_email(change.email);
  if (!plausible_email(email)) return Error{"auth/invalid-email", "The email address is badly formatted."};
  // Lookup is by normalized address, so an existing account keeps its uid and change.uid is used
  // only for a new one.
  auto existing = accounts_.find_by_email(email);
  Account a;
  if (existing) {
    a = *existing;
  } else {
    if (!change.password) return Error{"auth/missing-password", "A new account needs a password."};
    a.uid = change.uid.value_or(crypto::random_id(28));
    a.email = email;
  }
  // Snapshot of the token payload before the change; a new account gets null and never ends
  // sessions.
  Json claims_before = existing ? token_claims(*existing) : Json();
  if (change.password) {
    if (change.password->size() < kMinPasswordLength)
      return Error{"auth/weak-password", "The password must be at least 6 characters long."};
    a.password_hash = crypto::hash_password(*change.password);
  }
  if (change.email_verified) a.email_verified = *change.email_verified;
  if (change.display_name) a.display_name = *change.display_name;
  if (change.phone_number) a.phone_number = *change.phone_number;
  // Merge rules: reserved names are skipped, null removes the claim, and any other value
  // overwrites it.
  for (auto it = change.claims.begin(); it != change.claims.end(); ++it) {
    if (reserved_claim(it.key())) continue;
    if (it.value().is_null())
      a.claims.erase(it.key());
    else
      a.claims[it.key()] = it.value();
  }
  accounts_.save(a);
  // Only an existing account whose password was set or whose token payload changed ends its
  // sessions. Because name, phone_number and email_verified are in the payload, changing them
  // counts as well.
  if (existing && (change.password || token_claims(a) != claims_before)) {
    end_sessions(a.uid);
    // Re-reads the bumped generation so the returned Account matches the store; if the read yields
    // nothing, the old value plus one is used.
    a.token_generation = accounts_.generation(a.uid).value_or(a.token_generation + 1);
  }
  return a;
}

}  // namespace tessaro::auth
