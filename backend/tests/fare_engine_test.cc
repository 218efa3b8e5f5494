// The fare engine over one table of trips (every line of a fare adds up to its price, and the stored
// bases reproduce the charged amounts), a few exact figures, and the vehicle-rates endpoint's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "documents/value.h"
#include "fares/engine.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

using fares::to_cents;

// Places: inside Manhattan (both congestion zones), Brooklyn (outside every fence), JFK.
const Json kMidtown{{"formatted_address", "350 5th Ave"}, {"coordinates", {{"lat", 40.7484}, {"lng", -73.9857}}}};
const Json kUpperWest{{"formatted_address", "W 86th St"}, {"coordinates", {{"lat", 40.7880}, {"lng", -73.9760}}}};
const Json kBrooklyn{{"formatted_address", "620 Atlantic Ave"}, {"coordinates", {{"lat", 40.6826}, {"lng", -73.9754}}}};
const Json kBrooklyn2{{"formatted_address", "Prospect Park"}, {"coordinates", {{"lat", 40.6602}, {"lng", -73.9690}}}};
const Json kJfk{{"formatted_address", "JFK Terminal 4"}, {"coordinates", {{"lat", 40.6413}, {"lng", -73.7781}}}};

Json ring(std::initializer_list<std::pair<double, double>> points) {
  Json path = Json::array();
  for (auto [lat, lng] : points) path.push_back(Json{{"lat", lat}, {"lng", lng}});
  return path;
}

// The rate sheet every case starts from: a base of 95 covering the first 10 miles, 3.5 per mile up
// to mile 30, then 2.975 per mile with no limit. A 25-mile trip costs 95 + 15 × 3.5 = 147.50, the
// figure most cases start from. miniumRate 0 leaves the minimum off until a case sets it.
Json sheet() {
  Json hourly = Json::array();
  // Twelve hourly bands at 85 an hour, where band h covers 60·h minutes for 85·h; the hourly case
  // expects them prorated, so 150 minutes gives 2.5 × 85 = 212.50.
  for (int h = 1; h <= 12; ++h) hourly.push_back(Json{{"upto", h}, {"minutes", 60 * h}, {"price", 85 * h}});
  return Json{{"distanceUnit", "mi"}, {"miniumRate", 0}, {"base", {{"price", 95}, {"includedMiles", 10}}},
              {"distance", Json::array({Json{{"rate", 3.5}, {"till", 30}, {"remaining", false}},
                                        Json{{"rate", 2.975}, {"till", nullptr}, {"remaining", true}}})},
              {"hourly", hourly}, {"hourlyEnabled", true},
              {"flat", Json::array({Json{{"code", "JFK-MAN"}, {"name", "JFK to Manhattan"}, {"pu", "g-jfk"},
                                         {"do", "g-man"}, {"price", 155}}})},
              {"addons", Json::array({Json{{"id", "addon-water"}, {"name", "Bottled water"}, {"enabled", true}, {"price", 5}}})},
              {"stop", 15}, {"waitingTime", 45},
              {"extras", {{"childSeat", {{"enabled", true}, {"price", 15}}}, {"accessible", {{"enabled", false}, {"price", 0}}},
                          {"meetAndGreet", {{"enabled", true}, {"price", 25}}}, {"petFriendly", {{"enabled", true}, {"price", 20}}}}},
              {"requestQuoteEnabled", false}, {"requestQuoteMode", false}};
}

// Uses the international mile, so distanceMeters and miles in a trip describe the same distance.
Json metres(double miles) { return miles * 1609.344; }

// 2026-01-12 (a Monday) 14:00 UTC = 09:00 in New York.
constexpr int64_t kMonday = 1768226400;

// A plain transfer at kMonday. Waypoints, promo codes and add-ons are present but empty, so the
// engine receives arrays rather than missing keys. Cases start from this and change only what they
// test.
Json trip(const Json& pu, const Json& dropoff, double miles) {
  return Json{{"day", kMonday}, {"pu", pu}, {"do", dropoff}, {"distanceMeters", metres(miles)}, {"miles", miles},
              {"vehicleTypeId", "vt-sedan"}, {"serviceTypeId", "st-transfer"}, {"waypoints", Json::array()},
              {"promoCodes", Json::array()}, {"addOns", Json::array()}};
}

// Neither sale tax nor card fee is charged, so the exact figures in the table are the ride price
// alone unless a case raises them. g-jfk is given as a single path and g-man as a list of paths,
// so both shapes of fence data go through read_fence. kJfk falls inside the g-jfk rectangle, and
// the 140.00 case relies on kMidtown lying inside g-man.
fares::FareRules base_rules() {
  fares::FareRules rules;
  rules.profile = Json{{"id", "cp-ny"}, {"timeZone", "America/New_York"}, {"saleTax", 0}, {"creditCardFee", 0},
                       {"commerce", {{"currency", "USD"}, {"distanceUnit", "mi"}}}};
  rules.fences.emplace("g-jfk", fares::read_fence("g-jfk", Json{{"path", ring({{40.6663, -73.8224}, {40.6663, -73.7543},
                                                                               {40.6272, -73.7543}, {40.6272, -73.8224}})}}));
  rules.fences.emplace("g-man", fares::read_fence("g-man", Json{{"paths", Json::array({Json{{"points",
      ring({{40.8820, -73.9336}, {40.7957, -73.9290}, {40.7003, -74.0153}, {40.7527, -74.0119}})}}})}}));
  return rules;
}

// Every override, promo or tax starts as enabled and not geofenced, and the given fields then
// replace those defaults. This is how the disabled rows set enabled to false.
Json rule(Json fields) {
  Json r{{"enabled", true}, {"geofenced", false}};
  r.update(fields);
  return r;
}

// Anything that is not a number counts as 0 cents, so a missing amount compares equal only to a
// zero line.
double cents_of(const Json& v) { return static_cast<double>(to_cents(v.is_number() ? v.get<double>() : 0)); }

// The lines of a fare in cents, as the rate table lists them.
int64_t sum_of_lines(const Json& fare) {
  // The ride charge comes from exactly one source, chosen in this order: an active flat rate, else
  // a positive minimum rate, else the sum of the rate-spread lines. Every other line is then
  // rounded to cents on its own before it is added. The engine's price must therefore equal the
  // sum of its rounded lines, not a rounding of their exact sum.
  const Json& s = fare["subtotals"];
  int64_t total = 0;
  if (fare["activeFlatRate"].is_object()) total += to_cents(fare["activeFlatRate"]["price"].get<double>());
  else if (fare["miniumRate"].get<double>() > 0) total += to_cents(fare["miniumRate"].get<double>());
  else for (const Json& line : fare["rateSpread"]) total += to_cents(line["rate"].get<double>());
  // Stops and waiting time arrive as single subtotals rather than as lists.
  total += to_cents(s["stops"].get<double>()) + to_cents(s["waitingTimePriceTotal"].get<double>());
  // Overrides, promo codes and taxes are all lists of signed unit values, so discounts come in
  // negative: a 10% promo on 147.50 is -14.75.
  for (const char* list : {"validOverrides", "validPromoCodes", "taxes"})
    for (const Json& line : fare[list]) total += to_cents(line["unitValue"].get<double>());
  // Add-ons are charged per unit, so three waters at 5 add 15.00.
  for (const Json& a : fare["addons"]) total += to_cents(a["price"].get<double>() * a["qty"].get<double>());
  // The fare's own flag decides whether an extra is charged, and the price comes from the sheet. A
  // requested extra that the fare leaves false adds nothing.
  for (const char* e : {"accessible", "childSeat", "meetAndGreet", "petFriendly"})
    if (fare["extras"][e].get<bool>()) total += to_cents(fare["rates"]["extras"][e]["price"].get<double>());
  // Sale tax, the card fee in its two parts and the tip close the sum.
  total += to_cents(s["afterSaleTaxUnit"].get<double>());
  total += to_cents(s["creditCardFeeUnitNoTaxable"].get<double>()) + to_cents(s["creditCardFeeUnitTaxable"].get<double>());
  total += to_cents(fare["tip"].get<double>());
  return total;
}

// True when v has no fraction of a cent, allowing 1e-6 of a cent for floating error. 147.50 passes
// and 7.375 does not.
bool whole_cents(double v) { return std::fabs(v * 100 - std::round(v * 100)) < 1e-6; }

// One row of the trip table. setup edits a fresh reservation, vehicle and rules, and check adds
// the row's own expectations after the shared invariants.
struct Case {
  const char* name;
  std::function<void(Json& reservation, Json& vehicle, fares::FareRules& rules)> setup;
  double price;  // exact figure expected, or NAN when only the invariants are checked
  // May be empty, in which case the shared invariants are the whole test for the row.
  std::function<void(const Json& fare)> check;
};

// A profile whose base claim is approved, eligible and enabled, with 8.875% sale tax. The rows
// using it expect system charges, while a pending claim on the base profile yields none.
Json dispatch_profile() {
  return Json{{"id", "cp-ny"}, {"timeZone", "America/New_York"}, {"saleTax", 8.875}, {"creditCardFee", 0},
              {"tlcBaseClaim", {{"status", "approved"}, {"dispatchEligible", true}, {"dispatchEnabled", true}}}};
}

// Keeps the fare's order, so comparisons check order as well as membership.
std::vector<std::string> tax_ids(const Json& fare) {
  std::vector<std::string> ids;
  for (const Json& t : fare["taxes"]) ids.push_back(t["id"].get<std::string>());
  return ids;
}

// A function-local static built on the first call. Every expected price assumes the defaults from
// sheet and base_rules.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"distance bands", [](Json& r, Json&, fares::FareRules&) { r = trip(kMidtown, kBrooklyn, 25); }, 147.50, {}},
      {"past the last limited band", [](Json& r, Json&, fares::FareRules&) { r = trip(kMidtown, kBrooklyn, 40); },
       194.75, {}},
      {"minimum rate",
       [](Json& r, Json& v, fares::FareRules&) {
         // 5 miles lie within the 10 included miles, so distance pricing would give the base of
         // 95; the minimum of 120 replaces it.
         r = trip(kMidtown, kBrooklyn, 5);
         v["rates"]["miniumRate"] = 120;
       },
       120.00, [](const Json& f) { EXPECT_EQ(f["miniumRate"], 120.0); }},
      {"flat rate by pickup and drop-off fence", [](Json& r, Json&, fares::FareRules&) { r = trip(kJfk, kMidtown, 17); },
       155.00, [](const Json& f) {
         // By distance, 17 miles would cost 95 + 7 × 3.5 = 119.50. The JFK-to-Manhattan flat rate
         // of 155 replaces that and leaves no rate-spread lines.
         EXPECT_EQ(f["activeFlatRate"]["name"], "JFK to Manhattan");
         EXPECT_TRUE(f["rateSpread"].empty());
       }},
      {"hourly bands prorated",
       [](Json& r, Json&, fares::FareRules&) {
         // Pickup and drop-off are the same place and minutesQty is set. 150 minutes gives 2.5 ×
         // 85 = 212.50, and the first spread line is marked hourly.
         r = trip(kMidtown, kMidtown, 8);
         r["minutesQty"] = 150;
       },
       212.50, [](const Json& f) { EXPECT_TRUE(f["rateSpread"][0]["hourly"].get<bool>()); }},
      {"stops and waiting time",
       [](Json& r, Json&, fares::FareRules&) {
         // 12 miles cost 95 + 2 × 3.5 = 102. Two stops at 15 add 30, and 10 + 5 = 15 waiting
         // minutes add 11.25 (45 × 15 / 60), giving 143.25.
         r = trip(kMidtown, kBrooklyn, 12);
         Json a = kUpperWest, b = kBrooklyn2;
         a["waitingTime"] = 10;
         b["waitingTime"] = 5;
         r["waypoints"] = Json::array({a, b});
       },
       143.25, [](const Json& f) { EXPECT_EQ(f["subtotals"]["waitingTimeMinutesTotal"], 15.0); }},
      {"override window in daylight time (07:15 EDT)",
       [](Json& r, Json&, fares::FareRules& rules) {
         // 20% of the 147.50 distance fare is 29.50, giving 177.00. 11:15 UTC is 07:15 in New York
         // only under daylight time (UTC−4), so the window matches only if local time follows the
         // profile's zone.
         r = trip(kMidtown, kBrooklyn, 25);
         r["day"] = 1773054900;  // 2026-03-09 11:15 UTC, the day after clocks went forward
         rules.overrides = {rule({{"id", "o-rush"}, {"name", "Morning rush"}, {"type", "percentage"}, {"value", 20},
                                  {"startDatetime", "2026-03-01"}, {"endDatetime", "2026-03-31"}, {"startTime", "07:00"},
                                  {"endTime", "08:00"}, {"repeatEvery", Json::array({1})},
                                  {"companyProfiles", Json::array({Json{{"id", "cp-ny"}}})}})};
       },
       177.00, [](const Json& f) {
         ASSERT_EQ(f["validOverrides"].size(), 1u);
         EXPECT_EQ(f["validOverrides"][0]["unitValue"], 29.5);
       }},
      {"override window in standard time (07:15 EST)",
       [](Json& r, Json&, fares::FareRules& rules) {
         // 12:15 UTC is 07:15 under standard time (UTC−5), the same local hour as the daylight
         // row, so both rows must give 177.00.
         r = trip(kMidtown, kBrooklyn, 25);
         r["day"] = 1772453700;  // 2026-03-02 12:15 UTC
         rules.overrides = {rule({{"type", "percentage"}, {"value", 20}, {"startDatetime", "2026-03-01"},
                                  {"endDatetime", "2026-03-31"}, {"startTime", "07:00"}, {"endTime", "08:00"},
                                  {"repeatEvery", Json::array({1})}})};
       },
       177.00, {}},
      {"override window missed at 08:15 EDT",
       [](Json& r, Json&, fares::FareRules& rules) {
         // After the change 12:15 UTC is 08:15 local, past the 08:00 end. No override applies and
         // the price stays 147.50.
         r = trip(kMidtown, kBrooklyn, 25);
         r["day"] = 1773058500;  // 2026-03-09 12:15 UTC
         rules.overrides = {rule({{"type", "percentage"}, {"value", 20}, {"startDatetime", "2026-03-01"},
                                  {"endDatetime", "2026-03-31"}, {"startTime", "07:00"}, {"endTime", "08:00"}})};
       },
       147.50, [](const Json& f) { EXPECT_TRUE(f["validOverrides"].empty()); }},
      {"override for another profile and a geofenced decrease",
       [](Json& r, Json&, fares::FareRules& rules) {
         // The 50 override names only cp-other, so it does not apply to cp-ny. The -7.5 override
         // applies because the pickup lies in g-man, leaving 147.50 - 7.50 = 140.00.
         r = trip(kMidtown, kBrooklyn, 25);
         rules.overrides = {rule({{"type", "fixed"}, {"value", 50}, {"companyProfiles", Json::array({Json{{"id", "cp-other"}}})}}),
                            rule({{"type", "fixed"}, {"value", -7.5}, {"geofenced", true}, {"fence", "g-man"},
                                  {"geofenceType", "pu"}})};
       },
       140.00, {}},
      {"promo codes by code, once, not when disabled",
       [](Json& r, Json&, fares::FareRules& rules) {
         r = trip(kMidtown, kBrooklyn, 25);
         // Three codes must yield a single promo line. The two spellings of WELCOME10 do not add
         // twice, OFF names a disabled bonus, and JFK15 is never requested. 10% of 147.50 is
         // 14.75, so the price is 132.75.
         r["promoCodes"] = Json::array({"welcome10", "WELCOME10", "OFF"});
         rules.bonuses = {rule({{"name", "Welcome"}, {"code", "WELCOME10"}, {"type", "percentage"}, {"value", 10}}),
                          rule({{"code", "OFF"}, {"type", "fixed"}, {"value", 50}, {"enabled", false}}),
                          rule({{"code", "JFK15"}, {"type", "fixed"}, {"value", 15}})};
       },
       132.75, [](const Json& f) {
         ASSERT_EQ(f["validPromoCodes"].size(), 1u);
         EXPECT_EQ(f["validPromoCodes"][0]["unitValue"], -14.75);
       }},
      {"promo outside its dates or fence",
       [](Json& r, Json&, fares::FareRules& rules) {
         // kMonday falls in January, outside SPRING's March-to-May dates. The pickup is not in
         // g-jfk, so AIR is refused too, and the price stays 147.50.
         r = trip(kMidtown, kBrooklyn, 25);
         r["promoCodes"] = Json::array({"SPRING", "AIR"});
         rules.bonuses = {rule({{"code", "SPRING"}, {"type", "fixed"}, {"value", 5}, {"startDatetime", "2026-03-01"},
                                {"endDatetime", "2026-05-31"}}),
                          rule({{"code", "AIR"}, {"type", "fixed"}, {"value", 5}, {"geofenced", true}, {"fence", "g-jfk"},
                                {"geofenceType", "pu"}})};
       },
       147.50, {}},
      {"every tax kind with add-ons, extras, card fee and tip",
       [](Json& r, Json&, fares::FareRules& rules) {
         // Brooklyn to JFK is 25 miles, 147.50 by distance. The path is expected to cross g-man
         // although neither end lies in it, which brings in the through toll. The drop-off in
         // g-jfk brings in the pu-do airport fee.
         r = trip(kBrooklyn, kJfk, 25);
         r["path"] = ring({{40.6826, -73.9754}, {40.7400, -73.9990}, {40.7000, -73.8500}, {40.6413, -73.7781}});
         r["addOns"] = Json::array({Json{{"id", "addon-water"}, {"name", "Water"}, {"qty", 3}}});
         r["childSeat"] = true;
         r["accessible"] = true;  // not enabled on the sheet: not charged
         r["gratuity"] = 10;
         rules.profile["saleTax"] = 8.875;
         rules.profile["creditCardFee"] = 3.5;
         rules.taxes = {
             rule({{"id", "t-base"}, {"name", "City tax"}, {"type", "percentage"}, {"percentageType", "base"}, {"value", 5},
                   {"taxable", true}}),
             rule({{"id", "t-airport"}, {"name", "Airport access"}, {"type", "fixed"}, {"value", 10}, {"taxable", false},
                   {"geofenced", true}, {"fence", "g-jfk"}, {"geofenceType", "pu-do"}}),
             rule({{"id", "t-toll"}, {"name", "Tunnel toll"}, {"type", "fixed"}, {"value", 6.55}, {"taxable", true},
                   {"geofenced", true}, {"fence", "g-man"}, {"geofenceType", "through"}}),
             rule({{"id", "t-total"}, {"name", "Workers comp"}, {"type", "percentage"}, {"percentageType", "total"},
                   {"value", 2}, {"taxable", false}}),
             rule({{"id", "t-off"}, {"name", "Disabled"}, {"type", "fixed"}, {"value", 99}, {"enabled", false}}),
         };
       },
       NAN, [](const Json& f) {
         // The disabled t-off is dropped, and the remaining taxes keep their listed order.
         EXPECT_EQ(tax_ids(f), (std::vector<std::string>{"t-base", "t-airport", "t-toll", "t-total"}));
         // The taxable base is the 147.50 ride, plus 7.38 city tax (5% of 147.50 = 7.375, rounded
         // up), plus 15 for three waters, 15 for the child seat and 6.55 for the toll. The airport
         // fee and workers comp are not taxable, and the tip is not taxed.
         EXPECT_EQ(to_cents(f["subtotals"]["saleTaxBase"].get<double>()), 14750 + 738 + 1500 + 1500 + 655);
         EXPECT_EQ(f["tip"], 10.0);
         EXPECT_FALSE(f["extras"]["accessible"].get<bool>());
       }},
      {"toll fence not crossed",
       [](Json& r, Json&, fares::FareRules& rules) {
         // This path stays south of g-man, so the through toll is not charged and the price is the
         // plain 147.50.
         r = trip(kBrooklyn, kJfk, 25);
         r["path"] = ring({{40.6826, -73.9754}, {40.6600, -73.8500}, {40.6413, -73.7781}});
         rules.taxes = {rule({{"id", "t-toll"}, {"type", "fixed"}, {"value", 6.55}, {"geofenced", true}, {"fence", "g-man"},
                              {"geofenceType", "through"}})};
       },
       147.50, {}},
      {"system charges inside the fences",
       [](Json& r, Json&, fares::FareRules& rules) {
         // 18 miles cost 95 + 8 × 3.5 = 123.00, which is the price without authority. With it, the
         // system charges and 8.875% sale tax bring the total to 143.69.
         r = trip(kMidtown, kJfk, 18);
         rules.profile = dispatch_profile();
       },
       143.69, [](const Json& f) {
         EXPECT_EQ(tax_ids(f), (std::vector<std::string>{"system:nys-congestion-surcharge", "system:mta-crz-surcharge",
                                                         "system:jfk-airport-fee", "system:black-car-fund"}));
         EXPECT_EQ(f["subtotals"]["blackCarFundAmount"], 2.77);
         EXPECT_EQ(f["subtotals"]["saleTax"], 8.875);
       }},
      {"congestion zone only (north of 60th St)",
       [](Json& r, Json&, fares::FareRules& rules) {
         // The case name places the pickup north of 60th Street, so only the state congestion
         // surcharge and the black car fund are expected, without the zone charge.
         r = trip(kUpperWest, kBrooklyn, 18);
         r["path"] = ring({{40.7880, -73.9760}, {40.7870, -73.9500}, {40.6826, -73.9754}});
         rules.profile = dispatch_profile();
       },
       NAN, [](const Json& f) {
         EXPECT_EQ(tax_ids(f), (std::vector<std::string>{"system:nys-congestion-surcharge", "system:black-car-fund"}));
       }},
      {"system charges outside the fences",
       [](Json& r, Json&, fares::FareRules& rules) {
         // Both ends are in Brooklyn, so only the black car fund remains.
         r = trip(kBrooklyn, kBrooklyn2, 18);
         rules.profile = dispatch_profile();
       },
       NAN, [](const Json& f) { EXPECT_EQ(tax_ids(f), (std::vector<std::string>{"system:black-car-fund"})); }},
      {"no system charges without dispatch authority",
       [](Json& r, Json&, fares::FareRules& rules) {
         r = trip(kMidtown, kJfk, 18);
         // The same trip as the inside-the-fences row, but the claim is pending. No taxes appear,
         // and the price is the bare 123.00.
         rules.profile["tlcBaseClaim"] = Json{{"status", "pending"}, {"dispatchEligible", true}, {"dispatchEnabled", true}};
       },
       123.00, [](const Json& f) { EXPECT_TRUE(f["taxes"].empty()); }},
      {"quote vehicle",
       [](Json& r, Json& v, fares::FareRules&) {
         r = trip(kMidtown, kBrooklyn, 25);
         // A quote vehicle prices at 0 and sets both quote flags, so the line-sum invariant is
         // skipped for it.
         v["rates"]["requestQuoteEnabled"] = true;
       },
       0.0, [](const Json& f) {
         EXPECT_TRUE(f["requestQuote"].get<bool>());
         EXPECT_TRUE(f["quoteRequest"].get<bool>());
       }},
  };
  return table;
}

TEST(FareEngine, TableOfTrips) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Every case gets a fresh vehicle and fresh base rules, so one setup cannot leak into the
    // next.
    Json reservation, vehicle{{"id", "vt-sedan"}, {"name", "Executive Sedan"}, {"rates", sheet()}};
    fares::FareRules rules = base_rules();
    c.setup(reservation, vehicle, rules);
    // Computed after setup, so a profile that a case replaces or edits decides whether system
    // charges apply.
    rules.dispatch_authority = fares::has_dispatch_authority(rules.profile);
    Json fare = fares::compute_fare(reservation, vehicle, rules);
    const Json& s = fare["subtotals"];
    double price = fare["price"].get<double>();
    if (!std::isnan(c.price)) {
      EXPECT_DOUBLE_EQ(price, c.price);
    }
    // Checked for every row, including those that check only invariants.
    EXPECT_TRUE(whole_cents(price));
    EXPECT_EQ(fare["roundedPrice"], fare["price"]);
    // A quote carries price 0 without lines adding up to it, so the sum is compared only for
    // priced fares.
    if (!fare["requestQuote"].get<bool>()) {
      EXPECT_EQ(sum_of_lines(fare), to_cents(price));
    }
    // The price must split fully into a taxable part and a non-taxable part.
    EXPECT_EQ(to_cents(s["lastTaxable"].get<double>()) + to_cents(s["lastNoTaxable"].get<double>()), to_cents(price));
    // The bases reproduce what was charged.
    EXPECT_EQ(to_cents(s["saleTaxBase"].get<double>() * s["saleTax"].get<double>() / 100),
              to_cents(s["afterSaleTaxUnit"].get<double>()));
    // The card fee base times its percentage must give the two fee parts together.
    EXPECT_EQ(to_cents(s["creditCardFeeBase"].get<double>() * s["creditCardFee"].get<double>() / 100),
              to_cents(s["creditCardFeeUnitNoTaxable"].get<double>()) + to_cents(s["creditCardFeeUnitTaxable"].get<double>()));
    // Percentage taxes on the base are charged on afterRideDetails; for example, 5% of 147.50
    // gives 7.38.
    for (const Json& t : s["onBaseTaxList"])
      EXPECT_EQ(to_cents(t["value"].get<double>() * s["afterRideDetails"].get<double>() / 100),
                to_cents(t["unitValue"].get<double>()));
    // Total-based taxes use priceTotalNoTaxes, except the black car fund, which has its own base.
    for (const Json& t : s["onTotalTaxList"]) {
      double base = t["id"] == "system:black-car-fund" ? s["blackCarFundBase"].get<double>()
                                                        : s["priceTotalNoTaxes"].get<double>();
      EXPECT_EQ(to_cents(t["value"].get<double>() * base / 100), to_cents(t["unitValue"].get<double>()));
    }
    // When the fund is the last tax line, the subtotal amount must equal that line. The check is
    // skipped when there are no total-based taxes.
    if (!s["onTotalTaxList"].empty() && fare["taxes"].back()["id"] == "system:black-car-fund") {
      EXPECT_EQ(cents_of(s["blackCarFundAmount"]), cents_of(fare["taxes"].back()["unitValue"]));
    }
    for (const Json& line : fare["rateSpread"]) EXPECT_TRUE(whole_cents(line["rate"].get<double>()));
    if (c.check) c.check(fare);
  }
}

// 2.675 and 1.005 are stored in binary slightly below the half, yet to_cents must still round them
// up. Negatives round away from zero, so -14.745 becomes -1475.
TEST(FareEngine, CentsRoundHalfAwayFromZero) {
  EXPECT_EQ(to_cents(2.675), 268);
  EXPECT_EQ(to_cents(1.005), 101);
  EXPECT_EQ(to_cents(-14.745), -1475);
  EXPECT_EQ(to_cents(10.91625), 1092);
}

// --- the endpoint ---------------------------------------------------------------------------------

class VehicleRatesTest : public ::testing::Test {
 protected:
  // Only the first account gets company data. The second account exists to supply a foreign token
  // and uid for the cross-tenant rows. All documents go in one commit, which must succeed before
  // any test runs.
  void SetUp() override {
    uid_ = server_.add_account("admin@a.test");
    other_uid_ = server_.add_account("admin@b.test");
    token_ = server_.token_for("admin@a.test");
    other_token_ = server_.token_for("admin@b.test");
    const std::string root = "users/" + uid_ + "/";
    std::vector<documents::Write> writes;
    auto set = [&](const std::string& path, Json data) {
      documents::Write w;
      w.path = documents::parse_document_path(root + path).value();
      w.data = std::move(data);
      writes.push_back(std::move(w));
    };
    set("company-profiles/cp-ny", Json{{"name", "NY"}, {"timeZone", "America/New_York"}, {"saleTax", 8.875},
                                        {"creditCardFee", 3.5}});
    set("vehicle-types/vt-sedan", Json{{"name", "Sedan"}, {"order", 1}, {"rates", sheet()}});
    set("vehicle-types/vt-suv", Json{{"name", "SUV"}, {"order", 2}, {"rates", sheet()}});
    // The limo's sheet sets requestQuoteMode, so the limo is rated as a quote.
    Json quote = sheet();
    quote["requestQuoteMode"] = true;
    set("vehicle-types/vt-limo", Json{{"name", "Limo"}, {"order", 3}, {"rates", quote}});
    set("service-types/st-transfer", Json{{"name", "Transfer"}, {"vehicleType", Json::array({"vt-sedan", "vt-limo"})}});
    set("bonuses/b-1", Json{{"code", "TEN"}, {"type", "fixed"}, {"value", 10}, {"enabled", true}});
    ASSERT_TRUE(server_.backend().documents().commit(writes).ok());
  }
  // Builds the widget path from the given uid and profile and passes the body and token as given.
  HttpResult rates(const std::string& uid, const std::string& profile, const std::optional<Json>& body,
                   const std::string& token) {
    return server_.call("POST", "/api/widget/" + uid + "/" + profile + "/vehicle-rates", body, token);
  }

  TestServer server_;
  std::string uid_, other_uid_, token_, other_token_;
};

// The service type lists only vt-sedan and vt-limo, so vt-suv is not rated, and the pack follows
// the listed order.
TEST_F(VehicleRatesTest, RatesTheServiceTypesVehicles) {
  Json r = trip(kMidtown, kBrooklyn, 25);
  r["promoCodes"] = Json::array({"TEN"});
  auto answer = rates(uid_, "cp-ny", Json{{"reservation", r}, {"oldRate", false}}, token_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  Json pack = answer.json()["ratesPack"];
  ASSERT_EQ(pack.size(), 2u);
  EXPECT_EQ(pack[0]["vehicleTypeId"], "vt-sedan");
  EXPECT_EQ(pack[0]["vehicle"]["name"], "Sedan");
  // The fixed TEN bonus of 10 appears as -10.
  EXPECT_EQ(pack[0]["fare"]["validPromoCodes"][0]["unitValue"], -10.0);
  EXPECT_GT(pack[0]["fare"]["price"].get<double>(), 0);
  EXPECT_EQ(pack[1]["vehicleTypeId"], "vt-limo");
  EXPECT_EQ(pack[1]["fare"]["price"], 0);
  EXPECT_TRUE(pack[1]["fare"]["quoteRequest"].get<bool>());

  // The old rate: only that vehicle, and the rule lists stored with the fare.
  r["rateData"] = Json{{"enabledPromoCodes", Json::array()}};
  // With oldRate, only vehicleIdForOld is rated, even though vt-suv is not in the service type.
  // The stored rateData, which has no enabled promo codes, keeps TEN from applying.
  answer = rates(uid_, "cp-ny", Json{{"reservation", r}, {"oldRate", true}, {"vehicleIdForOld", "vt-suv"}}, token_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  pack = answer.json()["ratesPack"];
  ASSERT_EQ(pack.size(), 1u);
  EXPECT_EQ(pack[0]["vehicleTypeId"], "vt-suv");
  EXPECT_TRUE(pack[0]["fare"]["validPromoCodes"].empty());
}

// Each row changes one of the path uid, the profile, the token or the body.
TEST_F(VehicleRatesTest, TenantTokenAndBodyChecks) {
  Json good{{"reservation", trip(kMidtown, kBrooklyn, 25)}};
  struct Row {
    const char* what;
    std::string uid, profile, token;
    std::optional<Json> body;
    std::string raw;
    int status;
  };
  // A token for another account gets 404 rather than 403, and so does naming another uid with
  // one's own token. The last row expects wrongly typed reservation fields to be tolerated.
  const std::vector<Row> rows = {
      {"no token", uid_, "cp-ny", "", good, "", 401},
      {"another company's path", uid_, "cp-ny", other_token_, good, "", 404},
      {"own token, other uid in the path", other_uid_, "cp-ny", token_, good, "", 404},
      {"unknown profile", uid_, "cp-none", token_, good, "", 404},
      {"no reservation", uid_, "cp-ny", token_, Json{{"oldRate", false}}, "", 400},
      {"reservation not a record", uid_, "cp-ny", token_, Json{{"reservation", "x"}}, "", 400},
      {"oldRate not a boolean", uid_, "cp-ny", token_, Json{{"reservation", Json::object()}, {"oldRate", "yes"}}, "", 400},
      {"vehicle id not text", uid_, "cp-ny", token_,
       Json{{"reservation", Json::object()}, {"oldRate", true}, {"vehicleIdForOld", 7}}, "", 400},
      {"body not JSON", uid_, "cp-ny", token_, std::nullopt, "{not json", 400},
      {"body an array", uid_, "cp-ny", token_, Json::array(), "", 400},
      {"fields of odd types", uid_, "cp-ny", token_,
       Json{{"reservation", {{"day", "soon"}, {"waypoints", "many"}, {"promoCodes", {{"a", 1}}}, {"addOns", 3},
                             {"pu", {{"coordinates", {{"lat", "x"}}}}}, {"distanceMeters", "far"}}}},
       "", 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HttpResult answer;
    // A raw body is sent as-is so that malformed JSON can reach the server; otherwise the Json
    // body goes through rates.
    if (!row.raw.empty()) {
      answer = http_call(server_.port(), "POST", "/api/widget/" + row.uid + "/" + row.profile + "/vehicle-rates", row.raw,
                         {{"Authorization", "Bearer " + row.token}, {"Content-Type", "application/json"}});
    } else {
      answer = rates(row.uid, row.profile, row.body, row.token);
    }
    EXPECT_EQ(answer.status, row.status) << answer.body;
  }
}

}  // namespace
}  // namespace tessaro::testing
