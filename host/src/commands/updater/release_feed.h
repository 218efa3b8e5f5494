#pragma once
// The release feed ("latest.json") as this build reads it.

#include <string>
#include <string_view>

namespace tessaro::updater {

struct Release {
  std::string version;    // semantic version announced by the feed
  std::string notes;      // release notes, plain text
  std::string pub_date;   // RFC 3339, as published
  std::string url;        // package address for this platform
  std::string signature;  // Base64 of the package's minisign signature file
};

// Throws UpdateError when the feed is not valid JSON, its version is not a
// semantic version, or it has no package for this platform. The platform entry
// "{target}-{bundle_type}" wins over "{target}"; without a `platforms` record the
// top-level `url` and `signature` are used.
Release parse_release_feed(std::string_view json, std::string_view target, std::string_view bundle_type);

// True when `candidate` is a newer semantic version than `running`.
bool is_newer_version(std::string_view candidate, std::string_view running);

}  // namespace tessaro::updater
