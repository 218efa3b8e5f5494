/*
 * Wraps libsodium for the backend's randomness, token hashing, password hashing and comparisons.
 * init runs sodium_init once under call_once and throws if the library cannot start, so it must
 * precede the other calls. Ids draw from a 62-character alphabet, tokens are base64url of random
 * bytes, and stored tokens are looked up by a hex digest rather than kept as they are.
 */
#include "platform/crypto.h"

#include <sodium.h>

#include <mutex>
#include <stdexcept>

#include "common/text.h"

namespace tessaro::crypto {

// Interactive limits: a second or less per hash even under sanitizers.
static constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
static constexpr size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  });
}

std::string random_bytes(size_t n) {
  std::string out(n, '\0');
  randombytes_buf(out.data(), n);
  return out;
}

std::string random_id(size_t length) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  // sizeof counts the terminating NUL, so the bound is 62 and each character is uniform over
  // letters and digits.
  for (size_t i = 0; i < length; ++i) out.push_back(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
  return out;
}

std::string random_token(size_t bytes) { return text::base64url_encode(random_bytes(bytes)); }

std::string token_hash(std::string_view token) {
  unsigned char out[32];
  // Unkeyed 32-byte digest, 64 hex characters; the same token always yields the same text, so it
  // can serve as a lookup key.
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
  return text::hex(std::string_view(reinterpret_cast<const char*>(out), sizeof out));
}

std::string hash_password(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), kOps, kMem) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool verify_password(std::string_view hash, std::string_view password) {
  std::string h(hash);  // needs a terminated string
  return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

void burn_password_verification(std::string_view password) {
  // The dummy hash is computed on the first call only; later calls pay just for the verification.
  static const std::string dummy = hash_password("not-a-real-account-password");
  (void)verify_password(dummy, password);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Differing lengths return at once, so timing can reveal only the length; equal lengths go
  // through sodium_memcmp.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tessaro::crypto
