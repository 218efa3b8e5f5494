#pragma once
// Wall-clock reading of an instant in a company profile's IANA zone (the system's time-zone data).
#include <cstdint>
#include <string>

namespace tessaro::fares {

struct LocalTime {
  std::string date;     // "YYYY-MM-DD"
  int weekday = 0;      // 0 Sunday ... 6 Saturday
  int minute_of_day = 0;
  bool zone_known = false;  // false: the zone name was unknown and UTC was used
};

LocalTime local_time(int64_t unix_seconds, const std::string& zone);
// True when the name is a zone of the system's time-zone data.
bool known_zone(const std::string& zone);

}  // namespace tessaro::fares
