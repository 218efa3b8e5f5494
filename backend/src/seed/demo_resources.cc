// The demo company's own documents: what the console's company resources store, the people lists and
// the notification bell read on a fresh install.
#include "documents/value.h"
#include "platform/files.h"
#include "seed/seed.h"

namespace tessaro::seed {

namespace {

// Wraps a whole-second count as a document timestamp with zero nanoseconds, so every created_at
// and linked-user timestamp below has second precision.
Json ts(int64_t seconds) { return documents::make_timestamp({seconds, 0}); }

// Builds one vehicle type's pricing document. Only the four numbers and the add-on list change
// from one vehicle to the next; the extras, waiting time, stop charge and the single flat route
// are the same for all three vehicle types.
Json rate_sheet(double base_price, double included_miles, double per_mile, double hourly_price,
                const Json& addons) {
  // Twelve hourly tiers, one per hour: tier upto=n lasts 60*n minutes and costs n times the hourly
  // price, so with an hourly price of 85 the third tier is 180 minutes at 255.
  Json hourly = Json::array();
  for (int upto = 1; upto <= 12; ++upto)
    hourly.push_back(Json{{"upto", upto}, {"minutes", 60 * upto}, {"price", hourly_price * upto}});
  // Child seat, meet-and-greet and pet extras are enabled with fixed prices; the accessible extra
  // is disabled and its price is null rather than zero.
  Json extras = Json::object();
  extras["childSeat"] = Json{{"enabled", true}, {"price", 15}};
  extras["accessible"] = Json{{"enabled", false}, {"price", nullptr}};
  extras["meetAndGreet"] = Json{{"enabled", true}, {"price", 25}};
  extras["petFriendly"] = Json{{"enabled", true}, {"price", 20}};
  // Two distance tiers: the full per-mile rate up to 30, then 85 percent of it up to 80 with
  // remaining set, so the sedan's 3.5 becomes 2.975 in the second tier. The flat route names the
  // geofence ids added in demo_company_documents and costs base plus 60 (155 for the sedan), so
  // those ids must stay in step with the geofence documents.
  return Json{
      {"requestQuoteEnabled", false},
      {"requestQuoteMode", false},
      {"distanceUnit", "mi"},
      {"miniumRate", base_price},
      {"base", {{"price", base_price}, {"includedMiles", included_miles}}},
      {"distance", Json::array({Json{{"rate", per_mile}, {"till", 30}, {"remaining", false}},
                                Json{{"rate", per_mile * 0.85}, {"till", 80}, {"remaining", true}}})},
      {"hourly", hourly},
      {"hourlyEnabled", true},
      {"flat", Json::array({Json{{"code", "JFK-MAN"}, {"name", "JFK to Manhattan"}, {"pu", "geofence-jfk"},
                                 {"do", "geofence-manhattan"}, {"price", base_price + 60}}})},
      {"addons", addons},
      {"time", nullptr},
      {"traffic", nullptr},
      {"waitingTime", 45},
      {"stop", 15},
      {"extras", extras}};
}

// Turns (latitude, longitude) pairs into an array of {lat, lng} objects in the given order; the
// first point is not repeated at the end.
Json polygon(std::initializer_list<std::pair<double, double>> points) {
  Json path = Json::array();
  for (auto [lat, lng] : points) path.push_back(Json{{"lat", lat}, {"lng", lng}});
  return path;
}

}  // namespace

// Returns every seeded document as a path and data pair and writes nothing itself. Most paths sit
// under users/<uid>/. Documents refer to one another by hard-coded ids: add-ons, geofences,
// vehicle types, service types, merchant accounts, taxes, clients and the dispatcher. Renaming one
// id therefore means changing each place that names it.
std::vector<SeedDocument> demo_company_documents(const std::string& uid, const std::string& admin_email,
                                                 const std::string& driver_uid) {
  const std::string root = "users/" + uid + "/";
  // Current time in whole seconds; every timestamp and notification time below is an offset back
  // from this single reading, so the demo data ages consistently relative to the moment of
  // seeding.
  const int64_t now = platform::now_millis() / 1000;
  std::vector<SeedDocument> docs;
  // Prefixes the collection and id with the user root: add("bonuses", "bonus-welcome", ...) yields
  // users/<uid>/bonuses/bonus-welcome. Nested subcollections and the shared job type are pushed
  // directly instead, because their paths don't fit this form.
  auto add = [&](const std::string& collection, const std::string& id, Json data) {
    docs.push_back({root + collection + "/" + id, std::move(data)});
  };

  // Add-ons and geofences referenced by the rate sheets.
  add("add-ons", "addon-water", Json{{"name", "Bottled water"}, {"order", 1}});
  // These add-on document ids are the same ids repeated in addon_rates and so in the rate sheet of
  // every vehicle type.
  add("add-ons", "addon-flowers", Json{{"name", "Flower bouquet"}, {"order", 2}});
  // The JFK ring is used as this fence's path and inside paths[0].points, and again later as the
  // nested area of cp-no-order.
  Json jfk = polygon({{40.6663, -73.8224}, {40.6663, -73.7543}, {40.6272, -73.7543}, {40.6272, -73.8224}});
  Json manhattan = polygon({{40.8820, -73.9336}, {40.7957, -73.9290}, {40.7003, -74.0153}, {40.7527, -74.0119}});
  add("geofences", "geofence-jfk", Json{{"name", "JFK Airport"}, {"code", "JFK"}, {"order", 1}, {"zoom", 12},
                                        {"center", {{"lat", 40.6413}, {"lng", -73.7781}}}, {"path", jfk},
                                        {"paths", Json::array({Json{{"points", jfk}}})}});
  add("geofences", "geofence-manhattan",
      Json{{"name", "Manhattan"}, {"code", "MAN"}, {"order", 2}, {"zoom", 11},
           {"center", {{"lat", 40.7831}, {"lng", -73.9712}}}, {"path", manhattan},
           {"paths", Json::array({Json{{"points", manhattan}}})}});
  // The same add-on rate list goes into every vehicle's rate sheet: water enabled at 5, flowers
  // disabled with a null price, ids matching the add-on documents above.
  Json addon_rates = Json::array({Json{{"id", "addon-water"}, {"name", "Bottled water"}, {"order", 1},
                                       {"enabled", true}, {"price", 5}},
                                  Json{{"id", "addon-flowers"}, {"name", "Flower bouquet"}, {"order", 2},
                                       {"enabled", false}, {"price", nullptr}}});

  // Vehicle types with a simple rate sheet each.
  auto vehicle = [&](const std::string& id, int order, const std::string& type, const std::string& base,
                     int passengers, int luggage, double base_price, double per_mile, double hourly) {
    // Included miles are fixed at 10 for every vehicle type. The string base (sedan, suv,
    // sprinter) is a category, separate from the numeric base price inside rates, and name and
    // type both carry the display name.
    add("vehicle-types", id,
        Json{{"type", type}, {"name", type}, {"description", type + " with a professional chauffeur"},
             {"passengers", passengers}, {"luggage", luggage}, {"order", order}, {"base", base}, {"visible", true},
             {"pictures", Json::array()}, {"rates", rate_sheet(base_price, 10, per_mile, hourly, addon_rates)}});
  };
  // Arguments after the type name are the base category, passengers, luggage, base price, per-mile
  // rate and hourly price. The sedan thus starts at 95, and its flat route costs 155 and its
  // two-hour tier 170.
  vehicle("vt-sedan", 1, "Executive Sedan", "sedan", 3, 3, 95, 3.5, 85);
  vehicle("vt-suv", 2, "Luxury SUV", "suv", 6, 6, 125, 4.25, 110);
  vehicle("vt-sprinter", 3, "Executive Sprinter", "sprinter", 14, 14, 210, 6, 160);

  // Service types: one restricted to an empty vehicle-type list, which the console never lists.
  Json tax_settings{{"saleTax", true}, {"creditCardFee", true}, {"taxes", true}};
  // Every service type gets tax_settings. hourlyMinHours is null unless the type string is exactly
  // "hourly", where it becomes 2, so only st-hourly has a minimum.
  auto service = [&](const std::string& id, int order, const std::string& name, const std::string& job_type,
                     const std::string& type, Json vehicle_types) {
    Json data{{"name", name}, {"type", type}, {"jobType", job_type}, {"vehicleType", std::move(vehicle_types)},
              {"hourlyMinHours", nullptr}, {"order", order}, {"taxSettings", tax_settings}};
    if (type == "hourly") data["hourlyMinHours"] = 2;
    add("service-types", id, std::move(data));
  };
  // The transfer service is the only one that lists all three vehicle types.
  service("st-transfer", 1, "Point-to-point transfer", "point-to-point", "transfer",
          Json::array({"vt-sedan", "vt-suv", "vt-sprinter"}));
  // Both airport services share the type "airport" and the same two vehicle types but carry
  // different jobType values.
  service("st-airport-pickup", 2, "Airport pickup", "kdX0cDgqGrijDqZvHXQ2", "airport",
          Json::array({"vt-sedan", "vt-suv"}));
  service("st-airport-dropoff", 3, "Airport drop-off", "WKvPZgD64U1JISyKjTi6", "airport",
          Json::array({"vt-sedan", "vt-suv"}));
  service("st-hourly", 4, "Hourly charter", "hourly", "hourly", Json::array());  // restricted to no vehicle type
  // Here vehicleType is stored as null, unlike the empty array on st-hourly, so the two shapes are
  // stored differently. This service is also left out of the main company profile's serviceTypes.
  service("st-any-vehicle", 5, "Event shuttle", "point-to-point", "transfer", nullptr);

  // Company profile (New York) and merchant accounts (public keys only; secrets never stored here).
  add("merchant-accounts", "ma-stripe",
      Json{{"name", "Demo Stripe"}, {"gateway", "Stripe"}, {"public", "pk_test_demo_local_backend"},
           {"supportedCurrencies", Json::array({"USD", "EUR", "BRL"})}, {"default", true}, {"active", true}, {"order", 1},
           {"currency", "USD"}, {"hasSecret", true}, {"secretLast4", "4242"}, {"hasPassword", false},
           {"credentials", {{"username", ""}, {"partner", ""}, {"vendor", ""}}}});
  // Merchant accounts record only whether a secret exists and its last four characters. This one
  // has no public key and no currency field, but has a password flag and credential names; like
  // the third account it is neither default nor active.
  add("merchant-accounts", "ma-payflow",
      Json{{"name", "Legacy PayFlow"}, {"gateway", "Paypal PayFlow Pro"}, {"public", ""},
           {"supportedCurrencies", Json::array({"USD", "CAD"})}, {"default", false}, {"active", false}, {"order", 2},
           {"hasSecret", false}, {"secretLast4", ""}, {"hasPassword", true},
           {"credentials", {{"username", "demo"}, {"partner", "PayPal"}, {"vendor", "demo"}}}});
  // The third account has no credentials object at all, so readers must cope with that key being
  // absent.
  add("merchant-accounts", "ma-inactive",
      Json{{"name", "Closed Stripe"}, {"gateway", "Stripe"}, {"public", "pk_test_closed"},
           {"supportedCurrencies", Json::array({"USD"})}, {"default", false}, {"active", false}, {"order", 3},
           {"hasSecret", false}, {"secretLast4", ""}, {"hasPassword", false}});
  // Widget settings for the main profile: cancelationRules holds inline HTML markup, and analytics
  // is present but disabled with an empty measurement id.
  Json webwidget{{"fontFamily", "Roboto"}, {"primaryColor", "#111827"}, {"backgroundColor", "#ffffff"},
                 {"termsUrl", "https://demo.tessaro.test/terms"}, {"websiteDomain", "demo.tessaro.test"},
                 {"widgetUrls", Json::array()}, {"cancelationRules", "Free cancellation up to <b>24 hours</b> before pickup."},
                 {"forceAllLocationsToCoveredArea", false},
                 {"analytics", {{"enabled", false}, {"provider", "ga4"}, {"measurementId", ""}}}};
  // The main profile lists four service types, leaving out st-any-vehicle and st-retired-job, and
  // names ma-stripe both directly and under commerce. Its dispatchers entry is the demo-dispatcher
  // linked user added further down.
  add("company-profiles", "cp-new-york",
      Json{{"name", "Tessaro Demo Limousine"}, {"displayName", "Tessaro Demo Limousine"},
           {"address", "350 5th Ave, New York, NY 10118"}, {"phones", Json::array({"+12125550100"})},
           {"timeZone", "America/New_York"}, {"logo", Json::array()}, {"active", true}, {"default", true},
           {"order", 1}, {"ownerUserId", uid},
           {"coveredArea", {{"paths", Json::array()}, {"zoom", 9}, {"coordinates", {{"lat", 40.7128}, {"lng", -74.006}}},
                            {"fencesList", Json::array()}}},
           {"saleTax", 8.875}, {"creditCardFee", 3.5}, {"mailList", admin_email}, {"smsPhoneTarget", "+12125550100"},
           {"licenses", Json::array({Json{{"name", "TLC Base License"}, {"number", "B09999"}}})},
           {"dispatchers", Json::array({"demo-dispatcher"})},
           {"serviceTypes", Json::array({"st-transfer", "st-airport-pickup", "st-airport-dropoff", "st-hourly"})},
           {"vehicleTypes", Json::array({"vt-sedan", "vt-suv", "vt-sprinter"})}, {"merchantAccount", "ma-stripe"},
           {"commerce", {{"currency", "USD"}, {"distanceUnit", "mi"}, {"merchantAccountId", "ma-stripe"}}},
           {"leadTime", 120}, {"editionLeadTime", 240}, {"cancelationLeadTime", 1440}, {"webwidget", webwidget},
           {"passengerApp", {{"logo", Json::array()}}}});

  // Clients.
  add("clients", "client-ava", Json{{"type", "individual"}, {"firstName", "Ava"}, {"lastName", "Thompson"},
                                    {"name", ""}, {"displayName", "Ava Thompson"}, {"email", "ava.thompson@example.com"},
                                    {"phone", "+12125550111"}, {"additionalPhone", ""}, {"companyProfile", nullptr}});
  // The corporate client fills name and companyName and has no displayName; individuals leave name
  // empty and use displayName instead.
  add("clients", "client-acme", Json{{"type", "corporate"}, {"firstName", "Marcus"}, {"lastName", "Lee"},
                                     {"name", "Acme Media Group"}, {"companyName", "Acme Media Group"},
                                     {"email", "travel@acme-media.example.com"}, {"phone", "+12125550122"},
                                     {"additionalPhone", "+12125550123"}, {"companyProfile", nullptr}});
  add("clients", "client-sofia", Json{{"type", "individual"}, {"firstName", "Sofia"}, {"lastName", "Martinez"},
                                      {"name", ""}, {"displayName", "Sofia Martinez"},
                                      {"email", "sofia.martinez@example.com"}, {"phone", "+17185550133"},
                                      {"additionalPhone", ""}, {"companyProfile", nullptr}});
  // Passengers live in a subcollection under their client, so the path is built by hand rather
  // than through add; only two of the three clients get one.
  docs.push_back({root + "clients/client-ava/passengers/passenger-ava",
                  Json{{"firstName", "Ava"}, {"lastName", "Thompson"}, {"email", "ava.thompson@example.com"},
                       {"phone", "+12125550111"}, {"additionalPhone", ""}, {"default", true}, {"individual", true}}});
  docs.push_back({root + "clients/client-acme/passengers/passenger-marcus",
                  Json{{"firstName", "Marcus"}, {"lastName", "Lee"}, {"email", "marcus.lee@acme-media.example.com"},
                       {"phone", "+12125550124"}, {"additionalPhone", ""}, {"default", true}, {"individual", false}}});

  // Bonuses and promo codes.
  add("bonuses", "bonus-welcome", Json{{"name", "Welcome discount"}, {"code", "WELCOME10"}, {"type", "percentage"},
                                       {"value", 10}, {"startDatetime", nullptr}, {"endDatetime", nullptr},
                                       {"vehicleTypes", Json::array()}, {"serviceTypes", Json::array()},
                                       {"fence", nullptr}, {"geofenceType", nullptr}, {"geofenced", false},
                                       {"enabled", true}, {"order", 1}});
  // Restricted to one vehicle type, one service type and the JFK fence as pickup ("pu"), and
  // disabled. The welcome bonus, by contrast, has empty lists, no fence and is enabled.
  add("bonuses", "bonus-airport", Json{{"name", "Airport flat discount"}, {"code", "JFK15"}, {"type", "fixed"},
                                       {"value", 15}, {"startDatetime", nullptr}, {"endDatetime", nullptr},
                                       {"vehicleTypes", Json::array({"vt-sedan"})},
                                       {"serviceTypes", Json::array({"st-airport-pickup"})}, {"fence", "geofence-jfk"},
                                       {"geofenceType", "pu"}, {"geofenced", true}, {"enabled", false}, {"order", 2}});

  // Older stored shapes and edge cases the resource screens must read.
  // A shared job type whose `type` is "Hourly", as job types stored by the platform carry it.
  docs.push_back({"job-types/by-the-hour", Json{{"order", 5}, {"name", "By the hour"}, {"type", "Hourly"},
                                               {"displayName", "By the hour"}}});
  // A service type whose job type no longer exists.
  add("service-types", "st-retired-job", Json{{"name", "Retired shuttle"}, {"type", "transfer"},
                                              {"jobType", "job-type-retired"}, {"vehicleType", Json::array({"vt-sedan"})},
                                              {"hourlyMinHours", nullptr}, {"order", 6}, {"taxSettings", tax_settings}});
  // Geofences: rings as an index map, as a map of {points}, as `path` only with latitude/longitude
  // points, and one without `order`.
  Json lga = polygon({{40.7866, -73.8855}, {40.7866, -73.8560}, {40.7648, -73.8560}, {40.7648, -73.8855}});
  // Here paths is an object keyed "0" whose value is the point array itself, not an array of
  // {points}, and there is no top-level path.
  add("geofences", "geofence-lga", Json{{"name", "LaGuardia Airport"}, {"code", "LGA"}, {"order", 3}, {"zoom", 13},
                                        {"center", {{"lat", 40.7769}, {"lng", -73.8740}}},
                                        {"paths", {{"0", lga}}}});
  Json ewr = polygon({{40.7080, -74.1900}, {40.7080, -74.1600}, {40.6780, -74.1600}, {40.6780, -74.1900}});
  // Here paths is keyed "main" with a {points} object, and the fence has neither center nor zoom.
  add("geofences", "geofence-ewr", Json{{"name", "Newark Airport"}, {"code", "EWR"}, {"order", 4},
                                        {"paths", {{"main", {{"points", ewr}}}}}});
  Json hpn = Json::array();
  // These points use latitude/longitude keys instead of lat/lng, which is why polygon() isn't used
  // here.
  for (auto [lat, lng] : {std::pair{41.0770, -73.7200}, {41.0770, -73.6930}, {41.0590, -73.6930}, {41.0590, -73.7200}})
    hpn.push_back(Json{{"latitude", lat}, {"longitude", lng}});
  // The centre key is spelled this way and is null, and the fence has only path, no paths.
  add("geofences", "geofence-hpn", Json{{"name", "Westchester Airport"}, {"code", "HPN"}, {"order", 5},
                                        {"centre", nullptr}, {"path", hpn}});
  // No order field, unlike every other geofence here.
  add("geofences", "geofence-unordered", Json{{"name", "Brooklyn Cruise Terminal"}, {"code", "BCT"},
                                              {"path", polygon({{40.6840, -74.0090}, {40.6840, -74.0010},
                                                                {40.6790, -74.0010}, {40.6790, -74.0090}})}});
  // Taxes: one geofenced only by its `fence` (no `geofenced` flag), one with `geofenced` "0".
  Json ny_profile{{"id", "cp-new-york"}, {"name", "Tessaro Demo Limousine"}, {"timeZone", "America/New_York"}};
  // A percentage of the total tied to the Manhattan fence. geofenced is stored as the string "0"
  // rather than a boolean, and both company profile fields are empty.
  add("taxes", "tax-ny", Json{{"name", "NY sales tax"}, {"type", "percentage"}, {"value", 8.875},
                              {"percentageType", "total"}, {"companyProfiles", Json::array()}, {"companyProfile", nullptr},
                              {"fence", "geofence-manhattan"}, {"geofenceType", nullptr}, {"geofenced", "0"},
                              {"taxable", false}, {"showChargeAtTheEnd", false}, {"enabled", true}, {"order", 1}});
  // A fixed 3.5 fee with a fence and geofenceType "pu-do" but no geofenced key. It embeds the
  // small ny_profile object, not an id, in both companyProfiles and companyProfile.
  add("taxes", "tax-airport-fee", Json{{"name", "JFK airport fee"}, {"type", "fixed"}, {"value", 3.5},
                                       {"companyProfiles", Json::array({ny_profile})}, {"companyProfile", ny_profile},
                                       {"fence", "geofence-jfk"}, {"geofenceType", "pu-do"}, {"taxable", false},
                                       {"showChargeAtTheEnd", true}, {"enabled", false}, {"order", 2}});
  // Overrides: a percentage stored as "%", and a fixed one on weekends.
  add("overrides", "override-peak", Json{{"name", "Peak season"}, {"code", "PEAK"}, {"type", "%"}, {"value", 15},
                                         {"startDatetime", "2025-03-10"}, {"endDatetime", "2025-03-20"},
                                         {"convertedStartDateTime", 1741579200}, {"convertedEndDateTime", 1742529599},
                                         {"startTime", nullptr}, {"endTime", nullptr}, {"repeatEvery", Json::array({1, 2, 3})},
                                         {"companyProfiles", Json::array({ny_profile})}, {"companyProfile", ny_profile},
                                         {"vehicleTypes", Json::array()}, {"serviceTypes", Json::array()},
                                         {"fence", nullptr}, {"geofenceType", nullptr}, {"geofenced", false},
                                         {"enabled", true}, {"order", 1}});
  // repeatEvery is a comma-separated string here but an array of numbers on the peak override.
  // This override has no startTime, endTime or geofenceType keys and applies only to vt-suv.
  add("overrides", "override-weekend", Json{{"name", "Weekend surcharge"}, {"code", "WKND"}, {"type", "fixed"},
                                            {"value", 20}, {"startDatetime", nullptr}, {"endDatetime", nullptr},
                                            {"repeatEvery", "0,6"}, {"companyProfiles", Json::array({ny_profile})},
                                            {"companyProfile", ny_profile}, {"vehicleTypes", Json::array({"vt-suv"})},
                                            {"serviceTypes", Json::array()}, {"fence", nullptr}, {"geofenced", false},
                                            {"enabled", false}, {"order", 2}});
  // An add-on whose stored `id` field differs from its document id (found by either).
  add("add-ons", "addon-legacy-doc", Json{{"id", "addon-legacy"}, {"name", "Umbrella service"}, {"order", 3}});
  // Company profiles: one without `order`, one whose TLC base claim is approved (dispatch authority).
  Json nowhere_area{{"paths", Json::array()}, {"zoom", 9}, {"coordinates", {{"lat", 40.7128}, {"lng", -74.006}}},
                    {"fencesList", Json::array()}};
  // Inactive and not default, with no order, an empty dispatcher list, a webwidget holding only
  // its domain, and nowhere_area, whose paths and fences are empty.
  add("company-profiles", "cp-no-order",
      Json{{"name", "Tessaro Airport Express"}, {"displayName", "Tessaro Airport Express"},
           {"address", "JFK Airport, Queens, NY 11430"}, {"phones", Json::array({"+17185550177"})},
           {"timeZone", "America/New_York"}, {"logo", Json::array()}, {"active", false}, {"default", false},
           {"ownerUserId", uid}, {"coveredArea", nowhere_area}, {"saleTax", 8.875}, {"creditCardFee", 3.5},
           {"mailList", admin_email}, {"serviceTypes", Json::array({"st-airport-pickup"})},
           {"vehicleTypes", Json::array({"vt-sedan"})}, {"dispatchers", Json::array()},
           {"webwidget", {{"websiteDomain", "airport.tessaro.test"}}}});
  // Order 4 although no profile has order 2 or 3. Its tlcBaseClaim base number equals the license
  // number on the main profile.
  add("company-profiles", "cp-tlc-base",
      Json{{"name", "Tessaro TLC Base"}, {"displayName", "Tessaro TLC Base"}, {"address", "31-00 47th Ave, Queens, NY"},
           {"phones", Json::array({"+17185550188"})}, {"timeZone", "America/New_York"}, {"logo", Json::array()},
           {"active", true}, {"default", false}, {"order", 4}, {"ownerUserId", uid}, {"coveredArea", nowhere_area},
           {"saleTax", 8.875}, {"creditCardFee", 3.5}, {"mailList", admin_email},
           {"serviceTypes", Json::array({"st-transfer"})}, {"vehicleTypes", Json::array({"vt-sedan"})},
           {"tlcBaseClaim", {{"status", "approved"}, {"dispatchEligible", true}, {"dispatchEnabled", true},
                             {"baseNumber", "B09999"}}}});
  // A nested area under cp-no-order that reuses the JFK ring in the index-map paths shape of the
  // LaGuardia fence.
  docs.push_back({root + "company-profiles/cp-no-order/areas/area-jfk",
                  Json{{"name", "JFK"}, {"paths", {{"0", jfk}}}}});

  // Linked users: drivers, a dispatcher and a partner company.
  add("linked-users", driver_uid,
      Json{{"uid", driver_uid}, {"email", "driver@demo.tessaro.test"}, {"role", "driver"}, {"subrole", ""},
           {"code", "TS-DRIVER"}, {"name", "Dana"}, {"lastname", "Driver"}, {"displayName", "Dana Driver"},
           {"phones", Json::array({"+12125550100"})}, {"timestamp", ts(now - 86400 * 30)},
           {"areas", Json::array({Json{{"formatted_address", "New York, NY, USA"}, {"name", "New York"}}})},
           {"fleet", Json::array({Json{{"id", "car-1"}, {"name", "Black Sedan"},
                                       {"mainInfo", {{"brand", "Cadillac"}, {"carModel", "CT6"}, {"year", 2022},
                                                     {"plate", "T123456C"}}},
                                       {"vehicleType", {{"id", "vt-sedan"}, {"name", "Executive Sedan"}, {"type", "Executive Sedan"}}}}})},
           {"validationPercent", 80}});
  // The first driver's document id is the caller's driver_uid, and its car-1 fleet entry is the
  // vehicleId that the vehicle-compliance notification names. This second driver has plain-string
  // areas, no fleet, and a timestamp 12 * 86400 = 1,036,800 seconds back.
  add("linked-users", "demo-driver-2",
      Json{{"uid", "demo-driver-2"}, {"email", "miguel.ortiz@drivers.example.com"}, {"role", "driver"},
           {"subrole", ""}, {"code", "TS-MIGUEL"}, {"name", "Miguel"}, {"lastname", "Ortiz"},
           {"displayName", "Miguel Ortiz"}, {"phones", Json::array({"+13475550144"})},
           {"timestamp", ts(now - 86400 * 12)}, {"areas", Json::array({"Brooklyn, NY"})}, {"validationPercent", 55}});
  // This id matches the dispatchers entry of the main company profile.
  add("linked-users", "demo-dispatcher",
      Json{{"uid", "demo-dispatcher"}, {"email", "dispatch@demo.tessaro.test"}, {"role", "dispatcher"},
           {"subrole", ""}, {"code", "TS-DISPATCH"}, {"name", "Riley"}, {"lastname", "Chen"},
           {"displayName", "Riley Chen"}, {"phones", Json::array({"+12125550155"})}, {"timestamp", ts(now - 86400 * 60)}});
  // The partner is a company-admin with no lastname; its email is the one the partner-request
  // notification carries.
  add("linked-users", "demo-partner",
      Json{{"uid", "demo-partner"}, {"email", "ops@harbor-limo.example.com"}, {"role", "company-admin"},
           {"subrole", ""}, {"code", "TS-HARBOR"}, {"name", "Harbor Limo"}, {"displayName", "Harbor Limo"},
           {"phones", Json::array({"+12015550166"})}, {"timestamp", ts(now - 86400 * 90)}});

  // Notifications of several kinds, read and unread, some dismissed.
  int n = 0;
  // Stamps and stores one notification. n counts calls, so the ids run notification-1 to
  // notification-8 in call order, and reordering the calls renumbers them.
  auto notify = [&](Json data, int64_t age_seconds, bool read, bool dismissed) {
    // created_at is a timestamp, but readed_at and dismissed_at below are decimal strings of
    // milliseconds.
    data["created_at"] = ts(now - age_seconds);
    data["readed"] = read;
    // Read 600 seconds after creation: for age 7200 that is now - 6600 seconds, stored as the
    // string of (now - 6600) * 1000. Unread entries get null.
    data["readed_at"] = read ? Json(std::to_string((now - age_seconds + 600) * 1000)) : Json(nullptr);
    data["dismissed"] = dismissed;
    // Dismissal is stamped 900 seconds after creation, independent of read. The unread community
    // notification therefore has a dismissal time but no read time.
    data["dismissed_at"] = dismissed ? Json(std::to_string((now - age_seconds + 900) * 1000)) : Json(nullptr);
    add("notifications", "notification-" + std::to_string(++n), std::move(data));
  };
  // Each kind points at its subject through a different field: reservationId, clientId, vehicleId,
  // taxId, accountId, communityId, or target on the last one.
  notify(Json{{"message", "New reservation #1001 booked for tomorrow 9:00 AM"}, {"type", "reservation"},
              {"typeLabel", "Reservation"}, {"reservationId", "demo-reservation-1001"},
              {"user", {{"email", "ava.thompson@example.com"}}}},
         600, false, false);
  notify(Json{{"message", "Harbor Limo sent you a partner request"}, {"type", "user-linking"},
              {"typeLabel", "Partner request"}, {"user", {{"email", "ops@harbor-limo.example.com"}}}},
         3600, false, false);
  notify(Json{{"message", "Client Acme Media Group was updated"}, {"type", "client-updated"},
              {"typeLabel", "Client"}, {"entityType", "client"}, {"clientId", "client-acme"}},
         7200, true, false);
  notify(Json{{"message", "Vehicle Black Sedan documents expire in 30 days"}, {"type", "vehicle-compliance"},
              {"typeLabel", "Vehicle"}, {"entityType", "vehicle"}, {"vehicleId", "car-1"}},
         86400, false, false);
  // Read and dismissed, created 86400 * 2 = 172,800 seconds before now.
  notify(Json{{"message", "Sales tax updated to 8.875%"}, {"type", "tax"}, {"typeLabel", "Tax"},
              {"entityType", "tax"}, {"taxId", "tax-ny"}},
         86400 * 2, true, true);
  notify(Json{{"message", "Merchant account Demo Stripe connected"}, {"type", "merchant-account"},
              {"typeLabel", "Merchant account"}, {"entityType", "merchant-account"}, {"accountId", "ma-stripe"}},
         86400 * 3, true, false);
  notify(Json{{"message", "Community Airport Partners gained a member"}, {"type", "community"},
              {"typeLabel", "Community"}, {"communityId", "community-airport"}},
         86400 * 4, false, true);
  notify(Json{{"message", "Reservation #998 was cancelled by the client"}, {"type", "reservation"},
              {"typeLabel", "Reservation"}, {"target", "demo-reservation-998"}},
         86400 * 5, true, false);
  return docs;
}

}  // namespace tessaro::seed
