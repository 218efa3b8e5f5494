/*
 * Creates and checks compact JWTs signed with libsodium's Ed25519 functions. load_or_create must
 * run first: it reads or generates the 64-byte secret key and always derives the public key from
 * it, so the pair matches. sign stamps issuer, audience, issue and expiry times onto the caller's
 * claims and appends a detached signature. verify checks the signature over the token's first two
 * parts as received, then the claim types and expiry, before answering the payload.
 */
#include "auth/tokens.h"

#include <sodium.h>

#include <stdexcept>

#include "common/text.h"
#include "platform/crypto.h"
#include "platform/files.h"

namespace tessaro::auth {

namespace {
Error unauthenticated(const char* message) { return {"unauthenticated", message}; }

// Token parts come from anyone: compare types before values.
bool text_claim_is(const Json& object, const char* name, const char* expected) {
  // Requires a string member, so a missing member or a value like ["EdDSA"] fails instead of
  // comparing or throwing.
  auto it = object.find(name);
  return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == expected;
}
}  // namespace

TokenSigner TokenSigner::load_or_create(const std::filesystem::path& key_file) {
  crypto::init();
  TokenSigner signer;
  if (auto existing = platform::read_file(key_file)) {
    // A key file of any length other than crypto_sign_SECRETKEYBYTES stops startup rather than
    // signing with a wrong key.
    if (existing->size() != crypto_sign_SECRETKEYBYTES)
      throw std::runtime_error("signing key " + key_file.string() + " is damaged");
    signer.secret_key_ = *existing;
  } else {
    // The generated public key is not kept; it is derived again from the secret key below for both
    // paths.
    std::string pk(crypto_sign_PUBLICKEYBYTES, '\0'), sk(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pk.data()), reinterpret_cast<unsigned char*>(sk.data()));
    if (!platform::write_file_atomic(key_file, sk, /*private_file=*/true))
      throw std::runtime_error("cannot write signing key " + key_file.string());
    signer.secret_key_ = sk;
  }
  // libsodium's Ed25519 secret key embeds the public key, so it is recovered from the loaded or
  // generated secret.
  signer.public_key_.assign(crypto_sign_PUBLICKEYBYTES, '\0');
  crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(signer.public_key_.data()),
                               reinterpret_cast<const unsigned char*>(signer.secret_key_.data()));
  return signer;
}

std::string TokenSigner::sign(Json claims, int64_t now_seconds) const {
  // These four names are always overwritten, whatever the caller's claims held.
  claims["iss"] = kIssuer;
  claims["aud"] = kAudience;
  claims["iat"] = now_seconds;
  // With now_seconds 1,700,000,000 the token expires at 1,700,003,600.
  claims["exp"] = now_seconds + kIdTokenLifetimeSeconds;
  static const std::string header = text::base64url_encode(R"({"alg":"EdDSA","typ":"JWT"})");
  std::string signing_input = header + "." + text::base64url_encode(claims.dump());
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(signing_input.data()),
                       signing_input.size(), reinterpret_cast<const unsigned char*>(secret_key_.data()));
  return signing_input + "." + text::base64url_encode(std::string_view(reinterpret_cast<char*>(sig), sizeof sig));
}

Result<Json> TokenSigner::verify(const std::string& token, int64_t now_seconds) const {
  auto parts = text::split(token, '.');
  if (parts.size() != 3) return unauthenticated("The ID token is malformed.");
  auto header = text::base64url_decode(parts[0]);
  auto payload = text::base64url_decode(parts[1]);
  auto sig = text::base64url_decode(parts[2]);
  // A signature of any length other than crypto_sign_BYTES is refused before libsodium sees it.
  if (!header || !payload || !sig || sig->size() != crypto_sign_BYTES)
    return unauthenticated("The ID token is malformed.");
  Json h = parse_json(*header);
  // Only the algorithm is checked in the header; other header members are ignored.
  if (!h.is_object() || !text_claim_is(h, "alg", "EdDSA")) return unauthenticated("The ID token is malformed.");
  // The signature covers the encoded parts as received, not a re-encoding of the decoded JSON.
  std::string signing_input = parts[0] + "." + parts[1];
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                  reinterpret_cast<const unsigned char*>(signing_input.data()), signing_input.size(),
                                  reinterpret_cast<const unsigned char*>(public_key_.data())) != 0)
    return unauthenticated("The ID token signature is invalid.");
  Json claims = parse_json(*payload);
  // The payload is parsed only after the signature passes. iat and gen may be absent, but when
  // present they must be integers, which authenticate relies on when it reads them with defaults.
  if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number_integer() ||
      !text_claim_is(claims, "iss", kIssuer) || !text_claim_is(claims, "aud", kAudience) || !claims.contains("sub") ||
      !claims["sub"].is_string() || (claims.contains("iat") && !claims["iat"].is_number_integer()) ||
      (claims.contains("gen") && !claims["gen"].is_number_integer()))
    return unauthenticated("The ID token is malformed.");
  // Expiry equal to now counts as expired: exp 1000 at now_seconds 1000 is refused.
  if (claims["exp"].get<int64_t>() <= now_seconds) return unauthenticated("The ID token has expired.");
  return claims;
}

}  // namespace tessaro::auth
