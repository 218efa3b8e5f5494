#pragma once
// Small text helpers: trimming, case, percent-encoding, base64url.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::text {

std::string trim(std::string_view s);
std::string lower(std::string_view s);
bool starts_with(std::string_view s, std::string_view prefix);
std::vector<std::string> split(std::string_view s, char sep);
// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or code points past U+10FFFF.
bool valid_utf8(std::string_view s);

// Decodes %XX escapes; returns nullopt for a malformed escape or a decoded NUL.
std::optional<std::string> percent_decode(std::string_view s, bool plus_as_space = false);
// Encodes everything but unreserved characters (RFC 3986), so "/" becomes %2F.
std::string percent_encode(std::string_view s);
// Parses "a=1&b=2" (application/x-www-form-urlencoded). Malformed pairs are skipped.
std::map<std::string, std::string> parse_form(std::string_view s);

std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view s);
std::string hex(std::string_view bytes);

// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string html_escape(std::string_view s);

// 2026-01-02T03:04:05.678Z
std::string iso8601_utc(long long epoch_millis);

}  // namespace tessaro::text
