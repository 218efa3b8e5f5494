/*
 * Reads the update feed JSON into a Release: the top-level version, notes and pub_date, then url
 * and signature taken from a matching platforms entry or, without one, from the top level. Lookups
 * go through optional_text and required_text, which treat a missing key and null alike and reject
 * non-string values. is_newer_version compares two version strings with the semver module.
 */
#include "release_feed.h"

#include <nlohmann/json.hpp>

#include "semver.h"
#include "update_error.h"

namespace tessaro::updater {
namespace {

using nlohmann::json;

// A missing or null key gives an empty string; any other non-string type throws.
std::string optional_text(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) throw UpdateError(std::string("The update feed's \"") + key + "\" is not text.");
  return it->get<std::string>();
}

std::string required_text(const json& object, const char* key) {
  std::string value = optional_text(object, key);
  // An empty string counts as missing, so "" is rejected like an absent key.
  if (value.empty()) throw UpdateError(std::string("The update feed has no \"") + key + "\".");
  return value;
}

}  // namespace

Release parse_release_feed(std::string_view text, std::string_view target, std::string_view bundle_type) {
  // Without exceptions, bad input parses to a discarded value, which is not an object and so is
  // rejected below.
  json feed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!feed.is_object()) throw UpdateError("The update feed is not valid JSON.");

  Release release;
  release.version = required_text(feed, "version");
  if (!parse_semver(release.version)) throw UpdateError("The update feed's version is not a semantic version.");
  release.notes = optional_text(feed, "notes");
  release.pub_date = optional_text(feed, "pub_date");

  const json* entry = &feed;
  if (auto platforms = feed.find("platforms"); platforms != feed.end() && !platforms->is_null()) {
    if (!platforms->is_object()) throw UpdateError("The update feed's \"platforms\" is not a record.");
    const std::string plain(target);
    // For example, target 'x86_64-linux' and bundle type 'appimage' try 'x86_64-linux-appimage'
    // first, then 'x86_64-linux'.
    const std::string typed = plain + "-" + std::string(bundle_type);
    if (auto it = platforms->find(typed); it != platforms->end()) entry = &*it;
    else if (auto it2 = platforms->find(plain); it2 != platforms->end()) entry = &*it2;
    else throw UpdateError("The update feed has no package for " + typed + " or " + plain + ".");
    if (!entry->is_object()) throw UpdateError("The update feed's platform entry is not a record.");
  }
  release.url = required_text(*entry, "url");
  release.signature = required_text(*entry, "signature");
  return release;
}

bool is_newer_version(std::string_view candidate, std::string_view running) {
  auto a = parse_semver(candidate);
  auto b = parse_semver(running);
  // False if either string fails to parse, so an unreadable running version never yields an
  // update.
  return a && b && compare(*a, *b) > 0;
}

}  // namespace tessaro::updater
