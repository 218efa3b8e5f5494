// The updater's release-feed parser (latest.json) and version comparison.
// Input: the feed text. Only UpdateError may leave the parser; what it answers is usable as is.
#include <cstdint>
#include <exception>
#include <string>

#include "commands/updater/release_feed.h"
#include "commands/updater/semver.h"
#include "commands/updater/update_error.h"
#include "fuzz_check.h"

namespace u = tessaro::updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = tessaro::fuzz::as_text(data, size);
  u::Release release;
  try {
    release = u::parse_release_feed(input, "linux-x86_64", "bundle");
  } catch (const u::UpdateError&) {
    return 0;
  } catch (const std::exception& e) {
    tessaro::fuzz::fail(__FILE__, __LINE__, "an unexpected exception left the feed parser", e.what());
  }
  FUZZ_CHECK(u::parse_semver(release.version).has_value(), input);
  FUZZ_CHECK(!release.url.empty() && !release.signature.empty(), input);
  // Newer-than is a strict order: never both ways, never against itself.
  for (std::string_view running : {"0.1.12", "1.0.0-rc.1", "1.0.0", "18446744073709551615.0.0"}) {
    FUZZ_CHECK(!(u::is_newer_version(release.version, running) && u::is_newer_version(running, release.version)),
               input);
  }
  FUZZ_CHECK(!u::is_newer_version(release.version, release.version), input);
  return 0;
}
