#pragma once
// Calendar arithmetic of trip records: New York wall times for the TLC columns, and a company zone's
// days for file names and periods. Kept apart so that only this file sees the zone library.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::reports {

// "MM-DD-YYYY" and "HH:mm:ss" of an instant (epoch milliseconds) in America/New_York.
std::string new_york_date(int64_t epoch_ms);
std::string new_york_time(int64_t epoch_ms);

// "YYYYMMDD" and "YYYY-MM-DD" of an instant (epoch seconds) in an IANA zone (unknown: UTC).
std::string zone_compact_date(int64_t epoch_seconds, const std::string& zone);
std::string zone_date(int64_t epoch_seconds, const std::string& zone);

// Unix seconds of local midnight starting a calendar day in an IANA zone (unknown: UTC); the day
// may overflow its month ("2026-13-01" is not accepted, but day 0 is the month's eve).
int64_t zone_midnight(int year, unsigned month, unsigned day, const std::string& zone);

// An ISO 8601 date or date-time ("2024-03-05", "2024-03-05T18:55:00Z", "...+01:00", fractions
// allowed); without an offset it is read as UTC. Epoch milliseconds, or nothing for other text.
std::optional<int64_t> parse_iso_millis(std::string_view text);

}  // namespace tessaro::reports
