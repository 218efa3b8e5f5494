#pragma once
// libsodium behind a few named operations.
#include <string>
#include <string_view>

namespace tessaro::crypto {

// Must run once before any other call (idempotent, thread-safe).
void init();

std::string random_bytes(size_t n);
// 20 characters of [A-Za-z0-9], like the console's generated document ids.
std::string random_id(size_t length = 20);
// Unguessable token text (base64url of `bytes` random bytes).
std::string random_token(size_t bytes = 32);
// BLAKE2b-256 of the input, hex; used to store high-entropy tokens.
std::string token_hash(std::string_view token);

std::string hash_password(std::string_view password);
bool verify_password(std::string_view hash, std::string_view password);
// Spends about the time of a verification, so unknown accounts answer as slowly as known ones.
void burn_password_verification(std::string_view password);

bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace tessaro::crypto
