/*
 * Turns epoch instants into wall-clock dates and times, either in New York or in a named IANA
 * zone, and parses ISO 8601 text into epoch milliseconds. wall_of does all conversions: it floors
 * the instant to whole seconds and shifts it by the zone's offset, or leaves it as UTC when no
 * zone was found. Zone names that fail to resolve become null, so every formatter falls back to
 * UTC instead of throwing.
 */
#include "reports/tlc_time.h"

#include <date/tz.h>

#include <cctype>
#include <cstdio>
#include <exception>

namespace tessaro::reports {

namespace {

// locate_zone throws for unknown names; that and an empty name both map to null, meaning UTC.
const date::time_zone* zone_or_null(const std::string& name) {
  if (name.empty()) return nullptr;
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

struct Wall {
  int year = 1970;
  unsigned month = 1, day = 1;
  int64_t second_of_day = 0;
};

Wall wall_of(int64_t epoch_ms, const date::time_zone* tz) {
  using namespace std::chrono;
  date::sys_time<milliseconds> instant{milliseconds{epoch_ms}};
  auto seconds_instant = date::floor<seconds>(instant);
  date::local_seconds local{seconds_instant.time_since_epoch()};
  // Without a zone the UTC seconds are reused as local time. Flooring to days below keeps the
  // second of day in 0..86399, including for instants before 1970.
  if (tz) local = tz->to_local(seconds_instant);
  auto day = date::floor<date::days>(local);
  date::year_month_day ymd{day};
  Wall w;
  w.year = static_cast<int>(ymd.year());
  w.month = static_cast<unsigned>(ymd.month());
  w.day = static_cast<unsigned>(ymd.day());
  w.second_of_day = duration_cast<seconds>(local - day).count();
  return w;
}

const date::time_zone* new_york() {
  // The lookup runs once per process; if it fails, New York columns are printed in UTC.
  static const date::time_zone* tz = zone_or_null("America/New_York");
  return tz;
}

}  // namespace

std::string new_york_date(int64_t epoch_ms) {
  Wall w = wall_of(epoch_ms, new_york());
  char out[16];
  std::snprintf(out, sizeof out, "%02u-%02u-%04d", w.month, w.day, w.year);
  return out;
}

std::string new_york_time(int64_t epoch_ms) {
  Wall w = wall_of(epoch_ms, new_york());
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d", static_cast<int>(w.second_of_day / 3600),
                static_cast<int>(w.second_of_day / 60 % 60), static_cast<int>(w.second_of_day % 60));
  return out;
}

std::string zone_compact_date(int64_t epoch_seconds, const std::string& zone) {
  Wall w = wall_of(epoch_seconds * 1000, zone_or_null(zone));
  char out[16];
  std::snprintf(out, sizeof out, "%04d%02u%02u", w.year, w.month, w.day);
  return out;
}

std::string zone_date(int64_t epoch_seconds, const std::string& zone) {
  Wall w = wall_of(epoch_seconds * 1000, zone_or_null(zone));
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", w.year, w.month, w.day);
  return out;
}

int64_t zone_midnight(int year, unsigned month, unsigned day, const std::string& zone) {
  // The day is added to the first of the month, so day 0 is the previous month's last day and day
  // 32 of January is 1 February.
  date::local_days local = date::local_days{date::year{year} / date::month{month} / 1} + date::days{static_cast<int>(day) - 1};
  if (const date::time_zone* tz = zone_or_null(zone))
    return tz->to_sys(local, date::choose::earliest).time_since_epoch().count();
  return local.time_since_epoch().count() * 86400;
}

std::optional<int64_t> parse_iso_millis(std::string_view s) {
  size_t i = 0;
  auto digits = [&](size_t n, int& out) {
    if (i + n > s.size()) return false;
    out = 0;
    for (size_t k = 0; k < n; ++k) {
      char c = s[i + k];
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      out = out * 10 + (c - '0');
    }
    i += n;
    return true;
  };
  auto expect = [&](char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  if (!digits(4, y) || !expect('-') || !digits(2, mo) || !expect('-') || !digits(2, d)) return std::nullopt;
  int64_t offset_minutes = 0;
  if (i < s.size()) {
    if (s[i] != 'T' && s[i] != 't' && s[i] != ' ') return std::nullopt;
    ++i;
    if (!digits(2, h) || !expect(':') || !digits(2, mi)) return std::nullopt;
    if (expect(':')) {
      if (!digits(2, sec)) return std::nullopt;
      // Only the first three fraction digits count, truncated rather than rounded: ".1239" gives
      // 123 ms and ".5" gives 500.
      if (expect('.') || expect(',')) {
        size_t start = i;
        int scale = 100;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
          if (scale > 0) ms += (s[i] - '0') * scale;
          scale /= 10;
          ++i;
        }
        if (i == start) return std::nullopt;
      }
    }
    if (i < s.size()) {
      if (s[i] == 'Z' || s[i] == 'z') {
        ++i;
      } else if (s[i] == '+' || s[i] == '-') {
        int sign = s[i] == '-' ? -1 : 1;
        ++i;
        int oh = 0, om = 0;
        if (!digits(2, oh)) return std::nullopt;
        // The colon inside an offset is optional, so "+0530" and "+05:30" both give 330 minutes.
        expect(':');
        if (!digits(2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        offset_minutes = sign * (oh * 60 + om);
      }
    }
    // Any text after the time or offset rejects the whole value.
    if (i != s.size()) return std::nullopt;
  }
  if (mo < 1 || mo > 12 || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)}, date::day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  int64_t days = date::sys_days{ymd}.time_since_epoch().count();
  // The offset is subtracted to reach UTC: 10:00+01:00 becomes 09:00Z.
  int64_t seconds = days * 86400 + h * 3600 + mi * 60 + sec - offset_minutes * 60;
  return seconds * 1000 + ms;
}

}  // namespace tessaro::reports
