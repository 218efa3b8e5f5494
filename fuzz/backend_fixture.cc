/*
 * Keeps one backend per process for fuzz inputs, seeded with two company-admin accounts and tokens
 * for them. get builds it on first use in a new temporary root. open replaces the backend with a
 * fresh one in the next numbered subfolder and deletes the previous folder. Inputs use
 * placeholders that substitute swaps for real uids and tokens, and after_input must be called once
 * per input so that every 20,000 inputs the data left by earlier inputs is discarded.
 */
#include "backend_fixture.h"

#include <cstdlib>
#include <unistd.h>

namespace tessaro::fuzz {

namespace {

// A fixed clock: tokens never expire during a long run, and the expired one stays expired.
constexpr int64_t kNowMillis = 1800000000000;
constexpr long kInputsPerFolder = 20000;

// mkdtemp fills the XXXXXX in place and creates the folder. TMPDIR is used when set and non-empty,
// and any failure aborts.
std::filesystem::path make_root() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaro-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// Searching resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

// Created on first call and destroyed at process exit, which removes the whole root.
BackendFixture& BackendFixture::get() {
  static BackendFixture fixture;
  return fixture;
}

BackendFixture::BackendFixture() : root_(make_root()) { open(); }

BackendFixture::~BackendFixture() {
  // The backend is destroyed before its folder is deleted.
  backend_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void BackendFixture::open() {
  backend_.reset();
  std::error_code ec;
  // Removes the previous generation's folder. The new backend takes the next number.
  std::filesystem::remove_all(root_ / std::to_string(generation_ - 1), ec);
  app::BackendConfig config;
  config.data_dir = root_ / std::to_string(generation_++);
  config.clock = [] { return kNowMillis; };
  config.session_check_ms = 0;  // no other process changes accounts here
  backend_ = std::make_unique<app::Backend>(config);
  backend_->set_port(47800);
  auto& auth = backend_->auth();
  // Creates or updates a verified company-admin account, aborting if that fails.
  auto account = [&](const std::string& email) {
    auth::AuthService::AccountChange change;
    change.email = email;
    change.password = "fuzz-password";
    change.email_verified = true;
    change.claims = Json{{"activeRole", "company-admin"}, {"role", "company-admin"}};
    auto a = auth.upsert_account(change);
    if (!a.ok()) std::abort();
    return a.value();
  };
  auto a = account("a@fuzz.test"), b = account("b@fuzz.test");
  uid_a_ = a.uid;
  uid_b_ = b.uid;
  token_a_ = auth.issue_id_token(a, kNowMillis / 1000);
  token_b_ = auth.issue_id_token(b, kNowMillis / 1000);
  // Issued two hours before the fixed now.
  old_token_a_ = auth.issue_id_token(a, kNowMillis / 1000 - 7200);
}

// $TOKEN2 and $UID2 must be replaced before $TOKEN and $UID; otherwise "$TOKEN2" would become the
// first token followed by "2".
std::string BackendFixture::substitute(std::string text) const {
  replace_all(text, "$OLDTOKEN", old_token_a_);
  replace_all(text, "$TOKEN2", token_b_);
  replace_all(text, "$TOKEN", token_a_);
  replace_all(text, "$UID2", uid_b_);
  replace_all(text, "$UID", uid_a_);
  return text;
}

// Counts inputs. The 20,000th, 40,000th and so on reopen a fresh backend.
void BackendFixture::after_input() {
  if (++inputs_ % kInputsPerFolder == 0) open();
}

}  // namespace tessaro::fuzz
