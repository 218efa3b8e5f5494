/*
 * Appends to the seed's document list, under one admin's root, the Newark airport geofence, an
 * add-on with no price and four vehicle types whose rate sheets are filled to different degrees.
 * Small helpers build the repeated parts of a sheet: twelve hourly bands, four extras, the three
 * airport flat rates and the add-on prices. add_demo_rates only pushes documents into `docs`; it
 * writes nothing itself.
 */
#include "seed/demo_rates.h"

#include <utility>

namespace tessaro::seed {

namespace {

// Builds bands for 1 to 12 hours, each lasting 60 × upto minutes. A priced band costs per_hour ×
// upto; an unpriced band stores a null price. For example, hourly_bands(true, 75) makes band 3
// last 180 minutes and cost 225.
Json hourly_bands(bool priced, double per_hour) {
  Json bands = Json::array();
  for (int upto = 1; upto <= 12; ++upto)
    bands.push_back(Json{{"upto", upto}, {"minutes", 60 * upto}, {"price", priced ? Json(per_hour * upto) : Json()}});
  return bands;
}

// The same four extra keys are always present. When priced, each is enabled at 20; otherwise each
// is disabled with a null price.
Json extras(bool priced) {
  Json out = Json::object();
  for (const char* key : {"childSeat", "accessible", "meetAndGreet", "petFriendly"})
    out[key] = Json{{"enabled", priced}, {"price", priced ? Json(20) : Json()}};
  return out;
}

// `drop` is stored under the key "do", next to "pu" for the pickup geofence id.
Json flat(const char* code, const char* name, const char* pu, const char* drop, double price) {
  return Json{{"code", code}, {"name", name}, {"pu", pu}, {"do", drop}, {"price", price}};
}

// Flat rates between Manhattan and the three airports.
Json airport_flats(double base) {
  // Each price is a fixed offset above `base`. A base of 80 gives JFK 140, LaGuardia 125 and
  // Newark 155.
  return Json::array({flat("JFK-MAN", "JFK to Manhattan", "geofence-jfk", "geofence-manhattan", base + 60),
                      flat("LGA-MAN", "LaGuardia to Manhattan", "geofence-lga", "geofence-manhattan", base + 45),
                      flat("EWR-MAN", "Newark to Manhattan", "geofence-ewr", "geofence-manhattan", base + 75)});
}

Json addon_prices() {
  // The second add-on is disabled and has a null price.
  return Json::array({Json{{"id", "addon-water"}, {"name", "Bottled water"}, {"order", 1}, {"enabled", true}, {"price", 5}},
                      Json{{"id", "addon-flowers"}, {"name", "Flower bouquet"}, {"order", 2}, {"enabled", false},
                           {"price", nullptr}}});
}

}  // namespace

void add_demo_rates(std::vector<SeedDocument>& docs, const std::string& uid) {
  const std::string root = "users/" + uid + "/";
  // The document path is users/{uid}/{collection}/{id}.
  auto add = [&](const std::string& collection, const std::string& id, Json data) {
    docs.push_back({root + collection + "/" + id, std::move(data)});
  };

  // The four corners of the Newark rectangle. The same list is stored both as the single "path"
  // and as the one entry of "paths".
  Json ewr = Json::array();
  for (auto [lat, lng] : {std::pair{40.7050, -74.1900}, {40.7050, -74.1600}, {40.6750, -74.1600}, {40.6750, -74.1900}})
    ewr.push_back(Json{{"lat", lat}, {"lng", lng}});
  add("geofences", "geofence-ewr", Json{{"name", "Newark Airport"}, {"code", "EWR"}, {"order", 5}, {"zoom", 12},
                                        {"center", {{"lat", 40.6895}, {"lng", -74.1745}}}, {"path", ewr},
                                        {"paths", Json::array({Json{{"points", ewr}}})}});
  // In no sheet yet: the rate generator shows it disabled and unpriced everywhere.
  add("add-ons", "addon-wifi", Json{{"name", "Onboard Wi-Fi"}, {"description", "Wireless internet for the trip"}, {"order", 4}});

  // Every type built here uses the global "sedan" base. Each stores its type string as both type
  // and name, and gets a description derived from that string.
  auto vehicle = [&](const std::string& id, int order, const std::string& type, int passengers, int luggage, Json rates) {
    add("vehicle-types", id,
        Json{{"type", type}, {"name", type}, {"description", type + " with a professional chauffeur"},
             {"passengers", passengers}, {"luggage", luggage}, {"order", order}, {"base", "sedan"}, {"visible", true},
             {"pictures", Json::array()}, {"rates", std::move(rates)}});
  };

  // Complete, in kilometres.
  vehicle("vt-electric", 4, "Electric Sedan", 3, 2,
          Json{{"requestQuoteEnabled", false}, {"requestQuoteMode", false}, {"distanceUnit", "km"}, {"miniumRate", 80},
               {"base", {{"price", 80}, {"includedMiles", 15}}},
               {"distance", Json::array({Json{{"rate", 2.2}, {"till", 50}, {"remaining", false}},
                                         Json{{"rate", 1.9}, {"till", nullptr}, {"remaining", true}}})},
               {"hourly", hourly_bands(true, 75)}, {"hourlyEnabled", true}, {"flat", airport_flats(80)},
               {"addons", addon_prices()}, {"time", nullptr}, {"traffic", nullptr}, {"waitingTime", 40}, {"stop", 12},
               {"extras", extras(true)}});
  // Partly filled: no included distance, a band without its limit, no stop rate.
  vehicle("vt-stretch", 5, "Stretch Limousine", 8, 4,
          Json{{"distanceUnit", "mi"}, {"miniumRate", 150}, {"base", {{"price", 150}, {"includedMiles", nullptr}}},
               {"distance", Json::array({Json{{"rate", 5}, {"till", nullptr}, {"remaining", false}},
                                         Json{{"rate", 4.5}, {"till", nullptr}, {"remaining", true}}})},
               {"hourlyEnabled", false}, {"flat", Json::array()}, {"waitingTime", 60}, {"stop", nullptr}});
  // Request-quote mode stored under the second flag only.
  vehicle("vt-party-bus", 6, "Party Bus", 20, 10, Json{{"requestQuoteMode", true}});
  // Hourly services switched on without any hourly price: saving is refused until one is set.
  vehicle("vt-vintage", 7, "Vintage Rolls-Royce", 3, 2,
          Json{{"distanceUnit", "mi"}, {"miniumRate", nullptr}, {"base", {{"price", 200}, {"includedMiles", 10}}},
               {"distance", Json::array({Json{{"rate", 7}, {"till", nullptr}, {"remaining", true}}})},
               {"hourly", hourly_bands(false, 0)}, {"hourlyEnabled", true}, {"flat", airport_flats(200)},
               {"waitingTime", 90}, {"stop", 25}, {"extras", extras(false)}});
}

}  // namespace tessaro::seed
