/*
 * Parses minisign public keys and signature files, each given as Base64 of the whole text file,
 * and checks a package digest against them with libsodium. Both parsers decode the outer Base64,
 * split the text into lines, then decode the inner Base64 lines into fixed-size binary fields, and
 * throw UpdateError on any shape mismatch. verify_release_signature requires the prehashed
 * algorithm tag and a matching key id. It then checks the Ed25519 signature over the BLAKE2b-512
 * digest that the caller streamed through Blake2b512, checks the global signature over the
 * signature plus the trusted comment, and finally compares the comment's version token with the
 * expected version.
 */
#include "minisign.h"

#include <cstring>
#include <vector>

#include "update_error.h"

namespace tessaro::updater {
namespace {

// Length of the key identifier that follows the two-byte algorithm tag in both decoded key and
// signature lines.
constexpr size_t kKeyIdBytes = 8;

// Fields copied out of the decoded key line; its 'Ed' tag is checked while parsing and not stored.
struct PublicKey {
  std::array<std::uint8_t, kKeyIdBytes> key_id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

// The second line of a .minisig decodes into algorithm, key_id and signature, the third gives
// trusted_comment, and the fourth decodes into global_signature.
struct SignatureFile {
  std::array<std::uint8_t, 2> algorithm{};
  std::array<std::uint8_t, kKeyIdBytes> key_id{};
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

// Called before any libsodium use; sodium_init returns a negative value only on failure and may be
// called again.
void ensure_sodium() {
  if (sodium_init() < 0) throw UpdateError("The signature library could not be initialised.");
}

std::vector<std::uint8_t> base64_decode(std::string_view text, const char* what) {
  // Base64 yields at most 3 bytes per 4 characters, and the extra 3 bytes cover lengths that are
  // not a multiple of 4; for example, 10 characters allocate 9 bytes. The listed whitespace, CR
  // included, is skipped while decoding.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n\t", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    throw UpdateError(std::string("The ") + what + " is not valid Base64.");
  out.resize(length);
  return out;
}

// Splits on LF and strips one trailing CR, so CRLF text gives the same lines. A final newline adds
// no empty line, but blank lines in the middle are kept as empty strings.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Copies exactly N bytes starting at offset; callers check the source length first, so the read
// stays in bounds.
template <size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const std::vector<std::uint8_t>& source, size_t offset) {
  std::memcpy(target.data(), source.data() + offset, N);
}

PublicKey parse_public_key(std::string_view pubkey_b64) {
  // An empty key string means no key was configured, so this is reported before any decoding.
  if (pubkey_b64.empty()) throw UpdateError("No update signing key is configured.");
  auto text = base64_decode(pubkey_b64, "update signing key");
  auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  // The decoded .pub text needs an untrusted comment line followed by the Base64 key line; any
  // later lines are ignored.
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:"))
    throw UpdateError("The update signing key is not a minisign public key.");
  auto raw = base64_decode(lines[1], "update signing key");
  // The key line must decode to the tag 'Ed', the key id and the Ed25519 public key: 2 + 8 + 32 =
  // 42 bytes.
  if (raw.size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || raw[0] != 'E' || raw[1] != 'd')
    throw UpdateError("The update signing key is not a minisign public key.");
  PublicKey key;
  copy_into(key.key_id, raw, 2);
  copy_into(key.key, raw, 2 + kKeyIdBytes);
  return key;
}

// Expects the four-line layout: untrusted comment, signature line, trusted comment, global
// signature line.
SignatureFile parse_signature(std::string_view signature_b64) {
  auto text = base64_decode(signature_b64, "update signature");
  auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
    throw UpdateError("The update signature is not a minisign signature.");
  auto raw = base64_decode(lines[1], "update signature");
  auto global = base64_decode(lines[3], "update signature");
  // The signature line must decode to 2 + 8 + 64 = 74 bytes and the global line to 64. The
  // algorithm tag is not judged here; verify_release_signature does that.
  if (raw.size() != 2 + kKeyIdBytes + crypto_sign_BYTES || global.size() != crypto_sign_BYTES)
    throw UpdateError("The update signature is not a minisign signature.");
  SignatureFile sig;
  copy_into(sig.algorithm, raw, 0);
  copy_into(sig.key_id, raw, 2);
  copy_into(sig.signature, raw, 2 + kKeyIdBytes);
  // Keeps the comment bytes after the prefix exactly as written, because the global signature is
  // checked over them.
  sig.trusted_comment = lines[2].substr(kTrusted.size());
  copy_into(sig.global_signature, global, 0);
  return sig;
}

}  // namespace

// Unkeyed BLAKE2b with libsodium's longest output, 64 bytes, which matches Blake2b512Digest.
Blake2b512::Blake2b512() {
  ensure_sodium();
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void Blake2b512::update(std::span<const std::uint8_t> bytes) {
  crypto_generichash_update(&state_, bytes.data(), bytes.size());
}

Blake2b512Digest Blake2b512::finish() {
  Blake2b512Digest digest{};
  crypto_generichash_final(&state_, digest.data(), digest.size());
  return digest;
}

// Counts the whitespace-separated tokens that start with 'version:'. Only a single such token
// yields its value. For example, 'timestamp:1 version:1.2.0' gives '1.2.0', while 'version:1
// version:2', no token at all, or a bare 'version:' gives an empty string.
std::string trusted_comment_version(std::string_view comment) {
  constexpr std::string_view kToken = "version:";
  std::string found;
  int count = 0;
  size_t pos = 0;
  while (pos < comment.size()) {
    size_t start = comment.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    size_t end = comment.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = comment.size();
    auto token = comment.substr(start, end - start);
    if (token.starts_with(kToken)) {
      found = token.substr(kToken.size());
      ++count;
    }
    pos = end;
  }
  return count == 1 ? found : std::string();
}

void verify_release_signature(std::string_view pubkey_b64, std::string_view signature_b64,
                              const Blake2b512Digest& digest, std::string_view version) {
  ensure_sodium();
  const PublicKey key = parse_public_key(pubkey_b64);
  const SignatureFile sig = parse_signature(signature_b64);

  // 'Ed' marks a signature over the raw file and is refused here; only 'ED', a signature over the
  // BLAKE2b-512 digest, gets past the next check.
  if (sig.algorithm[0] == 'E' && sig.algorithm[1] == 'd')
    throw UpdateError("The update is signed without prehashing, which is no longer accepted.");
  if (sig.algorithm[0] != 'E' || sig.algorithm[1] != 'D')
    throw UpdateError("The update signature uses an unknown algorithm.");
  if (sig.key_id != key.key_id) throw UpdateError("The update was signed with another key.");

  // For a prehashed signature the 64-byte digest itself is the signed message.
  if (crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
    throw UpdateError("The update package does not match its signature.");

  // The trusted comment is authentic only when the global signature covers it
  // together with the file signature.
  std::vector<std::uint8_t> signed_comment(sig.signature.begin(), sig.signature.end());
  // The global signature covers the 64 signature bytes followed by the trusted comment bytes, in
  // that order.
  signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    throw UpdateError("The trusted comment of the update signature is not authentic.");

  // The version is read only after the comment has been authenticated, so an unsigned comment
  // cannot supply it.
  const std::string signed_version = trusted_comment_version(sig.trusted_comment);
  if (signed_version.empty()) throw UpdateError("The update signature does not name a version.");
  // This is an exact string match, so '1.2.0+b1' and '1.2.0' differ here even though compare
  // treats them as equal.
  if (signed_version != version)
    throw UpdateError("The update signature is for version " + signed_version + ", not " + std::string(version) + ".");
}

}  // namespace tessaro::updater
