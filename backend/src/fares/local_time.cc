/*
 * Turns a Unix instant into the local date, weekday and minute of day in a named zone. When the
 * zone cannot be found, it uses UTC and leaves zone_known false.
 */
#include "fares/local_time.h"

#include <date/tz.h>

#include <cstdio>
#include <exception>

namespace tessaro::fares {

namespace {

const date::time_zone* find_zone(const std::string& zone) {
  if (zone.empty()) return nullptr;
  try {
    return date::locate_zone(zone);
  } catch (const std::exception&) {
    return nullptr;  // unknown names (and a missing zone database) fall back to UTC
  }
}

}  // namespace

bool known_zone(const std::string& zone) { return find_zone(zone) != nullptr; }

LocalTime local_time(int64_t unix_seconds, const std::string& zone) {
  using std::chrono::seconds;
  date::sys_seconds instant{seconds{unix_seconds}};
  LocalTime out;
  // Holds the same count as the instant, so an unknown zone reads the instant as UTC wall time.
  date::local_seconds local{seconds{unix_seconds}};
  if (const date::time_zone* tz = find_zone(zone)) {
    local = tz->to_local(instant);
    out.zone_known = true;
  }
  // Floor rather than truncation, so instants before 1970 fall on the correct day.
  auto day = date::floor<date::days>(local);
  date::year_month_day ymd{day};
  date::weekday wd{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  out.date = text;
  out.weekday = static_cast<int>(wd.c_encoding());
  // Example in UTC: 90061 seconds gives 1970-01-02, weekday 5 (Friday) and minute 61.
  out.minute_of_day = static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(local - day).count());
  return out;
}

}  // namespace tessaro::fares
