// Demo people: profiles whose covered areas use each stored form readers accept, clients with
// passengers and processor cards, linked drivers whose fleets use the global base vehicle types, more
// an affiliate and a driver community (the dispatcher is the main seed's); and the operator account with its own company.
#include "seed/demo_people.h"

#include <stdexcept>

#include "documents/value.h"
#include "platform/crypto.h"

namespace tessaro::seed {

namespace {

// Builds a document timestamp at the given whole second, with zero nanoseconds.
Json ts(int64_t seconds) { return documents::make_timestamp({seconds, 0}); }

Json point(double lat, double lng) { return Json{{"lat", lat}, {"lng", lng}}; }

// Returns the four corners of a d-degree square, going up in latitude first, without repeating the
// first point. For example, square(40.75, -73.89, 0.01) gives 40.75/-73.89, 40.76/-73.89,
// 40.76/-73.88 and 40.75/-73.88.
Json square(double lat, double lng, double d) {
  return Json::array({point(lat, lng), point(lat + d, lng), point(lat + d, lng + d), point(lat, lng + d)});
}

Json widget_settings(const std::string& domain) {
  return Json{{"fontFamily", "Roboto"}, {"primaryColor", "#111827"}, {"backgroundColor", "#ffffff"},
              {"termsUrl", "https://" + domain + "/terms"}, {"websiteDomain", "https://" + domain},
              {"widgetUrls", Json::array({"https://" + domain + "/book"})},
              {"cancelationRules", "Free cancellation up to <b>24 hours</b> before pickup."},
              {"forceAllLocationsToCoveredArea", false},
              {"analytics", {{"enabled", false}, {"provider", "ga4"}, {"measurementId", ""}}}};
}

// The display name joins brand and model with a space. The plate is "T" followed by the id, so
// "hana-1" gives "Thana-1". `base` is stored exactly as passed, which lets callers give it either
// as an object with an id or as a bare string.
Json vehicle(const std::string& id, const std::string& brand, const std::string& model, int year, Json base) {
  return Json{{"id", id}, {"name", brand + " " + model}, {"mainInfo", {{"brand", brand}, {"carModel", model}, {"year", year}, {"plate", "T" + id}}},
              {"base", std::move(base)}};
}

// Every driver built here gets the same single Queens area and the role "driver". The fleet array
// is stored as given, whatever shape its entries have.
Json driver(const std::string& uid, const std::string& email, const std::string& code, const std::string& name,
            const std::string& phone, Json fleet, Json validation) {
  Json d{{"uid", uid}, {"email", email}, {"role", "driver"}, {"subrole", ""}, {"code", code}, {"displayName", name},
         {"name", name}, {"phones", Json::array({phone})}, {"status", "active"},
         {"areas", Json::array({Json{{"formatted_address", "Queens, NY, USA"}, {"name", "Queens"}}})},
         {"fleet", std::move(fleet)}};
  // A null Json leaves validationPercent out of the document rather than storing a null.
  if (!validation.is_null()) d["validationPercent"] = std::move(validation);
  return d;
}

}  // namespace

// Documents for the admin go through `add`, which prefixes the admin's root. The operator's
// documents are pushed with full paths because they live under a different user. If an account
// with the operator email already exists, the function returns early and none of the operator
// documents are added again.
void add_demo_people(app::Backend& b, std::vector<SeedDocument>& docs, const std::string& admin_uid,
                     const std::string& password, int64_t now) {
  const std::string root = "users/" + admin_uid + "/";
  // Each path is relative to users/{admin_uid}/.
  auto add = [&](const std::string& path, Json data) { docs.push_back({root + path, std::move(data)}); };

  // A profile whose covered areas use every stored form a reader accepts.
  add("company-profiles/cp-stored-areas",
      Json{{"name", "Tessaro Queens Shuttle"}, {"displayName", "Tessaro Queens Shuttle"},
           {"address", "90-15 Queens Blvd, Queens, NY 11373"}, {"phones", Json::array({"+17185550199"})},
           {"timeZone", "America/New_York"}, {"logo", Json::array()}, {"active", true}, {"default", false},
           {"order", 5}, {"ownerUserId", admin_uid},
           {"coveredArea", {{"paths", Json::array()}, {"zoom", 10}, {"coordinates", point(40.73, -73.86)}, {"fencesList", Json::array()}}},
           {"saleTax", 8.875}, {"creditCardFee", 3.5}, {"mailList", "queens@demo.tessaro.test"},
           {"smsPhoneTarget", "+17185550199"}, {"licenses", Json::array({Json{{"name", "TLC Base License"}, {"number", "B07777"}}})},
           {"dispatchers", Json::array()}, {"serviceTypes", Json::array({"st-transfer"})},
           {"vehicleTypes", Json::array({"vt-sedan"})}, {"merchantAccount", "ma-stripe"},
           {"commerce", {{"currency", "USD"}, {"distanceUnit", "mi"}}}, {"leadTime", 60}, {"editionLeadTime", 120},
           {"cancelationLeadTime", 720}, {"webwidget", widget_settings("queens.tessaro.test")},
           {"passengerApp", {{"logo", Json::array()}}}});
  // The four areas under this profile store their shape in four different ways. These are a
  // "paths" object keyed by index strings, an array of objects holding "points", a bare list of
  // points, and a singular "path" of latitude/longitude pairs.
  const std::string areas = "company-profiles/cp-stored-areas/areas/";
  // Two polygons are keyed "0" and "1": a 0.01-degree square and a smaller 0.005-degree one.
  add(areas + "area-index-map", Json{{"name", "Jackson Heights"}, {"formatted_address", "Jackson Heights, Queens, NY"},
                                     {"paths", {{"0", square(40.75, -73.89, 0.01)}, {"1", square(40.76, -73.87, 0.005)}}}});
  add(areas + "area-points-list", Json{{"name", "Flushing"}, {"formatted_address", "Flushing, Queens, NY"},
                                       {"paths", Json::array({Json{{"points", square(40.76, -73.83, 0.01)}}})}});
  add(areas + "area-point-list", Json{{"name", "Forest Hills"}, {"formatted_address", "Forest Hills, Queens, NY"},
                                      {"paths", square(40.72, -73.85, 0.01)}});
  // Renames each corner's lat/lng keys to latitude/longitude, keeping the same numbers. The first
  // corner becomes latitude 40.70, longitude -73.80.
  Json lat_lng = Json::array();
  for (const auto& p : square(40.70, -73.80, 0.01)) lat_lng.push_back(Json{{"latitude", p["lat"]}, {"longitude", p["lng"]}});
  add(areas + "area-path-field", Json{{"name", "Jamaica"}, {"formatted_address", "Jamaica, Queens, NY"}, {"path", lat_lng}});

  // Clients: an individual with its default passenger and one more, a corporate one, and one whose
  // processor customer holds a card not yet copied to its saved cards.
  add("clients/client-noah", Json{{"type", "individual"}, {"firstName", "Noah"}, {"lastName", "Williams"}, {"name", ""},
                                  {"displayName", "Noah Williams"}, {"email", "noah.williams@example.com"},
                                  {"phone", "+12125550155"}, {"additionalPhone", ""}, {"companyProfile", "cp-new-york"}});
  // This passenger repeats the client's own name, email and phone. It is the only one marked as
  // both default and individual.
  add("clients/client-noah/passengers/passenger-noah",
      Json{{"firstName", "Noah"}, {"lastName", "Williams"}, {"email", "noah.williams@example.com"}, {"phone", "+12125550155"},
           {"additionalPhone", ""}, {"default", true}, {"individual", true}, {"checked", false}});
  add("clients/client-noah/passengers/passenger-emma",
      Json{{"firstName", "Emma"}, {"lastName", "Williams"}, {"email", "emma.williams@example.com"}, {"phone", "+12125550156"},
           {"additionalPhone", ""}, {"default", false}, {"individual", false}, {"checked", false}});
  // A corporate client has an explicit null companyProfile, where the individual client names
  // cp-new-york.
  add("clients/client-globex", Json{{"type", "corporate"}, {"firstName", "Hank"}, {"lastName", "Scorpio"},
                                    {"name", "Globex Corporation"}, {"companyName", "Globex Corporation"},
                                    {"email", "travel@globex.example.com"}, {"phone", "+12125550166"},
                                    {"additionalPhone", ""}, {"companyProfile", nullptr}});
  add("clients/client-globex/passengers/passenger-hank",
      Json{{"firstName", "Hank"}, {"lastName", "Scorpio"}, {"email", "hank@globex.example.com"}, {"phone", "+12125550167"},
           {"additionalPhone", ""}, {"default", false}, {"individual", false}, {"checked", false}});
  // This card is stored under the client's own saved cards and marked as its default.
  add("clients/client-globex/payment-methods/pm_local_globex_1",
      Json{{"brand", "mastercard"}, {"last4", "4444"}, {"expMonth", 8}, {"expYear", 2030}, {"outcome", "success"},
           {"merchant", "Stripe"}, {"isDefault", true}, {"createdAt", ts(now - 86400 * 20)}});
  // This card is stored in the admin's top-level payment-methods, not under the client. Its
  // customerEmail is the corporate client's email.
  add("payment-methods/pm_local_globex_customer",
      Json{{"brand", "amex"}, {"last4", "0005"}, {"expMonth", 3}, {"expYear", 2031}, {"outcome", "success"},
           {"merchant", "Stripe"}, {"customerEmail", "travel@globex.example.com"}, {"createdAt", ts(now - 86400 * 5)}});

  // Linked drivers whose fleets use the global base vehicle types.
  add("linked-users/people-driver-sedan",
      driver("people-driver-sedan", "hana.mori@drivers.example.com", "TS-HANA", "Hana Mori", "+13475550201",
             Json::array({vehicle("hana-1", "Lincoln", "Continental", 2022, Json{{"id", "sedan"}})}), Json(120)));
  // The first vehicle stores its base as the bare string "suv". The second has no base at all,
  // only a vehicleTypeId and a type name. An empty Json leaves out validationPercent.
  add("linked-users/people-driver-suv",
      driver("people-driver-suv", "tomas.reyes@drivers.example.com", "TS-TOMAS", "Tomas Reyes", "+13475550202",
             Json::array({vehicle("tomas-1", "Cadillac", "Escalade", 2023, Json("suv")),
                          Json{{"id", "tomas-2"}, {"name", "Sprinter shuttle"}, {"vehicleTypeId", "sprinter"},
                               {"type", {{"name", "Van"}}}}}),
             Json()));
  // The fleet is empty, but a validation percent of 40 is still stored.
  add("linked-users/people-driver-nofleet",
      driver("people-driver-nofleet", "ines.costa@drivers.example.com", "TS-INES", "Ines Costa", "+13475550203",
             Json::array(), Json(40)));
  // This vehicle keeps brand, model and year at its top level, with a vehicleType object. It has
  // no mainInfo or base, unlike the vehicles built by `vehicle`.
  add("linked-users/people-driver-limo",
      driver("people-driver-limo", "victor.hale@drivers.example.com", "TS-VICTOR", "Victor Hale", "+13475550204",
             Json::array({Json{{"id", "victor-1"}, {"brand", "Lincoln"}, {"model", "MKT Stretch"}, {"year", 2019},
                               {"vehicleType", {{"id", "stretch-limousine"}, {"name", "Stretch Limousine"}}}}}),
             Json(85)));
  // The affiliate's areas are plain strings, unlike the drivers' objects that hold
  // formatted_address and name.
  add("linked-users/people-affiliate",
      Json{{"uid", "people-affiliate"}, {"email", "desk@bridge-cars.example.com"}, {"role", "affiliate"},
           {"subrole", ""}, {"code", "TS-BRIDGE"}, {"displayName", "Bridge Cars"}, {"phone", "+13475550206"},
           {"status", "active"}, {"areas", Json::array({"Newark, NJ"})}});

  // A driver community for sedans with one member.
  add("communities/community-sedan-drivers",
      Json{{"name", "Sedan drivers"}, {"role", "driver"}, {"subrole", ""}, {"vehicleType", Json::array({"sedan"})},
           {"dispatchers", Json::array()}});
  // The member repeats the uid, email and code of the sedan driver added above.
  add("communities/community-sedan-drivers/group/member-hana",
      Json{{"uid", "people-driver-sedan"}, {"email", "hana.mori@drivers.example.com"}, {"role", "driver"},
           {"code", "TS-HANA"}, {"displayName", "Hana Mori"}});

  // The operator account: a verified company admin with a company of its own.
  if (b.auth().find_account(kOperatorEmail)) return;
  // The operator gets a fresh id from crypto::random_id, so each seed run that creates the account
  // gives it a new uid.
  std::string operator_uid = crypto::random_id(28);
  auth::AuthService::AccountChange change;
  change.email = kOperatorEmail;
  change.uid = operator_uid;
  change.password = password;
  change.email_verified = true;
  change.display_name = "Korvane Operator";
  change.phone_number = "+12125550190";
  // The claims set the operator as company admin, with code TS-KORVANE and the operator flag set
  // to true.
  change.claims = Json{{"activeRole", "company-admin"}, {"role", "company-admin"}, {"activeSubrole", ""}, {"subrole", ""},
                       {"roles", Json::array({Json{{"slug", "company-admin"}}})}, {"code", "TS-KORVANE"},
                       {"operator", true}};
  // upsert_account creates the account with the shared seed password, with the email already
  // marked as verified.
  auto account = b.auth().upsert_account(change);
  // A failed account write throws, which aborts the whole seed run.
  if (!account.ok()) throw std::runtime_error("seeding failed: " + account.error().message);
  const std::string op = "users/" + operator_uid + "/";
  docs.push_back({"users/" + operator_uid, Json{{"uid", operator_uid}, {"email", kOperatorEmail},
                                                 {"displayName", "Korvane Operator"}, {"role", "company-admin"},
                                                 {"code", "TS-KORVANE"}, {"companyName", "KORVANE INC"}}});
  // The service type names op-sedan, the vehicle type added next under the same operator root.
  docs.push_back({op + "service-types/op-transfer", Json{{"name", "Transfer"}, {"type", "transfer"}, {"jobType", "point-to-point"},
                                                         {"vehicleType", Json::array({"op-sedan"})}, {"order", 1}}});
  // The vehicle type builds on the global "sedan" base.
  docs.push_back({op + "vehicle-types/op-sedan", Json{{"type", "Sedan"}, {"description", "Black sedan"}, {"passengers", 3},
                                                      {"luggage", 3}, {"order", 1}, {"base", "sedan"}, {"visible", true},
                                                      {"pictures", Json::array()}}});
  // Complete except the sales tax, which the operator's dispatch authority supplies.
  docs.push_back({op + "company-profiles/op-dispatch",
                  Json{{"name", "Korvane Dispatch"}, {"displayName", "Korvane Dispatch"},
                       {"address", "1 Liberty Plaza, New York, NY 10006"}, {"phones", Json::array({"+12125550190"})},
                       {"timeZone", "America/New_York"}, {"logo", Json::array({"https://korvane.test/logo.png"})},
                       {"active", true}, {"default", true}, {"order", 1}, {"ownerUserId", operator_uid},
                       {"coveredArea", {{"paths", Json::array()}, {"zoom", 9}, {"coordinates", point(40.7128, -74.006)}, {"fencesList", Json::array()}}},
                       {"saleTax", nullptr}, {"creditCardFee", 3}, {"mailList", kOperatorEmail},
                       {"smsPhoneTarget", "+12125550190"},
                       {"licenses", Json::array({Json{{"name", "TLC Base License"}, {"number", "B00001"}}})},
                       {"dispatchers", Json::array()}, {"serviceTypes", Json::array({"op-transfer"})},
                       {"vehicleTypes", Json::array({"op-sedan"})}, {"merchantAccount", nullptr},
                       {"commerce", {{"currency", "USD"}, {"distanceUnit", "mi"}}}, {"leadTime", 60},
                       {"editionLeadTime", 60}, {"cancelationLeadTime", 60},
                       {"webwidget", widget_settings("korvane.test")}, {"passengerApp", {{"logo", Json::array()}}}}});
  // The profile's single area is one 0.08-degree square, stored under the "0" key of a paths
  // object.
  docs.push_back({op + "company-profiles/op-dispatch/areas/area-manhattan",
                  Json{{"name", "Manhattan"}, {"formatted_address", "Manhattan, New York, NY"},
                       {"paths", {{"0", square(40.70, -74.02, 0.08)}}}}});
}

}  // namespace tessaro::seed
