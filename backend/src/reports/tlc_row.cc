/*
 * Derives a reservation's TLC trip record. derive_tlc_row sorts the job logs by time once, then
 * takes the pickup, dropoff, request and on-scene instants from trip events, from logs or from
 * fallbacks. It builds each side's location type, name and coordinates from the same logs. Loose
 * readers (member, text, js_number, truthy) accept any stored shape, so missing or mistyped
 * members become empty texts or NaN instead of errors. Instants stay epoch milliseconds in doubles
 * until the tlc_time helpers format them as New York dates and times.
 */
#include "reports/tlc_row.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "reports/tlc_time.h"

namespace tessaro::reports {

namespace {

// Shared null that member returns for absent values, so callers can hold references to a missing
// member.
const Json kNull;

// Returns kNull for a non-object or a missing key, so chains such as path2 can walk through absent
// levels without checks.
const Json& member(const Json& value, const char* key) {
  if (!value.is_object()) return kNull;
  auto it = value.find(key);
  return it == value.end() ? kNull : *it;
}
const Json& path2(const Json& value, const char* a, const char* b) { return member(member(value, a), b); }
// Discarded values (failed parses) count as absent just like null.
bool present(const Json& v) { return !v.is_null() && !v.is_discarded(); }

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A number as the console writes it: integers plainly, others in their shortest exact form.
std::string number_text(double n) {
  if (std::floor(n) == n && std::fabs(n) < 1e21) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", n);
    return std::string(buf) == "-0" ? "0" : buf;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, res.ptr);
}

// Trimmed text of a string, the text of a finite number, else "".
std::string text(const Json& v) {
  // Booleans, objects, arrays and non-finite numbers all give "", so callers treat them as
  // missing.
  if (v.is_string()) return trim(v.get_ref<const std::string&>());
  if (v.is_number()) {
    double n = v.get<double>();
    return std::isfinite(n) ? number_text(n) : "";
  }
  return "";
}

// The order of the list is the priority order: an empty or whitespace-only first value falls
// through to the next one, and "" comes back only when every value is empty.
std::string first_text(std::initializer_list<const Json*> values) {
  for (const Json* v : values) {
    std::string t = text(*v);
    if (!t.empty()) return t;
  }
  return "";
}

// The numeric reading of a value the way the console's Number() reads it; NaN when missing.
double js_number(const Json& v, bool missing) {
  if (missing) return NAN;
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_null()) return 0;
  if (v.is_string()) {
    std::string t = trim(v.get_ref<const std::string&>());
    if (t.empty()) return 0;
    char* end = nullptr;
    double n = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size()) return NAN;
    // Text containing x or p (hex forms that strtod would accept) is rejected as NaN.
    if (t.find_first_of("xXpP") != std::string::npos) return NAN;
    return n;
  }
  return NAN;
}

// NaN and 0 are false, any non-empty text (even "0") is true, and objects and arrays are true.
bool truthy(const Json& v) {
  if (v.is_null() || v.is_discarded()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) {
    double n = v.get<double>();
    return n != 0 && !std::isnan(n);
  }
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return true;
}

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ------------------------------------------------------------------ job logs

struct TimedLog {
  // Points into the reservation's reportJobLogs array, so the reservation must outlive the list.
  const Json* log;
  // Empty when neither unixTimestamp nor createdAt parses as an instant.
  std::optional<double> at;
};

enum class Trip { OnLocation, OnBoard, DroppedOff };

// Each trip state is recognised by one lowercased identifier text plus readable names; comparisons
// are against lowercased, trimmed values.
const std::vector<std::string>& status_names(Trip t) {
  static const std::vector<std::string> on_location{lower("ppoEFhV1VL98AQhUBInf"), "on location", "on_location"};
  static const std::vector<std::string> on_board{lower("GyMszTAcBIYXgbsv3eLQ"), "passenger on board"};
  static const std::vector<std::string> dropped{lower("EjzXPazPlo7b2WO1LvdH"), "dropped off"};
  return t == Trip::OnLocation ? on_location : t == Trip::OnBoard ? on_board : dropped;
}

// An object status is read through id, then status, then value, using the first present one; only
// text yields a name, and anything else gives "".
std::string status_value(const Json& v) {
  const Json* raw = &v;
  if (v.is_object()) {
    raw = &member(v, "id");
    if (!present(*raw)) raw = &member(v, "status");
    if (!present(*raw)) raw = &member(v, "value");
  }
  return raw->is_string() ? lower(trim(raw->get_ref<const std::string&>())) : "";
}

// A log matches when any of tripStatus, type or status names the state, so logs written with
// different field names are all recognised.
bool log_is(const Json& log, Trip t) {
  const auto& names = status_names(t);
  for (const char* key : {"tripStatus", "type", "status"}) {
    std::string value = status_value(member(log, key));
    if (!value.empty() && std::find(names.begin(), names.end(), value) != names.end()) return true;
  }
  return false;
}

// Non-object entries are dropped. Logs without a readable time are kept, because location_of and
// actual_location_name still inspect the entries they find.
std::vector<TimedLog> timed_logs(const Json& reservation) {
  std::vector<TimedLog> out;
  const Json& logs = member(reservation, "reportJobLogs");
  if (!logs.is_array()) return out;
  for (const Json& log : logs) {
    if (!log.is_object()) continue;
    auto at = parse_instant(member(log, "unixTimestamp"));
    if (!at) at = parse_instant(member(log, "createdAt"));
    out.push_back({&log, at});
  }
  // Untimed logs sort after all timed ones. stable_sort keeps equal times and the untimed entries
  // in their stored order.
  std::stable_sort(out.begin(), out.end(), [](const TimedLog& a, const TimedLog& b) {
    if (!a.at) return false;
    if (!b.at) return true;
    return *a.at < *b.at;
  });
  return out;
}

// The list is time-sorted and untimed entries are skipped, so this is the earliest timed log of
// that state, or null.
const TimedLog* event_log(const std::vector<TimedLog>& logs, Trip t) {
  for (const auto& entry : logs)
    if (entry.at && log_is(*entry.log, t)) return &entry;
  return nullptr;
}

// ------------------------------------------------------------------ instants

std::optional<double> duration_seconds(const Json& v) {
  // A number or text up to 1000 means minutes and anything larger means seconds: 45 gives 2700 and
  // 1800 stays 1800.
  if (!present(v)) return std::nullopt;
  auto by_number = [](double n) -> std::optional<double> {
    if (!std::isfinite(n)) return std::nullopt;
    return n > 1000 ? n : n * 60;
  };
  if (v.is_number()) return by_number(v.get<double>());
  if (!v.is_string()) return std::nullopt;
  const std::string& raw = v.get_ref<const std::string&>();
  if (raw.empty()) return std::nullopt;
  std::string t = trim(raw);
  // An explicit seconds suffix ("90s", "1.5s") is taken as seconds without the minutes rule, so
  // "90s" gives 90 rather than 5400.
  if (t.size() >= 2 && (t.back() == 's' || t.back() == 'S') &&
      std::all_of(t.begin(), t.end() - 1, [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
    double n = js_number(Json(t.substr(0, t.size() - 1)), false);
    if (!std::isfinite(n)) return std::nullopt;
    return n;
  }
  if (t.empty()) return std::nullopt;
  // Non-numeric text gives NaN, which by_number turns into nothing.
  return by_number(js_number(Json(t), false));
}

std::string date_of(std::optional<double> ms) {
  // Fractional milliseconds are floored before formatting; an empty instant gives an empty column.
  return ms ? new_york_date(static_cast<int64_t>(std::floor(*ms))) : "";
}
std::string time_of(std::optional<double> ms) {
  return ms ? new_york_time(static_cast<int64_t>(std::floor(*ms))) : "";
}

// ------------------------------------------------------------------ bases

std::string profile_base_number(const Json& profile) {
  // The profile's dispatch snapshot wins over its licences list; a non-object profile gives "".
  if (!profile.is_object()) return "";
  std::string snapshot = text(path2(profile, "dispatchingBaseSnapshot", "baseLicenseNumber"));
  return !snapshot.empty() ? snapshot : profile_licence_number(profile);
}

// ------------------------------------------------------------------ congestion

bool is_congestion_tax(const Json& tax) {
  // Only the text form of id is compared, lowercased and trimmed; the name falls back through
  // name, label and displayName.
  const Json& id_v = member(tax, "id");
  std::string id = id_v.is_string() ? lower(trim(id_v.get_ref<const std::string&>())) : "";
  std::string name = first_text({&member(tax, "name"), &member(tax, "label"), &member(tax, "displayName")});
  // A trailing "(system default)" (any case, any spacing before it) is not part of the name.
  std::string lname = lower(name);
  std::string rtrimmed = lname;
  while (!rtrimmed.empty() && std::isspace(static_cast<unsigned char>(rtrimmed.back()))) rtrimmed.pop_back();
  const std::string suffix = "(system default)";
  // Example: "MTA Congestion Relief Zone Surcharge  (System Default) " is trimmed down to "mta
  // congestion relief zone surcharge", which matches.
  if (rtrimmed.size() >= suffix.size() && rtrimmed.compare(rtrimmed.size() - suffix.size(), suffix.size(), suffix) == 0) {
    lname = rtrimmed.substr(0, rtrimmed.size() - suffix.size());
    while (!lname.empty() && std::isspace(static_cast<unsigned char>(lname.back()))) lname.pop_back();
  }
  bool known = id == "system:nys-congestion-surcharge" || id == "system:mta-crz-surcharge" ||
               lname == "new york state congestion surcharge" || lname == "mta congestion relief zone surcharge";
  if (!known) return false;
  const Json& unit_v = member(tax, "unitValue");
  bool unit_missing = !tax.contains("unitValue");
  // The amount comes from unitValue unless that is absent, null, empty text or non-finite. In
  // those cases value is used, so unitValue "" with value 2.5 counts, while unitValue 0 gives 0
  // and does not count.
  double unit = js_number(unit_v, unit_missing);
  bool unit_usable = !unit_missing && !unit_v.is_null() && !(unit_v.is_string() && unit_v.get_ref<const std::string&>().empty()) &&
                     std::isfinite(unit);
  double amount = unit_usable ? unit : js_number(member(tax, "value"), !tax.contains("value"));
  return std::isfinite(amount) && amount > 0;
}

std::string congestion_flag(const Json& reservation) {
  // rateData is read only when ratesPack is null or absent; "Y" needs at least one recognised tax
  // with a positive amount.
  const Json* pack = &member(reservation, "ratesPack");
  if (!present(*pack)) pack = &member(reservation, "rateData");
  const Json& taxes = member(*pack, "taxes");
  if (taxes.is_array())
    for (const Json& tax : taxes)
      if (tax.is_object() && is_congestion_tax(tax)) return "Y";
  return "N";
}

// ------------------------------------------------------------------ locations

enum class Side { Pickup, Dropoff };

// Candidates are tried in order and, within each log, nine name fields in order; the first
// non-empty text wins.
std::string actual_location_name(const std::vector<const Json*>& candidates) {
  for (const Json* log : candidates) {
    const Json& actual = member(*log, "actualLocation");
    const Json& inner = member(actual, "location");
    std::string name = first_text({&member(*log, "actualLocationName"), &member(actual, "name"),
                                   &member(actual, "formatted_address"), &member(actual, "description"),
                                   &member(actual, "address"), &member(inner, "name"),
                                   &member(inner, "formatted_address"), &member(inner, "description"),
                                   &member(*log, "locationName")});
    if (!name.empty()) return name;
  }
  return "";
}

struct Coordinates {
  double lat, lng;
};

// Reads a nested coordinates object when there is one, otherwise the location's own members.
// with_underscored also accepts _lat and _long.
std::optional<Coordinates> coordinates_of(const Json& location, bool with_underscored) {
  const Json& coords = member(location, "coordinates");
  const Json& source = coords.is_object() ? coords : location;
  auto pick = [&](std::initializer_list<const char*> keys, bool& missing) -> const Json& {
    for (const char* key : keys) {
      const Json& v = member(source, key);
      // A key that is absent, null or empty text is skipped. A present non-numeric value is still
      // chosen and then gives NaN, so it rejects the pair instead of falling through to the next
      // key.
      if (!source.is_object() || !source.contains(key)) continue;
      if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) continue;
      missing = false;
      return v;
    }
    missing = true;
    return kNull;
  };
  bool lat_missing = true, lng_missing = true;
  const Json& lat_v = with_underscored ? pick({"lat", "latitude", "_lat"}, lat_missing) : pick({"lat", "latitude"}, lat_missing);
  const Json& lng_v = with_underscored ? pick({"lng", "longitude", "_long"}, lng_missing) : pick({"lng", "longitude"}, lng_missing);
  // Both parts must be finite, so a location with only one coordinate has none.
  double lat = js_number(lat_v, lat_missing), lng = js_number(lng_v, lng_missing);
  if (!std::isfinite(lat) || !std::isfinite(lng)) return std::nullopt;
  return Coordinates{lat, lng};
}

// Location order: the trip events' actual location, then the matching log's actualLocation, then a
// bare name or log text, then the planned pu or do object, else an empty object. Names recorded in
// logs fill whatever name fields the chosen source lacks.
Json location_of(const Json& reservation, const std::vector<TimedLog>& logs, Side side) {
  const Json& events = member(reservation, "tlcTripEvents");
  const Json& actual = member(events, side == Side::Pickup ? "actualPickupLocation" : "actualDropoffLocation");
  const TimedLog* log = event_log(logs, side == Side::Pickup ? Trip::OnBoard : Trip::DroppedOff);
  std::vector<const Json*> candidates;
  if (log) candidates.push_back(log->log);
  // Pickup names may also come from on-location logs, in time order, after the on-board log.
  if (side == Side::Pickup)
    for (const auto& entry : logs)
      if (entry.at && log_is(*entry.log, Trip::OnLocation)) candidates.push_back(entry.log);
  std::string name = actual_location_name(candidates);
  auto or_name = [&](const Json& v) {
    std::string t = text(v);
    return t.empty() ? name : t;
  };
  // The event location is returned untouched when no log name exists. Otherwise it is rebuilt with
  // normalised lat/lng, so named_location can read underscored coordinates through coordinates_of
  // without them.
  if (actual.is_object()) {
    if (name.empty()) return actual;
    Json merged = Json::object();
    auto c = coordinates_of(actual, true);
    merged["coordinates"] = c ? Json{{"lat", c->lat}, {"lng", c->lng}} : Json(nullptr);
    merged["actualLocationName"] = or_name(member(actual, "actualLocationName"));
    merged["name"] = or_name(member(actual, "name"));
    merged["formatted_address"] = or_name(member(actual, "formatted_address"));
    if (actual.contains("description")) merged["description"] = actual["description"];
    if (actual.contains("address")) merged["address"] = actual["address"];
    return merged;
  }
  // Only the dropoff or on-board log is consulted here; on-location logs never supply a location
  // object.
  const Json& logged = log ? member(*log->log, "actualLocation") : kNull;
  if (logged.is_object()) {
    Json merged = logged;
    merged["name"] = or_name(member(logged, "name"));
    merged["actualLocationName"] = name;
    merged["formatted_address"] = or_name(member(logged, "formatted_address"));
    return merged;
  }
  // A present non-object log location (such as plain text) becomes formatted_address when no log
  // name exists.
  if (present(logged) || !name.empty()) {
    return Json{{"formatted_address", name.empty() ? text(logged) : name}, {"name", name}, {"actualLocationName", name}};
  }
  // The planned pickup is read from pu and the planned dropoff from do.
  const Json& planned = member(reservation, side == Side::Pickup ? "pu" : "do");
  return planned.is_object() ? planned : Json::object();
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// Texts made only of letters, digits, underscore and hyphen count as identifiers once they reach
// 24 characters, or 16 when they start with "ChIJ"; these are not shown as names.
bool looks_like_identifier(const std::string& v) {
  bool all_word = !v.empty() && std::all_of(v.begin(), v.end(), word_char);
  if (!all_word) return false;
  if (v.size() >= 16 && v.compare(0, 4, "ChIJ") == 0) return true;
  return v.size() >= 24;
}

struct NamedLocation {
  std::string name;
  // Set when the name is a flight code rather than a place text; location_columns then classes the
  // location as an airport.
  bool via_flight = false;
  std::optional<Coordinates> coordinates;
};

// Name candidates are tried in order, skipping identifier-like texts. The reservation's plain
// pickup or dropoff text comes near the end, before reference.
NamedLocation named_location(const Json& reservation, const Json& location, Side side) {
  const Json& inner = member(location, "location");
  std::initializer_list<const Json*> candidates = {
      &member(location, "actualLocationName"), &member(location, "formatted_address"), &member(location, "description"),
      &member(location, "name"), &member(location, "address"), &member(location, "locationText"),
      &member(inner, "formatted_address"), &member(inner, "description"),
      &member(reservation, side == Side::Pickup ? "pickup" : "dropoff"), &member(location, "reference")};
  NamedLocation out;
  out.coordinates = coordinates_of(location, false);
  for (const Json* c : candidates) {
    std::string t = text(*c);
    if (!t.empty() && !looks_like_identifier(t)) {
      out.name = t;
      return out;
    }
  }
  // With no usable text, a "from airport" pickup or "to airport" dropoff is named by its flight
  // IATA, else ICAO, code.
  std::string job = lower(text(path2(reservation, "jobType", "name")));
  if (job == (side == Side::Pickup ? "from airport" : "to airport")) {
    std::string flight = first_text({&member(reservation, "flightIata"), &member(reservation, "flightIcao")});
    if (!flight.empty()) {
      out.name = flight;
      out.via_flight = true;
    }
  }
  return out;
}

// Five decimals, with negative zero printed as "0.00000".
std::string fixed5(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.5f", v);
  std::string s = buf;
  return s == "-0.00000" && v == 0 ? "0.00000" : s;
}

struct LocationColumns {
  std::string type, name, lng, lat;
};

// Type stays "" when there is neither a name nor coordinates. Airports are named by code, so
// "LaGuardia Airport" becomes "LGA", "jfk" becomes "JFK" and "Terminal 4" becomes "TERMINAL 4".
LocationColumns location_columns(const Json& reservation, const std::vector<TimedLog>& logs, Side side) {
  Json location = location_of(reservation, logs, side);
  NamedLocation place = named_location(reservation, location, side);
  std::string up = upper(place.name);
  std::string low = lower(place.name);
  LocationColumns out;
  out.name = place.name;
  static const std::vector<std::string> codes{"JFK", "LGA", "EWR"};
  static const std::vector<std::string> words{"AIRPORT", "TERMINAL", "JOHN F KENNEDY", "LAGUARDIA", "NEWARK"};
  if (!place.name.empty() || place.coordinates) {
    bool is_code = std::find(codes.begin(), codes.end(), up) != codes.end();
    bool has_word = std::any_of(words.begin(), words.end(), [&](const std::string& w) { return up.find(w) != std::string::npos; });
    // via_flight alone makes an airport, so a flight code name such as "ba117" becomes "BA117"
    // with type Airport.
    if (place.via_flight || (!up.empty() && (is_code || has_word))) {
      out.type = "Airport";
      out.name = is_code                                           ? up
                 : up.find("JOHN F KENNEDY") != std::string::npos ? "JFK"
                 : up.find("LAGUARDIA") != std::string::npos      ? "LGA"
                 : up.find("NEWARK") != std::string::npos         ? "EWR"
                                                                  : up;
    } else if (low.find(" and ") != std::string::npos || low.find(" @ ") != std::string::npos ||
               low.find(" / ") != std::string::npos || low.find(" corner of ") != std::string::npos ||
               low.find("intersection") != std::string::npos) {
      out.type = "Intersection of";
    } else {
      out.type = "Exact Address";
    }
  }
  if (place.coordinates) {
    out.lng = fixed5(place.coordinates->lng);
    out.lat = fixed5(place.coordinates->lat);
  }
  return out;
}

}  // namespace

// derive_tlc_row fills exactly these 26 names, so the list fixes the filing order of a row's
// members.
const std::vector<std::string>& tlc_labels() {
  static const std::vector<std::string> labels{
      "dispatching_base_number", "pickup_date", "pickup_time", "TLC_drivers_license_number", "license_plate",
      "affiliated_base_number", "pickup_location_type", "pickup_location_name", "pickup_longitude",
      "pickup_latitude", "dropoff_date", "dropoff_time", "dropoff_location_type", "dropoff_location_name",
      "dropoff_longitude", "dropoff_latitude", "congestion_zone_flag", "shared_request_flag", "shared_match_flag",
      "access_a_ride_flag", "WAV_request_flag", "request_date", "request_time", "originating_base_number",
      "on_scene_date", "on_scene_time"};
  return labels;
}

// A seconds member wins over _seconds; the other members of the object are not read.
std::optional<double> parse_instant(const Json& v) {
  std::optional<double> ms;
  if (v.is_object()) {
    const Json& s = member(v, "seconds");
    const Json& us = member(v, "_seconds");
    if (s.is_number()) ms = s.get<double>() * 1000;
    else if (us.is_number()) ms = us.get<double>() * 1000;
  } else if (v.is_number()) {
    double n = v.get<double>();
    // A number of 9,999,999,999 or less is seconds: 1700000000 gives 1,700,000,000,000 ms, while
    // 1700000000000 is already milliseconds.
    ms = n > 9999999999.0 ? n : n * 1000;
  } else if (v.is_string()) {
    std::string t = trim(v.get_ref<const std::string&>());
    // Digit-only text goes through the same seconds-or-milliseconds rule as a number; a sign or
    // decimal point sends it to the ISO parser instead.
    if (all_digits(t)) return parse_instant(Json(std::strtod(t.c_str(), nullptr)));
    if (!t.empty()) {
      auto iso = parse_iso_millis(t);
      if (iso) ms = static_cast<double>(*iso);
    }
  }
  if (ms && !std::isfinite(*ms)) return std::nullopt;
  // Beyond the years the zone library handles sensibly there is no trip record to write.
  if (ms && std::fabs(*ms) > 8.64e15) return std::nullopt;
  return ms;
}

// The first object licence whose name contains "tlc" in any case gives the number, even an empty
// one. Otherwise the first object licence does. Example: "Base" B1 then "TLC Base" B2 gives "B2".
std::string profile_licence_number(const Json& profile) {
  const Json& licences = member(profile, "licenses");
  if (!licences.is_array()) return "";
  const Json* first = nullptr;
  for (const Json& l : licences) {
    if (!l.is_object()) continue;
    if (!first) first = &l;
    const Json& name = member(l, "name");
    if (name.is_string() && lower(name.get<std::string>()).find("tlc") != std::string::npos) return text(member(l, "number"));
  }
  return first ? text(member(*first, "number")) : "";
}

std::string dispatching_base_number(const Json& reservation) {
  std::string snapshot = text(path2(reservation, "dispatchingBaseSnapshot", "baseLicenseNumber"));
  // The reservation's own snapshot wins; otherwise its companyProfile licences decide.
  return !snapshot.empty() ? snapshot : profile_licence_number(member(reservation, "companyProfile"));
}

// Each instant has a fallback chain, and the location columns share the sorted logs with the
// instant lookups.
Json derive_tlc_row(const Json& r) {
  auto logs = timed_logs(r);
  const Json& events = member(r, "tlcTripEvents");
  std::optional<double> pickup = parse_instant(member(events, "actualPickupAtUnix"));
  if (!pickup)
    if (const TimedLog* l = event_log(logs, Trip::OnBoard)) pickup = l->at;
  if (!pickup) {
    const Json& day = member(r, "day");
    // The day member is read as epoch seconds and used only when positive and below 8.64e12.
    if (day.is_number() && day.get<double>() > 0 && day.get<double>() < 8.64e12) pickup = day.get<double>() * 1000;
  }
  std::optional<double> dropoff = parse_instant(member(events, "actualDropoffAtUnix"));
  if (!dropoff)
    if (const TimedLog* l = event_log(logs, Trip::DroppedOff)) dropoff = l->at;
  // A dropoff is inferred only when a pickup exists. An unreadable duration counts as 0, so
  // dropoff then equals pickup; with a duration of 45, a pickup at 1,700,000,000,000 ms gives a
  // dropoff at 1,700,002,700,000.
  if (!dropoff && pickup) {
    auto duration = duration_seconds(member(r, "duration"));
    double d = duration.value_or(0);
    if (std::fabs(d) < 8.64e12) dropoff = *pickup + d * 1000;
  }
  std::optional<double> request;
  // The first of these keys that parses gives the request instant.
  for (const char* key : {"createdAt", "created_at", "creationTimestamp", "createdOn"}) {
    request = parse_instant(member(r, key));
    if (request) break;
  }
  std::optional<double> on_scene;
  // Earliest timed on-location log, the same choice event_log makes.
  for (const auto& entry : logs)
    if (entry.at && log_is(*entry.log, Trip::OnLocation)) {
      on_scene = entry.at;
      break;
    }
  auto pu = location_columns(r, logs, Side::Pickup);
  auto dropoff_cols = location_columns(r, logs, Side::Dropoff);
  const Json& offer = member(r, "reportAssignedOffer");
  // Affiliated base order: the assigned offer's company profile, then the assigned driver's
  // profile, then the dispatching base.
  std::string affiliated = profile_base_number(member(offer, "companyProfile"));
  if (affiliated.empty()) affiliated = profile_base_number(path2(r, "assignedDriver", "companyProfile"));
  if (affiliated.empty()) affiliated = dispatching_base_number(r);
  const Json& vehicle = member(offer, "requestedVehicle");
  const Json& main = member(vehicle, "mainInfo");
  return Json{
      {"dispatching_base_number", dispatching_base_number(r)},
      {"pickup_date", date_of(pickup)},
      {"pickup_time", time_of(pickup)},
      {"TLC_drivers_license_number",
       first_text({&path2(r, "tlcAssignmentSnapshot", "driverTlcLicenseNumber"),
                   &path2(offer, "tlcAssignmentSnapshot", "driverTlcLicenseNumber"),
                   &path2(member(offer, "tlc"), "check", "license_number"), &path2(offer, "tlc", "number")})},
      {"license_plate", first_text({&path2(r, "tlcAssignmentSnapshot", "vehiclePlate"),
                                    &path2(offer, "tlcAssignmentSnapshot", "vehiclePlate"), &member(main, "plate"),
                                    &member(main, "licensePlate"), &member(vehicle, "plate"),
                                    &member(vehicle, "licensePlate")})},
      {"affiliated_base_number", affiliated},
      {"pickup_location_type", pu.type},
      {"pickup_location_name", pu.name},
      {"pickup_longitude", pu.lng},
      {"pickup_latitude", pu.lat},
      {"dropoff_date", date_of(dropoff)},
      {"dropoff_time", time_of(dropoff)},
      {"dropoff_location_type", dropoff_cols.type},
      {"dropoff_location_name", dropoff_cols.name},
      {"dropoff_longitude", dropoff_cols.lng},
      {"dropoff_latitude", dropoff_cols.lat},
      {"congestion_zone_flag", congestion_flag(r)},
      {"shared_request_flag", "N"},
      {"shared_match_flag", "N"},
      {"access_a_ride_flag", ""},
      {"WAV_request_flag", truthy(member(r, "accessible")) ? "Y" : ""},
      {"request_date", date_of(request)},
      {"request_time", time_of(request)},
      {"originating_base_number", ""},
      {"on_scene_date", date_of(on_scene)},
      {"on_scene_time", time_of(on_scene)},
  };
}

}  // namespace tessaro::reports
