// The updater's minisign key and signature parsers and the check built on them.
// Input: a mode byte, then text.
//   K <public key file>   checked against a genuine signature (the harness Base64-encodes the file)
//   S <signature file>    checked against the genuine key
//   B <key Base64>\n<signature Base64>   both as the feed and the build would hand them over
//   anything else: the text is a trusted comment for trusted_comment_version
// Only UpdateError may leave the check, and the genuine pair must keep passing.
#include <sodium.h>

#include <cstdint>
#include <exception>
#include <string>

#include "commands/updater/minisign.h"
#include "commands/updater/update_error.h"
#include "fuzz_check.h"

namespace u = tessaro::updater;

namespace {

// Made with the minisign CLI: `minisign -G -W`, then `minisign -S -t "... version:1.2.3"` of kPayload.
constexpr std::string_view kPayload = "tessaro fuzz payload\n";
constexpr std::string_view kPublicKey =
    "untrusted comment: minisign public key 3A7FAFBF889F9285\n"
    "RWSFkp+Iv69/OmajFA6E7qqQlZmorM1hsrAvpKsJsCTu4u4P1bJwjRL8\n";
constexpr std::string_view kSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUSFkp+Iv69/OtBpers7JKtvvXZIrIPbvkEHrNyil0dyvxQLb+ODnZc3+d3l/LgBFzx0NTgubFr/RQfrS2OiJQhUiGE2Pqkqgwg=\n"
    "trusted comment: timestamp:1 file:payload version:1.2.3\n"
    "y6dzR14OUm4zCLTm5D7QoiY7KLdACzAZ5BqTAaDOI3qMVHKFd8rKBe2jII1R11Pf2000v8JaKu4eG9Wi3GwVCg==\n";

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

const u::Blake2b512Digest& payload_digest() {
  static const u::Blake2b512Digest digest = [] {
    u::Blake2b512 hasher;
    hasher.update({reinterpret_cast<const std::uint8_t*>(kPayload.data()), kPayload.size()});
    return hasher.finish();
  }();
  return digest;
}

// True when the check accepted; any exception but UpdateError breaks the property.
bool verify(std::string_view key_b64, std::string_view sig_b64, std::string_view what) {
  try {
    u::verify_release_signature(key_b64, sig_b64, payload_digest(), "1.2.3");
    return true;
  } catch (const u::UpdateError&) {
    return false;
  } catch (const std::exception& e) {
    tessaro::fuzz::fail(__FILE__, __LINE__, "an unexpected exception left the signature check",
                        std::string(what) + " -> " + e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool genuine_passes = verify(base64(kPublicKey), base64(kSignature), "genuine");
  FUZZ_CHECK(genuine_passes, "the genuine key and signature must pass");
  std::string_view input = tessaro::fuzz::as_text(data, size);
  if (input.empty()) return 0;
  std::string_view text = input.substr(1);
  switch (input[0]) {
    case 'K': {
      (void)verify(base64(text), base64(kSignature), input);
      break;
    }
    case 'S': {
      (void)verify(base64(kPublicKey), base64(text), input);
      break;
    }
    case 'B': {
      size_t nl = text.find('\n');
      if (nl == std::string_view::npos) return 0;
      (void)verify(text.substr(0, nl), text.substr(nl + 1), input);
      break;
    }
    default: {
      std::string version = u::trusted_comment_version(text);
      FUZZ_CHECK(version.find_first_of(" \t") == std::string::npos, input);
      if (!version.empty()) FUZZ_CHECK(text.find("version:" + version) != std::string_view::npos, input);
      break;
    }
  }
  return 0;
}
