#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-pre.release][+build]) and their precedence.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

// nullopt when the text is not a valid semantic version.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence order: build metadata ignored, a pre-release sorts before its release,
// numeric identifiers compare as numbers and before alphanumeric ones.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace tessaro::updater
