#pragma once
// Verification of minisign signatures with libsodium. Only prehashed signatures
// ("ED": Ed25519 over the BLAKE2b-512 digest of the file) are accepted; their
// trusted comment must be authentic and name the release version as a
// whitespace-separated "version:X" token.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

namespace tessaro::updater {

using Blake2b512Digest = std::array<std::uint8_t, 64>;

// Streams a file's bytes into its BLAKE2b-512 digest.
class Blake2b512 {
 public:
  Blake2b512();
  void update(std::span<const std::uint8_t> bytes);
  Blake2b512Digest finish();

 private:
  crypto_generichash_state state_;
};

// Throws UpdateError unless `signature_b64` (Base64 of a .minisig file) is a
// prehashed signature by the key in `pubkey_b64` (Base64 of a .pub file) of the
// data whose digest is `digest`, with a trusted comment naming `version`.
void verify_release_signature(std::string_view pubkey_b64, std::string_view signature_b64,
                              const Blake2b512Digest& digest, std::string_view version);

// The version named by a trusted comment ("... version:X ..."), empty when there is
// none or more than one.
std::string trusted_comment_version(std::string_view comment);

}  // namespace tessaro::updater
