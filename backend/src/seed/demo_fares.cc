/*
 * Adds pricing rules to the demo documents and then reprices the seeded reservations through the
 * fare engine. Geofences, overrides, bonuses and taxes are appended to `docs` first. One pass then
 * sorts the documents by collection: pointer maps for vehicle types, service types and company
 * profiles, and copied lists for the rule collections, each copy given its id from the path. The
 * flat rates and the dispatch claim are written through those pointers, so they must come before
 * the per-profile FareRules are built, because those copy the profile. Last, each eligible
 * reservation gets the engine's fare, and its transactions and driver share follow the new price.
 */
#include "seed/demo_fares.h"

#include <cmath>
#include <map>
#include <set>

#include "fares/engine.h"

namespace tessaro::seed {

namespace {

// Keeps the points in the given order. The polygon is not closed, because the first point is never
// repeated at the end.
Json polygon(std::initializer_list<std::pair<double, double>> points) {
  Json path = Json::array();
  for (auto [lat, lng] : points) path.push_back(Json{{"lat", lat}, {"lng", lng}});
  return path;
}

// The centre is the polygon's first vertex, not a computed middle, so `path` must not be empty.
// The same path is stored twice: as `path` and as the only ring of `paths`.
Json geofence(const std::string& name, const std::string& code, int order, const Json& path) {
  return Json{{"name", name}, {"code", code}, {"order", order}, {"zoom", 13},
              {"center", path[0]}, {"path", path}, {"paths", Json::array({Json{{"points", path}}})}};
}

// Gives [{id}, ...], the shape rules use for `companyProfiles`.
Json profiles(std::initializer_list<const char*> ids) {
  Json list = Json::array();
  for (const char* id : ids) list.push_back(Json{{"id", id}});
  return list;
}

// Defaults are enabled, not geofenced, and no vehicle or service restriction. `update` lets
// `fields` overwrite any of them, which is how bonus-lga below turns `geofenced` on and sets its
// fence.
Json rule(Json fields, int order) {
  Json r{{"enabled", true}, {"geofenced", false}, {"fence", nullptr}, {"geofenceType", nullptr},
         {"vehicleTypes", Json::array()}, {"serviceTypes", Json::array()}, {"order", order}};
  r.update(fields);
  return r;
}

// Goes through fares::to_cents, so seeded amounts are rounded by the same rule the engine uses.
double round2(double x) { return static_cast<double>(fares::to_cents(x)) / 100; }

// Fixtures whose money is part of their meaning (docs/seed.md) keep their figures.
const std::set<std::string> kFixedFigures = {"res-1043", "res-1044", "res-1045", "res-1047"};

// Transactions and the driver's share follow the new price.
void reprice_money(Json& r, double old_price, double price) {
  // Amounts are compared in cents, not as doubles. A transaction equal to the old price becomes
  // the new price, one equal to 40% of it becomes 40% of the new price, and any other amount
  // stays. For example, with old 100 and new 120: 100 becomes 120, 40 becomes 48, and 25 is
  // unchanged.
  if (r.contains("transactions") && r["transactions"].is_array()) {
    for (Json& t : r["transactions"]) {
      // Entries that are not objects or have no numeric amount are skipped, so get<double> never
      // sees a non-number.
      if (!t.is_object() || !t.value("amount", Json()).is_number()) continue;
      int64_t cents = fares::to_cents(t["amount"].get<double>());
      if (cents == fares::to_cents(old_price)) t["amount"] = price;
      else if (cents == fares::to_cents(round2(old_price * 0.4))) t["amount"] = round2(price * 0.4);
    }
  }
  // Only a driver share that is already numeric is reset, to 70% of the new price; for example,
  // 120 gives 84.
  if (r.value("driverAmount", Json()).is_number()) r["driverAmount"] = round2(price * 0.7);
}

}  // namespace

// Every document added here sits under the admin's `users/<uid>/` tree.
void apply_demo_fares(std::vector<SeedDocument>& docs, const std::string& uid) {
  const std::string root = "users/" + uid + "/";
  auto add = [&](const std::string& collection, const std::string& id, Json data) {
    docs.push_back({root + collection + "/" + id, std::move(data)});
  };

  // Geofences beside the airport and Manhattan ones: LaGuardia, and the Queens-Midtown tunnel for a toll.
  add("geofences", "geofence-lga",
      geofence("LaGuardia Airport", "LGA", 3, polygon({{40.7860, -73.8910}, {40.7860, -73.8540}, {40.7650, -73.8540},
                                                       {40.7650, -73.8910}})));
  // The `through` toll tax below refers to this fence by id; the LaGuardia fence is used by the
  // LGA5 bonus and by the flat rates.
  add("geofences", "geofence-midtown-tunnel",
      geofence("Queens-Midtown Tunnel", "QMT", 4, polygon({{40.7480, -73.9700}, {40.7480, -73.9500}, {40.7400, -73.9500},
                                                           {40.7400, -73.9700}})));

  // A 15% rule whose time window crosses midnight, with no weekdays and no date range. It lists
  // three profiles and also names one in `companyProfile`.
  add("overrides", "override-late-night",
      rule({{"name", "Late night surcharge"}, {"code", "NIGHT"}, {"type", "percentage"}, {"value", 15},
            {"startTime", "22:00"}, {"endTime", "05:00"}, {"repeatEvery", Json::array()},
            {"startDatetime", nullptr}, {"endDatetime", nullptr},
            {"companyProfiles", profiles({"cp-new-york", "cp-chicago", "cp-montreal"})},
            {"companyProfile", Json{{"id", "cp-new-york"}}}}, 1));
  // A fixed +10 limited to the days in `repeatEvery` and to pickups (`pu`) in geofence-jfk. That
  // fence is not added here; it comes from the documents passed in.
  add("overrides", "override-weekend-jfk",
      rule({{"name", "Weekend JFK pickup"}, {"code", "WKND-JFK"}, {"type", "fixed"}, {"value", 10},
            {"repeatEvery", Json::array({0, 6})}, {"startTime", nullptr}, {"endTime", nullptr},
            {"startDatetime", nullptr}, {"endDatetime", nullptr},
            {"companyProfiles", profiles({"cp-new-york"})}, {"companyProfile", Json{{"id", "cp-new-york"}}},
            {"geofenced", true}, {"fence", "geofence-jfk"}, {"geofenceType", "pu"}}, 2));
  // The negative value makes this percentage override a discount.
  add("overrides", "override-monday-morning",
      rule({{"name", "Monday morning discount"}, {"code", "MON-AM"}, {"type", "percentage"}, {"value", -5},
            {"repeatEvery", Json::array({1})}, {"startTime", "06:00"}, {"endTime", "09:00"},
            {"startDatetime", nullptr}, {"endDatetime", nullptr},
            {"companyProfiles", profiles({"cp-chicago"})}, {"companyProfile", Json{{"id", "cp-chicago"}}}}, 3));

  // Bonuses use the same rule shape as overrides; their `order` numbers are counted apart from the
  // overrides'.
  add("bonuses", "bonus-vip",
      rule({{"name", "VIP credit"}, {"code", "VIP25"}, {"type", "fixed"}, {"value", 25},
            {"startDatetime", nullptr}, {"endDatetime", nullptr}}, 3));
  add("bonuses", "bonus-lga",
      rule({{"name", "LaGuardia drop-off"}, {"code", "LGA5"}, {"type", "percentage"}, {"value", 5},
            {"startDatetime", nullptr}, {"endDatetime", nullptr}, {"geofenced", true}, {"fence", "geofence-lga"},
            {"geofenceType", "do"}}, 4));

  // A tax is a rule with `showChargeAtTheEnd` false and an empty `companyProfiles` when the caller
  // gave none.
  auto tax = [&](const std::string& id, Json fields, int order) {
    Json t = rule(std::move(fields), order);
    t["showChargeAtTheEnd"] = false;
    if (!t.contains("companyProfiles")) t["companyProfiles"] = Json::array();
    add("taxes", id, std::move(t));
  };
  tax("tax-fuel", Json{{"name", "Fuel surcharge"}, {"type", "percentage"}, {"percentageType", "base"}, {"value", 2},
                       {"taxable", true}}, 1);
  tax("tax-airport-access", Json{{"name", "Airport access fee"}, {"type", "fixed"}, {"value", 5}, {"taxable", false},
                                 {"geofenced", true}, {"fence", "geofence-jfk"}, {"geofenceType", "pu-do"}}, 2);
  // A fixed 6.94 charged on the tunnel fence with geofenceType `through`.
  tax("tax-tunnel", Json{{"name", "Queens-Midtown Tunnel toll"}, {"type", "fixed"}, {"value", 6.94}, {"taxable", false},
                         {"geofenced", true}, {"fence", "geofence-midtown-tunnel"}, {"geofenceType", "through"}}, 3);
  tax("tax-chicago", Json{{"name", "Chicago ground transportation tax"}, {"type", "fixed"}, {"value", 1.5},
                          {"taxable", false}, {"companyProfiles", profiles({"cp-chicago"})}}, 4);
  tax("tax-quebec", Json{{"name", "Quebec sales tax"}, {"type", "percentage"}, {"percentageType", "total"},
                         {"value", 9.975}, {"taxable", false}, {"companyProfiles", profiles({"cp-montreal"})}}, 5);

  // These maps point into `docs`, which stays valid only while the vector does not grow. Every
  // push happens above this line, and the passes below add no documents.
  std::map<std::string, Json*> vehicles, services, profiles_by_id;
  std::vector<Json> geofences;
  std::vector<Json> overrides, bonuses, taxes;
  // The path's last segment; for example, users/u/taxes/tax-fuel gives tax-fuel.
  auto id_of = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  // Matches only direct children of the collection: users/u/taxes/x matches, but
  // users/u/taxes/x/sub does not, because no further slash may follow the prefix.
  auto in = [&](const std::string& path, const char* collection) {
    std::string prefix = root + collection + "/";
    return path.rfind(prefix, 0) == 0 && path.find('/', prefix.size()) == std::string::npos;
  };
  for (auto& d : docs) {
    // The rule lists keep this copy with `id` added. The typed maps point at the stored data, so
    // later edits reach the seeded documents.
    Json with_id = d.data;
    with_id["id"] = id_of(d.path);
    if (in(d.path, "vehicle-types")) vehicles[id_of(d.path)] = &d.data;
    else if (in(d.path, "service-types")) services[id_of(d.path)] = &d.data;
    else if (in(d.path, "company-profiles")) profiles_by_id[id_of(d.path)] = &d.data;
    else if (in(d.path, "geofences")) geofences.push_back(with_id);
    else if (in(d.path, "overrides")) overrides.push_back(with_id);
    else if (in(d.path, "bonuses")) bonuses.push_back(with_id);
    else if (in(d.path, "taxes")) taxes.push_back(with_id);
  }

  // A flat rate from LaGuardia to Manhattan on every sheet, beside the JFK one.
  for (auto& [id, v] : vehicles) {
    // Adds an LGA-MAN flat rate priced 45 above the sheet's base price, which counts as 0 when
    // absent; for example, base 75 gives 120. `rates.flat` is created if it is missing.
    Json& flat = (*v)["rates"]["flat"];
    double base = (*v)["rates"]["base"].value("price", 0.0);
    flat.push_back(Json{{"code", "LGA-MAN"}, {"name", "LaGuardia to Manhattan"}, {"pu", "geofence-lga"},
                        {"do", "geofence-manhattan"}, {"price", base + 45}});
  }

  // The New York profile is a TLC base that dispatches: its trips carry the platform's charges.
  bool any_authority = false;
  // A New York claim is written only when no profile already has authority and the cp-new-york
  // profile exists, so an existing authority is left untouched.
  for (auto& [id, p] : profiles_by_id) any_authority = any_authority || fares::has_dispatch_authority(*p);
  if (!any_authority && profiles_by_id.count("cp-new-york")) {
    Json& ny = *profiles_by_id["cp-new-york"];
    ny["tlcBaseClaim"] = Json{{"status", "approved"}, {"dispatchEligible", true}, {"dispatchEnabled", true},
                              {"baseNumber", "B09999"}};
    ny["saleTax"] = 8.875;
  }

  // Built after the profile edits because `rules.profile` is a copy. Each profile gets every
  // override, bonus, tax and fence, with no filtering here.
  std::map<std::string, fares::FareRules> rules_by_profile;
  for (auto& [id, p] : profiles_by_id) {
    fares::FareRules rules;
    rules.profile = *p;
    rules.profile["id"] = id;
    rules.dispatch_authority = fares::has_dispatch_authority(*p);
    rules.overrides = overrides;
    rules.bonuses = bonuses;
    rules.taxes = taxes;
    // Fences are keyed by the document id taken from the path.
    for (const Json& g : geofences) rules.fences.emplace(g["id"].get<std::string>(), fares::read_fence(g["id"], g));
    rules_by_profile.emplace(id, std::move(rules));
  }

  for (auto& d : docs) {
    // Only direct reservation documents are repriced; ids in kFixedFigures keep their seeded
    // money.
    if (!in(d.path, "reservations") || kFixedFigures.count(id_of(d.path))) continue;
    Json& r = d.data;
    // Skips records with autoRate false or without an object `rateData`. A missing autoRate counts
    // as automatic.
    if (r.value("autoRate", true) == false || !r.value("rateData", Json()).is_object()) continue;
    auto profile = rules_by_profile.find(r.value("companyProfileId", ""));
    auto vehicle = vehicles.find(r.value("vehicleTypeId", ""));
    // A reservation whose profile or vehicle type is not among the seeded ones keeps its price.
    if (profile == rules_by_profile.end() || vehicle == vehicles.end()) continue;
    fares::FareRules& rules = profile->second;
    auto service = services.find(r.value("serviceTypeId", ""));
    // `service_type` is set on every pass because `rules` is shared by all reservations of a
    // profile. Without this reset, a reservation with no known service type would inherit the
    // previous one's.
    rules.service_type = service == services.end() ? Json::object() : *service->second;
    // The sheet is a copy with its id added, so the stored vehicle document gets no `id`.
    Json sheet_vehicle = *vehicle->second;
    sheet_vehicle["id"] = vehicle->first;
    Json fare = fares::compute_fare(r, sheet_vehicle, rules);
    // Read before `price` is overwritten, because reprice_money needs it to recognise which
    // amounts held the old price; it is 0 when absent.
    double old_price = r.value("price", Json()).is_number() ? r["price"].get<double>() : 0.0;
    double price = fare["price"].get<double>();
    r["rateData"] = fare;
    r["ratesPack"] = fare;
    r["price"] = price;
    r["generatedPrice"] = price;
    // Copies the profile's sale tax (0 when none) into the reservation's profile snapshot, so the
    // 8.875 set above reaches New York reservations.
    r["companyProfile"]["saleTax"] = rules.profile.value("saleTax", Json(0));
    reprice_money(r, old_price, price);
  }
}

}  // namespace tessaro::seed
