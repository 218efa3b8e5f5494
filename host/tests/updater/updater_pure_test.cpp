// Version order, trusted-comment versions and feed reading.
#include <gtest/gtest.h>

#include "commands/updater/minisign.h"
#include "commands/updater/release_feed.h"
#include "commands/updater/semver.h"
#include "commands/updater/update_error.h"

namespace tessaro::updater {
namespace {

TEST(SemVer, OrdersReleasesAndPreReleasesByPrecedence) {
  // Each version is older than the next one.
  const char* ascending[] = {"0.1.9",       "0.1.12-alpha", "0.1.12-alpha.1", "0.1.12-alpha.beta",
                             "0.1.12-beta", "0.1.12-beta.2", "0.1.12-beta.11", "0.1.12-rc.1",
                             "0.1.12",      "0.1.13",        "0.2.0",          "1.0.0"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_TRUE(is_newer_version(ascending[i + 1], ascending[i])) << ascending[i + 1] << " > " << ascending[i];
    EXPECT_FALSE(is_newer_version(ascending[i], ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
  }
  EXPECT_FALSE(is_newer_version("0.1.12", "0.1.12"));
  EXPECT_FALSE(is_newer_version("0.1.12+build.7", "0.1.12"));  // build metadata does not count
}

TEST(SemVer, RejectsMalformedVersions) {
  // Covers missing or extra parts, leading zeros, an empty or numeric-with-leading-zero
  // pre-release, a "v" prefix, empty identifiers and a non-numeric part.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "v1.2.3", "1.2.3-a..b", "1.x.3"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
  // An unparseable candidate is never newer.
  EXPECT_FALSE(is_newer_version("not-a-version", "0.1.12"));
}

TEST(TrustedComment, NamesExactlyOneVersion) {
  EXPECT_EQ(trusted_comment_version("timestamp:1700000000\tfile:tessaro.tar.gz\tversion:0.2.0"), "0.2.0");
  EXPECT_EQ(trusted_comment_version("version:1.0.0-rc.1"), "1.0.0-rc.1");
  // Without a version key the result is empty, and the space-separated form has none.
  EXPECT_EQ(trusted_comment_version("timestamp:1700000000 file:tessaro.tar.gz"), "");
  // The key must be exactly "version", not a key that merely ends with it.
  EXPECT_EQ(trusted_comment_version("release-version:0.2.0"), "");
  // Two versions give an empty result rather than either one.
  EXPECT_EQ(trusted_comment_version("version:0.2.0 version:0.3.0"), "");
}

constexpr const char* kTarget = "linux-x86_64";
constexpr const char* kType = "bundle";

// The typed key "target-type" wins over the plain "target" key, and other platforms are ignored.
// Without platforms, the top-level url and signature are used, and missing notes read as "".
TEST(ReleaseFeed, PrefersTheBundleKeyThenThePlainKey) {
  auto both = parse_release_feed(R"({"version":"0.2.0","notes":"Fixes","pub_date":"2025-01-02T03:04:05Z",
    "platforms":{"linux-x86_64":{"url":"https://x/plain","signature":"p"},
                 "linux-x86_64-bundle":{"url":"https://x/typed","signature":"t"},
                 "darwin-aarch64":{"url":"https://x/mac","signature":"m"}}})",
                                 kTarget, kType);
  EXPECT_EQ(both.url, "https://x/typed");
  EXPECT_EQ(both.signature, "t");
  EXPECT_EQ(both.notes, "Fixes");
  EXPECT_EQ(both.pub_date, "2025-01-02T03:04:05Z");

  auto plain = parse_release_feed(
      R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://x/plain","signature":"p"}}})", kTarget, kType);
  EXPECT_EQ(plain.url, "https://x/plain");

  auto top = parse_release_feed(R"({"version":"0.2.0","url":"https://x/top","signature":"s"})", kTarget, kType);
  EXPECT_EQ(top.url, "https://x/top");
  EXPECT_EQ(top.notes, "");
}

TEST(ReleaseFeed, RefusesFeedsItCannotUse) {
  // In order: not JSON, not an object, no version, a version that is not semver, no matching
  // platform, a platform without a signature, and notes that are not a string.
  const char* bad[] = {
      "not json",
      R"([])",
      R"({"url":"https://x","signature":"s"})",
      R"({"version":"latest","url":"https://x","signature":"s"})",
      R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"https://x","signature":"s"}}})",
      R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://x"}}})",
      R"({"version":"0.2.0","notes":7,"url":"https://x","signature":"s"})",
  };
  for (const char* feed : bad) EXPECT_THROW(parse_release_feed(feed, kTarget, kType), UpdateError) << feed;
}

}  // namespace
}  // namespace tessaro::updater
