/*
 * Prices a reservation against a vehicle's rate sheet and the company's rules, and returns a fare
 * object holding the lines and subtotals behind the price. Loosely typed records are read through
 * helpers that never throw and fall back to defaults, and read_trip gathers the ends, stops,
 * route, distance, minutes and local time into a Trip. compute_fare then runs numbered steps in a
 * fixed order on integer cents: ride, stops and waiting, overrides, promo codes, base percentages,
 * add-ons, fixed and platform fees, sales tax, card fee, total percentages with the Black Car
 * Fund, then the tip. A Lines pair keeps taxable and non-taxable cents apart because sales tax
 * applies only to the taxable side.
 */
#include "fares/engine.h"

#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "fares/local_time.h"

namespace tessaro::fares {

namespace {

// --- reading loosely typed records without throwing -------------------------------------------

const Json& at(const Json& value, const char* key) {
  // A shared static null lets a missing key or a non-object still return a reference, so lookups
  // chain freely, as in at(at(r, "commerce"), "distanceUnit").
  static const Json kNull;
  if (!value.is_object()) return kNull;
  auto it = value.find(key);
  return it == value.end() ? kNull : *it;
}

// Numbers and numeric text both count; strtod reads the leading number, so "12.5abc" gives 12.5,
// while NaN, infinity or text with no leading number gives the fallback.
double number(const Json& value, double fallback = 0) {
  if (value.is_number()) {
    double v = value.get<double>();
    return std::isfinite(v) ? v : fallback;
  }
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() && std::isfinite(v)) return v;
  }
  return fallback;
}

std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }
bool truthy(const Json& value) { return value.is_boolean() && value.get<bool>(); }

// An id from a reference stored as text or as an object with `id` (else `uid`).
std::string ref_id(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object()) {
    if (at(value, "id").is_string()) return at(value, "id").get<std::string>();
    if (at(value, "uid").is_string()) return at(value, "uid").get<std::string>();
  }
  return {};
}

// A restriction list: absent or empty allows everything; otherwise the id must be listed.
bool allows(const Json& list, const std::string& id) {
  // An absent or empty list allows every id, including an empty one.
  if (!list.is_array() || list.empty()) return true;
  return std::any_of(list.begin(), list.end(), [&](const Json& entry) { return ref_id(entry) == id; });
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

double money(int64_t cents) { return static_cast<double>(cents) / 100.0; }
// `percent` is a percentage and `base_cents` is in cents, so dividing by 10000 yields dollars for
// to_cents: 10 percent of 1000 cents is to_cents(1.0), which is 100 cents.
int64_t percent_of(double percent, int64_t base_cents) {
  return to_cents(percent * static_cast<double>(base_cents) / 10000.0);
}

// --- the trip as the rules see it -------------------------------------------------------------

struct Trip {
  bool has_pickup = false, has_dropoff = false;
  Point pickup, dropoff;
  std::vector<Point> stops;
  std::vector<Point> route;  // the driving path, else pickup, stops, drop-off
  double distance = 0;       // in the rate sheet's unit
  double minutes = 0;
  int64_t day = 0;  // pickup instant, Unix seconds
  // The pickup instant in the reservation's zone; the date and weekly windows compare against its
  // date, weekday and minute of day.
  LocalTime local;
  std::string vehicle_id, service_id;
};

// An object reads "seconds", else "_seconds"; a magnitude of 1e10 or more is taken as
// milliseconds, so 1.5e12 becomes 1.5e9 seconds, and the result is floored.
int64_t instant_seconds(const Json& value) {
  double v = number(value, 0);
  if (value.is_object()) v = number(at(value, "seconds"), number(at(value, "_seconds"), 0));
  if (std::fabs(v) >= 1e10) v /= 1000;  // milliseconds
  return static_cast<int64_t>(std::floor(v));
}

// Looks under the short key, then the long name, then the short key inside "locations"; the last
// lookup is returned even when it is not an object.
const Json& place_of(const Json& r, const char* key, const char* other) {
  const Json& direct = at(r, key);
  if (direct.is_object()) return direct;
  const Json& named = at(r, other);
  if (named.is_object()) return named;
  const Json& nested = at(at(r, "locations"), key);
  return nested;
}

// Tries "coordinates", then "location", then the place object itself.
bool place_point(const Json& place, Point& out) {
  if (read_point(at(place, "coordinates"), out)) return true;
  if (read_point(at(place, "location"), out)) return true;
  return read_point(place, out);
}

// The first non-empty zone wins, in this order: the company profile, the reservation's embedded
// profile, then "timeZone" and "timezone" on the reservation; UTC otherwise.
std::string zone_of(const Json& reservation, const Json& profile) {
  for (const Json* v : {&at(profile, "timeZone"), &at(at(reservation, "companyProfile"), "timeZone"),
                        &at(reservation, "timeZone"), &at(reservation, "timezone")})
    if (v->is_string() && !v->get<std::string>().empty()) return v->get<std::string>();
  return "UTC";
}

Trip read_trip(const Json& r, const Json& profile, const std::string& sheet_unit) {
  Trip t;
  t.has_pickup = place_point(place_of(r, "pu", "pickup"), t.pickup);
  t.has_dropoff = place_point(place_of(r, "do", "dropoff"), t.dropoff);
  const Json& stops = at(r, "waypoints");
  if (stops.is_array()) {
    for (const Json& s : stops) {
      Point p;
      if (place_point(s, p)) t.stops.push_back(p);
    }
  }
  const Json& path = at(r, "path");
  if (path.is_array()) {
    t.route.reserve(path.size());
    for (const Json& p : path) {
      Point q;
      if (read_point(p, q)) t.route.push_back(q);
    }
  }
  // A stored path needs at least two points to count; otherwise the route is rebuilt from the
  // known ends and stops, which can leave it with one point or none.
  if (t.route.size() < 2) {
    t.route.clear();
    if (t.has_pickup) t.route.push_back(t.pickup);
    t.route.insert(t.route.end(), t.stops.begin(), t.stops.end());
    if (t.has_dropoff) t.route.push_back(t.dropoff);
  }
  // Distance: metres when stored, else `miles` (which holds the profile's unit).
  double metres = number(at(r, "distanceMeters"), -1);
  // The reservation's own commerce unit is preferred over the profile's; 10 stored with "km" is
  // 10000 m, and with any other unit it is 16093.44 m.
  if (metres < 0) {
    std::string profile_unit = text_of(at(at(r, "commerce"), "distanceUnit"));
    if (profile_unit.empty()) profile_unit = text_of(at(at(profile, "commerce"), "distanceUnit"));
    double stored = number(at(r, "miles"), 0);
    metres = profile_unit == "km" ? stored * 1000 : stored * 1609.344;
  }
  // Converted to the sheet's unit and floored at zero, so a negative stored distance prices as
  // zero.
  t.distance = std::max(0.0, sheet_unit == "km" ? metres / 1000 : metres / 1609.344);
  t.minutes = std::max(0.0, number(at(r, "minutesQty"), 0));
  // "day" is used unless it is null or absent, in which case "pickupDate" is read.
  const Json& day = at(r, "day").is_null() ? at(r, "pickupDate") : at(r, "day");
  t.day = instant_seconds(day);
  t.local = local_time(t.day, zone_of(r, profile));
  t.vehicle_id = text_of(at(r, "vehicleTypeId"));
  // The plain text id fields take precedence over the reference fields.
  if (t.vehicle_id.empty()) t.vehicle_id = ref_id(at(r, "vehicleType"));
  t.service_id = text_of(at(r, "serviceTypeId"));
  if (t.service_id.empty()) t.service_id = ref_id(at(r, "serviceType"));
  return t;
}

// --- geofence triggers ------------------------------------------------------------------------

const Fence* fence_of(const Json& rule, const FareRules& rules) {
  auto it = rules.fences.find(ref_id(at(rule, "fence")));
  return it == rules.fences.end() ? nullptr : &it->second;
}

bool at_pickup(const Fence& f, const Trip& t) { return t.has_pickup && contains(f, t.pickup); }
bool at_dropoff(const Fence& f, const Trip& t) { return t.has_dropoff && contains(f, t.dropoff); }

// A rule that is not geofenced always passes; a geofenced one needs its fence and its trigger.
bool fence_passes(const Json& rule, const FareRules& rules, const Trip& t) {
  if (!truthy(at(rule, "geofenced"))) return true;
  const Fence* f = fence_of(rule, rules);
  // A geofenced rule whose fence id is not among the loaded fences never passes.
  if (!f) return false;
  std::string type = text_of(at(rule, "geofenceType"));
  if (type == "pu") return at_pickup(*f, t);
  if (type == "do") return at_dropoff(*f, t);
  if (type == "through") return crosses(*f, t.route);
  return at_pickup(*f, t) || at_dropoff(*f, t);  // "pu-do" (either end) and anything unset
}

bool profile_allowed(const Json& rule, const std::string& profile_id) {
  const Json& list = at(rule, "companyProfiles");
  // A non-empty companyProfiles list takes precedence; otherwise a single companyProfile must
  // match, and having neither admits every profile.
  if (list.is_array() && !list.empty()) return allows(list, profile_id);
  const Json& single = at(rule, "companyProfile");
  std::string id = ref_id(single);
  return id.empty() || id == profile_id;
}

// "YYYY-MM-DD" window on the pickup's local date; epoch seconds (`converted*`) when no date text.
bool in_date_window(const Json& rule, const Trip& t) {
  // Only the first ten characters are kept, so a full datetime compares by its date; fixed-width
  // dates order correctly as text, and both bounds are inclusive.
  std::string start = text_of(at(rule, "startDatetime")).substr(0, 10);
  std::string end = text_of(at(rule, "endDatetime")).substr(0, 10);
  if (!start.empty() && t.local.date < start) return false;
  if (!end.empty() && t.local.date > end) return false;
  // The epoch bounds apply only when the matching date text is empty and the bound is stored as a
  // number.
  if (start.empty() && at(rule, "convertedStartDateTime").is_number() &&
      t.day < instant_seconds(at(rule, "convertedStartDateTime")))
    return false;
  if (end.empty() && at(rule, "convertedEndDateTime").is_number() &&
      t.day > instant_seconds(at(rule, "convertedEndDateTime")))
    return false;
  return true;
}

int minute_of(const Json& hhmm) {
  std::string s = text_of(hhmm);
  if (s.size() < 4) return -1;
  int h = 0, m = 0;
  // Hours up to 24 are accepted, so "24:00" gives 1440; text shorter than four characters or not
  // in h:m form gives -1.
  if (std::sscanf(s.c_str(), "%d:%d", &h, &m) != 2 || h < 0 || h > 24 || m < 0 || m > 59) return -1;
  return h * 60 + m;
}

bool in_weekly_window(const Json& rule, const Trip& t) {
  const Json& days = at(rule, "repeatEvery");
  // Listed weekdays are compared as numbers with the trip's local weekday; an absent or empty list
  // admits every day.
  if (days.is_array() && !days.empty()) {
    bool listed = std::any_of(days.begin(), days.end(),
                              [&](const Json& d) { return static_cast<int>(number(d, -1)) == t.local.weekday; });
    if (!listed) return false;
  }
  int from = minute_of(at(rule, "startTime")), to = minute_of(at(rule, "endTime"));
  // A missing or unreadable bound lets any time pass. The start is inclusive and the end
  // exclusive: for 22:00 (1320) to 06:00 (360), 23:00 (1380) passes and 06:00 does not.
  if (from < 0 || to < 0) return true;
  int now = t.local.minute_of_day;
  return from <= to ? (now >= from && now < to) : (now >= from || now < to);  // a window past midnight wraps
}

// --- the fare being built ---------------------------------------------------------------------

struct Lines {
  int64_t taxable = 0, non_taxable = 0;  // running totals in cents
  int64_t total() const { return taxable + non_taxable; }
};

Json rate_line_hourly(double minutes, int64_t cents, bool base) {
  // The per-minute rate is rounded to four decimals for display only; the line's amount stays the
  // given cents.
  double per_minute = minutes > 0 ? money(cents) / minutes : 0;
  return Json{{"base", base}, {"hourly", true}, {"rate", money(cents)}, {"minutesQty", minutes},
              {"ratePerDistanceUnit", std::round(per_minute * 10000) / 10000}};
}

Json rate_line_distance(double qty, double rate, int64_t cents, bool base) {
  double q = std::round(qty * 100) / 100;
  // The distance and per-mile field names carry the same numbers.
  return Json{{"base", base}, {"hourly", false}, {"rate", money(cents)}, {"distanceQty", q}, {"milesQty", q},
              {"ratePerDistanceUnit", rate}, {"ratePerMile", rate}};
}

// Hourly bands hold the total for a trip of their length; a duration between two bands is prorated by
// minutes between their totals; up to the first band costs the first band; past the last band the
// last band's per-minute step continues.
bool hourly_ride(const Json& sheet, double minutes, Json& spread, int64_t& cents) {
  struct Band {
    double minutes, price;
  };
  std::vector<Band> bands;
  const Json& list = at(sheet, "hourly");
  if (!list.is_array()) return false;
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& b = list[i];
    if (!at(b, "price").is_number() && !at(b, "price").is_string()) continue;
    // A band's length is "minutes", else 60 times "upto" hours, else its position plus one hour;
    // bands with no price, non-positive length or negative price are dropped.
    double m = number(at(b, "minutes"), 60.0 * number(at(b, "upto"), static_cast<double>(i + 1)));
    double p = number(at(b, "price"), -1);
    if (m > 0 && p >= 0) bands.push_back({m, p});
  }
  // Returning false with no usable band or no minutes sends the caller to distance pricing.
  if (bands.empty() || minutes <= 0) return false;
  std::sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.minutes < b.minutes; });
  int64_t first = to_cents(bands[0].price);
  // Any trip up to the first band pays the first band's price. With bands of 60 minutes at 100 and
  // 120 minutes at 160, a 90-minute trip pays 10000 plus (160 - 100) * 30 / 60 = 3000 cents, 13000
  // in all.
  spread.push_back(rate_line_hourly(std::min(minutes, bands[0].minutes), first, true));
  cents = first;
  double prev_m = bands[0].minutes, prev_p = bands[0].price;
  for (size_t i = 1; i < bands.size() && minutes > prev_m; ++i) {
    double span = bands[i].minutes - prev_m;
    if (span <= 0) continue;
    double used = std::min(minutes, bands[i].minutes) - prev_m;
    int64_t c = to_cents((bands[i].price - prev_p) * used / span);
    spread.push_back(rate_line_hourly(used, c, false));
    cents += c;
    prev_m = bands[i].minutes;
    prev_p = bands[i].price;
  }
  // Past the last band the slope of the last two bands continues: with the bands above, 150
  // minutes adds 1 per minute for 30 minutes, 3000 cents, for 19000 in all; a single band
  // continues at its own average price per minute.
  if (minutes > prev_m) {
    double step = bands.size() > 1 ? (bands.back().price - bands[bands.size() - 2].price) /
                                         (bands.back().minutes - bands[bands.size() - 2].minutes)
                                   : bands[0].price / bands[0].minutes;
    int64_t c = to_cents(step * (minutes - prev_m));
    spread.push_back(rate_line_hourly(minutes - prev_m, c, false));
    cents += c;
  }
  return true;
}

// Base covering `includedMiles`, then the bands, each from the previous limit to its `till`; the band
// marked `remaining` (else the last) takes whatever distance is left.
void distance_ride(const Json& sheet, double distance, Json& spread, int64_t& cents) {
  const Json& base = at(sheet, "base");
  double included = std::max(0.0, number(at(base, "includedMiles"), 0));
  int64_t base_cents = to_cents(number(at(base, "price"), 0));
  // The base line records the covered quantity and reports the base price as its rate.
  spread.push_back(rate_line_distance(std::min(distance, included), 0, base_cents, true));
  spread.back()["ratePerDistanceUnit"] = money(base_cents);
  spread.back()["ratePerMile"] = money(base_cents);
  cents = base_cents;
  const Json& bands = at(sheet, "distance");
  // Bands are walked in stored order. With a base of 50 covering 10, then {till 20, rate 3} and
  // {rate 2}, 25 units cost 5000 + 3000 + 1000 = 9000 cents.
  if (!bands.is_array() || distance <= included) return;
  double from = included;
  for (size_t i = 0; i < bands.size() && distance > from; ++i) {
    const Json& band = bands[i];
    double rate = number(at(band, "rate"), 0);
    bool rest = truthy(at(band, "remaining")) || i + 1 == bands.size();
    // A till behind the current point is raised to it, so that band adds nothing and is skipped.
    double till = rest ? distance : std::max(from, number(at(band, "till"), from));
    double qty = std::min(distance, till) - from;
    if (qty <= 0) continue;
    int64_t c = to_cents(qty * rate);
    spread.push_back(rate_line_distance(qty, rate, c, false));
    cents += c;
    from += qty;
    // The rest band ends the walk, so bands after a "remaining" band are never used.
    if (rest) break;
  }
}

Json tax_entry(const Json& rule, int64_t cents) {
  Json e{{"id", at(rule, "id")}, {"name", at(rule, "name")}, {"displayName", at(rule, "displayName")},
         {"type", at(rule, "type")}, {"value", number(at(rule, "value"), 0)},
         {"percentageType", at(rule, "percentageType")}, {"taxable", truthy(at(rule, "taxable"))},
         {"systemDefault", truthy(at(rule, "systemDefault"))}, {"unitValue", money(cents)}};
  // The display name falls back to the name when none is stored.
  if (e["displayName"].is_null()) e["displayName"] = e["name"];
  return e;
}

Json system_tax(const char* id, const char* name, const char* display, const char* type, double value,
                const char* percentage_type = nullptr) {
  Json t{{"id", id}, {"name", name}, {"displayName", display}, {"type", type}, {"value", value},
         {"taxable", false}, {"systemDefault", true}, {"enabled", true}};
  t["percentageType"] = percentage_type ? Json(percentage_type) : Json(nullptr);
  return t;
}

struct AirportFee {
  const char* id;
  const char* name;
  const Fence& (*fence)();
};

Fence bundled(const char* id, std::initializer_list<std::pair<double, double>> points) {
  std::vector<Point> ring;
  for (auto [lat, lng] : points) ring.push_back({lat, lng});
  Fence f;
  f.id = id;
  f.polygons.push_back(make_polygon(std::move(ring)));
  return f;
}

// Each bundled fence is a function-local static, built once on first use and shared by later
// calls.
const Fence& jfk_fence() {
  static const Fence f = bundled("system:jfk", {{40.6663, -73.8224}, {40.6663, -73.7543}, {40.6272, -73.7543},
                                                {40.6272, -73.8224}});
  return f;
}
const Fence& lga_fence() {
  static const Fence f = bundled("system:lga", {{40.7860, -73.8910}, {40.7860, -73.8540}, {40.7650, -73.8540},
                                                {40.7650, -73.8910}});
  return f;
}
const Fence& ewr_fence() {
  static const Fence f = bundled("system:ewr", {{40.7060, -74.1920}, {40.7060, -74.1550}, {40.6690, -74.1550},
                                                {40.6690, -74.1920}});
  return f;
}

const AirportFee kAirportFees[] = {
    {"system:lga-airport-fee", "La Guardia Airport Port Authority Fee", lga_fence},
    {"system:jfk-airport-fee", "JFK Airport Port Authority Fee", jfk_fence},
    {"system:ewr-airport-fee", "Newark Liberty International Airport Port Authority Fee", ewr_fence},
};

constexpr double kSystemSaleTax = 8.875;
constexpr double kBlackCarFund = 2.25;
constexpr double kCongestionSurcharge = 2.75;
constexpr double kReliefZoneSurcharge = 0.75;
constexpr double kAirportFee = 3.5;

// A zone is touched by either end, any stop inside it, or a route crossing it.
bool touches(const Fence& f, const Trip& t) {
  if (at_pickup(f, t) || at_dropoff(f, t)) return true;
  for (const Point& s : t.stops)
    if (contains(f, s)) return true;
  return crosses(f, t.route);
}

// Fills every field the engine reads with a default, so the sheet copied into the fare always has
// the same shape; both spellings of the minimum end up with one value, "miniumRate" read first.
Json normalized_sheet(const Json& rates) {
  Json sheet = rates.is_object() ? rates : Json::object();
  double minimum = number(at(sheet, "miniumRate"), number(at(sheet, "minimumRate"), 0));
  sheet["miniumRate"] = minimum;
  sheet["minimumRate"] = minimum;
  if (!at(sheet, "base").is_object()) sheet["base"] = Json{{"price", 0}, {"includedMiles", 0}};
  for (const char* list : {"distance", "hourly", "flat", "addons"})
    if (!at(sheet, list).is_array()) sheet[list] = Json::array();
  sheet["hourlyEnabled"] = truthy(at(sheet, "hourlyEnabled"));
  sheet["stop"] = number(at(sheet, "stop"), 0);
  sheet["waitingTime"] = number(at(sheet, "waitingTime"), 0);
  Json extras = at(sheet, "extras").is_object() ? at(sheet, "extras") : Json::object();
  for (const char* e : {"childSeat", "accessible", "meetAndGreet", "petFriendly"}) {
    Json entry{{"enabled", false}, {"price", 0}};
    // A stored extras entry overrides the defaults key by key.
    if (at(extras, e).is_object()) entry.update(at(extras, e));
    extras[e] = entry;
  }
  sheet["extras"] = extras;
  return sheet;
}

// Every subtotal key starts at zero, so even a quote request returns the full set.
Json empty_subtotals() {
  Json s = Json::object();
  for (const char* k : {"stops", "waitingTimeMinutesTotal", "waitingTimePriceTotal", "afterRideDetails",
                        "afterOverrides", "afterDiscount", "afterAppliedOnBaseNoTaxable", "afterAppliedOnBaseTaxable",
                        "afterAddonsNoTaxable", "afterAddonsTaxable", "fixedTaxes", "afterFixedTaxesNoTaxable",
                        "afterFixedTaxesTaxable", "saleTax", "afterSaleTaxUnit", "afterSaleTaxNoTaxable",
                        "afterSaleTaxTaxable", "creditCardFee", "creditCardFeeUnitNoTaxable",
                        "creditCardFeeUnitTaxable", "lastNoTaxable", "lastTaxable", "priceTotalNoTaxes",
                        "blackCarFundAmount", "saleTaxBase", "creditCardFeeBase", "blackCarFundBase"})
    s[k] = 0;
  s["appliedOnBase"] = false;
  s["onBaseTaxList"] = Json::array();
  s["onTotalTaxList"] = Json::array();
  return s;
}

}  // namespace

// Non-finite amounts give 0. The nudge tips binary near-halves away from zero, so 2.675 becomes
// 268 cents, and it grows with the amount beyond a million cents so large values still round that
// way.
int64_t to_cents(double amount) {
  if (!std::isfinite(amount)) return 0;
  double scaled = amount * 100;
  double nudge = scaled >= 0 ? 1e-7 : -1e-7;  // 2.675 is 2.67499999... in binary
  return static_cast<int64_t>(std::llround(scaled + nudge * std::max(1.0, std::fabs(scaled) / 1e6)));
}

// An approved, eligible and enabled base claim suffices; otherwise the commercial partner must be
// all of those and also funded.
bool has_dispatch_authority(const Json& profile) {
  const Json& claim = at(profile, "tlcBaseClaim");
  if (text_of(at(claim, "status")) == "approved" && truthy(at(claim, "dispatchEligible")) &&
      truthy(at(claim, "dispatchEnabled")))
    return true;
  const Json& partner = at(profile, "commercialPartner");
  return text_of(at(partner, "status")) == "approved" && truthy(at(partner, "dispatchEligible")) &&
         truthy(at(partner, "dispatchEnabled")) && text_of(at(partner, "paymentStatus")) == "funded";
}

const Fence& congestion_zone_fence() {
  // Manhattan south of 96th Street.
  static const Fence f = bundled("system:nys-congestion-zone",
                                 {{40.7990, -73.9800}, {40.7850, -73.9410}, {40.7770, -73.9420}, {40.7580, -73.9590},
                                  {40.7420, -73.9710}, {40.7100, -73.9760}, {40.7060, -73.9980}, {40.7000, -74.0130},
                                  {40.7040, -74.0200}, {40.7120, -74.0160}, {40.7410, -74.0120}, {40.7640, -74.0020},
                                  {40.7850, -73.9880}});
  return f;
}

const Fence& relief_zone_fence() {
  // Manhattan south of 60th Street.
  static const Fence f = bundled("system:mta-crz",
                                 {{40.7740, -73.9930}, {40.7600, -73.9570}, {40.7420, -73.9710}, {40.7100, -73.9760},
                                  {40.7060, -73.9980}, {40.7000, -74.0130}, {40.7040, -74.0200}, {40.7120, -74.0160},
                                  {40.7410, -74.0120}, {40.7640, -74.0020}});
  return f;
}

Json compute_fare(const Json& r, const Json& vehicle, const FareRules& rules) {
  // Normalized first, so every lookup below finds its list or default.
  const Json sheet = normalized_sheet(at(vehicle, "rates"));
  const std::string unit = text_of(at(sheet, "distanceUnit")) == "km" ? "km" : "mi";
  const std::string profile_id = ref_id(rules.profile);
  Trip trip = read_trip(r, rules.profile, unit);
  // The vehicle's own id replaces whatever id was read from the reservation.
  trip.vehicle_id = ref_id(vehicle);
  const Json& tax_settings = at(rules.service_type, "taxSettings");
  // A tax setting that is absent or not a boolean counts as on; only an explicit false turns it
  // off.
  auto setting = [&](const char* key) { return !at(tax_settings, key).is_boolean() || truthy(at(tax_settings, key)); };

  Json fare{{"price", 0}, {"roundedPrice", 0}, {"rates", sheet}, {"rateSpread", Json::array()},
            {"distanceUnit", unit == "km" ? "Kilometers" : "Miles"}, {"activeFlatRate", nullptr},
            {"miniumRate", 0}, {"minimumRate", 0}, {"stops", Json::array()}, {"validOverrides", Json::array()},
            {"validPromoCodes", Json::array()}, {"taxes", Json::array()}, {"taxesAll", Json::array()},
            {"addons", Json::array()},
            {"extras", {{"accessible", false}, {"childSeat", false}, {"meetAndGreet", false}, {"petFriendly", false}}},
            {"tip", 0}, {"subtotals", empty_subtotals()}, {"requestQuote", false}, {"quoteRequest", false},
            {"enabledOverrides", Json::array()}, {"enabledPromoCodes", Json::array()}, {"enabledTaxes", Json::array()},
            {"vehicleTypeId", trip.vehicle_id}, {"distance", std::round(trip.distance * 100) / 100},
            {"minutes", trip.minutes}};
  fare["currency"] = text_of(at(at(rules.profile, "commerce"), "currency")).empty()
                         ? Json("USD")
                         : at(at(rules.profile, "commerce"), "currency");

  // A quote-request sheet returns the zeroed fare without pricing anything.
  if (truthy(at(sheet, "requestQuoteEnabled")) || truthy(at(sheet, "requestQuoteMode"))) {
    fare["requestQuote"] = true;
    fare["quoteRequest"] = true;
    return fare;  // priced by hand later
  }
  Json& sub = fare["subtotals"];

  // 1. The ride: flat rate, else hourly bands, else base and distance bands; then the minimum.
  int64_t ride = 0;
  bool flat = false;
  // A flat rate needs both ends: the first entry whose pickup and drop-off fences contain them
  // wins, and a flat ride skips the rate spread and the minimum.
  if (trip.has_pickup && trip.has_dropoff) {
    for (const Json& f : at(sheet, "flat")) {
      auto pu = rules.fences.find(ref_id(at(f, "pu")));
      auto dropoff = rules.fences.find(ref_id(at(f, "do")));
      if (pu == rules.fences.end() || dropoff == rules.fences.end()) continue;
      if (!contains(pu->second, trip.pickup) || !contains(dropoff->second, trip.dropoff)) continue;
      ride = to_cents(number(at(f, "price"), 0));
      fare["activeFlatRate"] = Json{{"name", at(f, "name")}, {"code", at(f, "code")}, {"pu", at(f, "pu")},
                                    {"do", at(f, "do")}, {"price", money(ride)}};
      flat = true;
      break;
    }
  }
  if (!flat) {
    Json spread = Json::array();
    // Hourly pricing is tried only when enabled with positive minutes; when it yields nothing the
    // spread is reset before distance pricing.
    bool hourly = truthy(at(sheet, "hourlyEnabled")) && trip.minutes > 0 &&
                  hourly_ride(sheet, trip.minutes, spread, ride);
    if (!hourly) {
      spread = Json::array();
      distance_ride(sheet, trip.distance, spread, ride);
    }
    fare["rateSpread"] = std::move(spread);
    int64_t minimum = to_cents(number(at(sheet, "miniumRate"), 0));
    // The minimum lifts the ride alone, before stops and waiting, and is reported only when it
    // applied.
    if (minimum > 0 && ride < minimum) {
      ride = minimum;
      fare["miniumRate"] = money(minimum);
      fare["minimumRate"] = money(minimum);
    }
  }

  // 2. Stops and waiting time.
  int64_t stop_cents = 0;
  double waiting_minutes = 0;
  if (at(r, "waypoints").is_array()) {
    for (const Json& s : at(r, "waypoints")) {
      // Every object waypoint is charged the sheet's stop price, even with no waiting.
      if (!s.is_object()) continue;
      double wait = std::max(0.0, number(at(s, "waitingTime"), 0));
      waiting_minutes += wait;
      Json entry{{"address", at(s, "formatted_address").is_string() ? at(s, "formatted_address") : at(s, "description")},
                 {"waitingTime", wait}, {"price", number(at(sheet, "stop"), 0)}};
      fare["stops"].push_back(std::move(entry));
      stop_cents += to_cents(number(at(sheet, "stop"), 0));
    }
  }
  // Waiting is priced per hour: 30 minutes at 40 an hour gives 2000 cents.
  int64_t waiting_cents = to_cents(waiting_minutes * number(at(sheet, "waitingTime"), 0) / 60);
  sub["stops"] = money(stop_cents);
  sub["waitingTimeMinutesTotal"] = waiting_minutes;
  sub["waitingTimePriceTotal"] = money(waiting_cents);
  const int64_t after_ride = ride + stop_cents + waiting_cents;
  sub["afterRideDetails"] = money(after_ride);

  // 3. Increases and decreases, each on the ride with its stops; never below zero.
  int64_t running = after_ride;
  for (const Json& o : rules.overrides) {
    if (!truthy(at(o, "enabled"))) continue;
    // Every enabled override is listed, whether or not it applies to this trip.
    fare["enabledOverrides"].push_back(o);
    if (!profile_allowed(o, profile_id) || !allows(at(o, "vehicleTypes"), trip.vehicle_id) ||
        !allows(at(o, "serviceTypes"), trip.service_id) || !in_date_window(o, trip) || !in_weekly_window(o, trip) ||
        !fence_passes(o, rules, trip))
      continue;
    double value = number(at(o, "value"), 0);
    // Percentages take their share of after_ride, not of the running total, so several do not
    // compound; the clamp keeps the total at or above zero, so a 5000-cent decrease with 3000 left
    // applies as 3000.
    int64_t c = text_of(at(o, "type")) == "percentage" ? percent_of(value, after_ride) : to_cents(value);
    c = std::max(c, -running);
    running += c;
    fare["validOverrides"].push_back(Json{{"id", at(o, "id")}, {"name", at(o, "name")}, {"code", at(o, "code")},
                                          {"type", at(o, "type")}, {"value", value}, {"unitValue", money(c)}});
  }
  sub["afterOverrides"] = money(running);

  // 4. Promo codes the reservation names, each once, as discounts of the overridden ride.
  std::vector<std::string> codes;
  if (at(r, "promoCodes").is_array())
    for (const Json& c : at(r, "promoCodes"))
      if (c.is_string()) codes.push_back(upper(text::trim(c.get<std::string>())));
  const int64_t after_overrides = running;
  std::vector<std::string> used;
  for (const Json& b : rules.bonuses) {
    if (!truthy(at(b, "enabled"))) continue;
    fare["enabledPromoCodes"].push_back(b);
    std::string code = upper(text::trim(text_of(at(b, "code"))));
    if (code.empty() || std::find(codes.begin(), codes.end(), code) == codes.end()) continue;
    // Each code is redeemed once even when several bonuses share it.
    if (std::find(used.begin(), used.end(), code) != used.end()) continue;
    if (!allows(at(b, "vehicleTypes"), trip.vehicle_id) || !allows(at(b, "serviceTypes"), trip.service_id) ||
        !in_date_window(b, trip) || !fence_passes(b, rules, trip))
      continue;
    used.push_back(code);
    // The sign is dropped, so a promo always reduces; percentages use the total after overrides,
    // and each discount is capped at what remains.
    double value = std::fabs(number(at(b, "value"), 0));
    int64_t c = text_of(at(b, "type")) == "percentage" ? percent_of(value, after_overrides) : to_cents(value);
    c = std::min(c, running);
    running -= c;
    fare["validPromoCodes"].push_back(Json{{"id", at(b, "id")}, {"name", at(b, "name")}, {"code", code},
                                           {"type", at(b, "type")}, {"value", value}, {"unitValue", money(-c)}});
  }
  const int64_t after_discount = running;
  sub["afterDiscount"] = money(after_discount);
  Lines lines;
  // Everything left after discounts starts on the taxable side.
  lines.taxable = after_discount;

  // The company's taxes that apply to this trip (and the platform's, with dispatch authority).
  std::vector<Json> applicable;
  // With company taxes switched off, none of them apply, while the platform's charges below are
  // unaffected.
  if (setting("taxes")) {
    for (const Json& t : rules.taxes) {
      if (!truthy(at(t, "enabled"))) continue;
      fare["enabledTaxes"].push_back(t);
      if (profile_allowed(t, profile_id) && fence_passes(t, rules, trip)) applicable.push_back(t);
    }
  }
  // Records a charged tax in both fare lists and copies its amount onto the enabled entry with the
  // same id.
  auto record_tax = [&](const Json& rule, int64_t cents) {
    Json entry = tax_entry(rule, cents);
    fare["taxes"].push_back(entry);
    fare["taxesAll"].push_back(entry);
    for (Json& e : fare["enabledTaxes"])
      if (e.value("id", Json()) == rule.value("id", Json())) e["unitValue"] = money(cents);
    return entry;
  };
  // Zeroed before any tax is recorded, so enabled taxes that never apply still show 0.
  for (Json& e : fare["enabledTaxes"]) e["unitValue"] = 0;

  // 5. Percentages of the base (the ride with its stops).
  for (const Json& t : applicable) {
    // Any percentage not marked "total" counts as a base percentage, taken from after_ride, before
    // overrides and discounts.
    if (text_of(at(t, "type")) != "percentage" || text_of(at(t, "percentageType")) == "total") continue;
    int64_t c = percent_of(number(at(t, "value"), 0), after_ride);
    (truthy(at(t, "taxable")) ? lines.taxable : lines.non_taxable) += c;
    Json entry = record_tax(t, c);
    entry["percentageType"] = "base";
    sub["onBaseTaxList"].push_back(entry);
    sub["appliedOnBase"] = true;
  }
  sub["afterAppliedOnBaseNoTaxable"] = money(lines.non_taxable);
  sub["afterAppliedOnBaseTaxable"] = money(lines.taxable);

  // 6. Add-ons and extras (taxable), at the sheet's prices.
  int64_t addons_cents = 0;
  if (at(r, "addOns").is_array()) {
    for (const Json& a : at(r, "addOns")) {
      double qty = number(at(a, "qty"), 0);
      if (qty <= 0) continue;
      std::string id = ref_id(a);
      // Only the first enabled sheet add-on with the same id prices it; an add-on with no match is
      // left out.
      for (const Json& priced : at(sheet, "addons")) {
        if (ref_id(priced) != id || !truthy(at(priced, "enabled"))) continue;
        double price = number(at(priced, "price"), 0);
        int64_t c = to_cents(price * qty);
        addons_cents += c;
        fare["addons"].push_back(Json{{"id", id}, {"name", at(priced, "name").is_string() ? at(priced, "name") : at(a, "name")},
                                      {"qty", qty}, {"price", price}, {"amount", money(c)}});
        break;
      }
    }
  }
  // An extra is charged only when the reservation asks for it and the sheet enables it.
  for (const char* e : {"accessible", "childSeat", "meetAndGreet", "petFriendly"}) {
    const Json& priced = at(at(sheet, "extras"), e);
    if (!truthy(at(r, e)) || !truthy(at(priced, "enabled"))) continue;
    fare["extras"][e] = true;
    addons_cents += to_cents(number(at(priced, "price"), 0));
  }
  lines.taxable += addons_cents;
  sub["afterAddonsNoTaxable"] = money(lines.non_taxable);
  sub["afterAddonsTaxable"] = money(lines.taxable);
  // Excludes base percentages, so the total percentages in step 10 do not compound on them.
  const int64_t before_taxes = after_discount + addons_cents;
  sub["priceTotalNoTaxes"] = money(before_taxes);

  // 7. Fixed taxes and fees (geofenced at either end, or along the route), then the platform's.
  int64_t fixed_cents = 0;
  for (const Json& t : applicable) {
    if (text_of(at(t, "type")) != "fixed") continue;
    int64_t c = to_cents(number(at(t, "value"), 0));
    (truthy(at(t, "taxable")) ? lines.taxable : lines.non_taxable) += c;
    fixed_cents += c;
    record_tax(t, c);
  }
  Json system_total_taxes = Json::array();
  // Platform charges are listed as enabled even when they do not apply, and are always
  // non-taxable.
  if (rules.dispatch_authority) {
    auto charge = [&](const Json& rule, bool applies) {
      fare["enabledTaxes"].push_back(rule);
      fare["enabledTaxes"].back()["unitValue"] = 0;
      if (!applies) return;
      int64_t c = to_cents(number(at(rule, "value"), 0));
      lines.non_taxable += c;
      fixed_cents += c;
      record_tax(rule, c);
    };
    charge(system_tax("system:nys-congestion-surcharge", "New York State Congestion Surcharge",
                      "NYS Congestion Surcharge (south of 96th St)", "fixed", kCongestionSurcharge),
           touches(congestion_zone_fence(), trip));
    charge(system_tax("system:mta-crz-surcharge", "MTA Congestion Relief Zone Surcharge", "MTA CRZ Surcharge", "fixed",
                      kReliefZoneSurcharge),
           touches(relief_zone_fence(), trip));
    // Airport fees look only at the trip's ends, not its stops or route.
    for (const AirportFee& fee : kAirportFees)
      charge(system_tax(fee.id, fee.name, fee.name, "fixed", kAirportFee),
             at_pickup(fee.fence(), trip) || at_dropoff(fee.fence(), trip));
  }
  sub["fixedTaxes"] = money(fixed_cents);
  sub["afterFixedTaxesNoTaxable"] = money(lines.non_taxable);
  sub["afterFixedTaxesTaxable"] = money(lines.taxable);

  // 8. Sales tax on the taxable lines.
  double sale_percent = rules.dispatch_authority ? kSystemSaleTax : number(at(rules.profile, "saleTax"), 0);
  if (!setting("saleTax")) sale_percent = 0;
  const int64_t sale_base = lines.taxable;
  // The base is the taxable side after fixed taxes, and the tax itself then joins the taxable
  // side.
  const int64_t sale_tax = percent_of(sale_percent, sale_base);
  lines.taxable += sale_tax;
  sub["saleTax"] = sale_percent;
  sub["saleTaxBase"] = money(sale_base);
  sub["afterSaleTaxUnit"] = money(sale_tax);
  sub["afterSaleTaxNoTaxable"] = money(lines.non_taxable);
  sub["afterSaleTaxTaxable"] = money(lines.taxable);

  // 9. Card fee on everything so far, split by where its base came from.
  double card_percent = setting("creditCardFee") ? number(at(rules.profile, "creditCardFee"), 0) : 0;
  const int64_t card_base = lines.total();
  const int64_t card_fee = percent_of(card_percent, card_base);
  // The taxable share is the card percentage of the taxable lines, capped at the whole fee; the
  // rest is reported as non-taxable, while the whole fee is added to the non-taxable total.
  const int64_t card_on_taxable = std::min(card_fee, percent_of(card_percent, lines.taxable));
  sub["creditCardFee"] = card_percent;
  sub["creditCardFeeBase"] = money(card_base);
  sub["creditCardFeeUnitTaxable"] = money(card_on_taxable);
  sub["creditCardFeeUnitNoTaxable"] = money(card_fee - card_on_taxable);
  lines.non_taxable += card_fee;

  // 10. Percentages of the total before taxes; the Black Car Fund on the ride after adjustments.
  for (const Json& t : applicable) {
    if (text_of(at(t, "type")) != "percentage" || text_of(at(t, "percentageType")) != "total") continue;
    // Uses before_taxes, so these percentages do not include taxes or the card fee.
    int64_t c = percent_of(number(at(t, "value"), 0), before_taxes);
    (truthy(at(t, "taxable")) ? lines.taxable : lines.non_taxable) += c;
    Json entry = record_tax(t, c);
    sub["onTotalTaxList"].push_back(entry);
  }
  if (rules.dispatch_authority) {
    Json fund = system_tax("system:black-car-fund", "Black Car Fund", "Black Car Fund", "percentage", kBlackCarFund,
                           "total");
    // Charged on the ride after discounts, without add-ons, and kept non-taxable.
    int64_t c = percent_of(kBlackCarFund, after_discount);
    fare["enabledTaxes"].push_back(fund);
    lines.non_taxable += c;
    Json entry = record_tax(fund, c);
    sub["onTotalTaxList"].push_back(entry);
    sub["blackCarFundAmount"] = money(c);
    sub["blackCarFundBase"] = money(after_discount);
  }

  // 11. Tip (an amount, never taxed).
  int64_t tip = to_cents(std::max(0.0, number(at(r, "tip"), number(at(r, "gratuity"), 0))));
  lines.non_taxable += tip;
  fare["tip"] = money(tip);

  sub["lastNoTaxable"] = money(lines.non_taxable);
  sub["lastTaxable"] = money(lines.taxable);
  fare["price"] = money(lines.total());
  // Every line is already whole cents, so the rounded price equals the price.
  fare["roundedPrice"] = money(lines.total());
  return fare;
}

}  // namespace tessaro::fares
