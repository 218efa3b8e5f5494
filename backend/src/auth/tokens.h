#pragma once
// ID tokens: JWTs signed with Ed25519 (alg EdDSA) by a per-install key kept in the data folder.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace tessaro::auth {

constexpr int64_t kIdTokenLifetimeSeconds = 3600;
constexpr const char* kIssuer = "tessaro-local-backend";
constexpr const char* kAudience = "tessaro-company";

class TokenSigner {
 public:
  // Loads the key file, creating it (mode 0600) on first use. Throws when it cannot.
  static TokenSigner load_or_create(const std::filesystem::path& key_file);

  // Adds iss, aud, iat and exp (iat + one hour) to `claims` and signs.
  std::string sign(Json claims, int64_t now_seconds) const;
  // Checks form, algorithm, signature, issuer, audience and expiry; answers the payload.
  Result<Json> verify(const std::string& token, int64_t now_seconds) const;

 private:
  std::string secret_key_;  // 64 bytes (seed + public key)
  std::string public_key_;  // 32 bytes
};

}  // namespace tessaro::auth
