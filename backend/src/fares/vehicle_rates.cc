/*
 * Answers a vehicle-rates request by checking the body, then loading the company profile, the
 * optional service type, the vehicle types and the override, bonus, tax and geofence collections
 * stored under the user. For a fresh quote it rates every vehicle type the service type lists, or
 * all of them when it lists none. For a re-rate it rates only the reservation's own vehicle and
 * swaps in the rule lists saved on the reservation. Each chosen vehicle goes through compute_fare
 * with the same FareRules, and the results are returned in one ratesPack array.
 */
#include "fares/vehicle_rates.h"

#include <algorithm>

#include "documents/value.h"
#include "fares/engine.h"

namespace tessaro::fares {

namespace {

// Every path segment must be a single, non-empty element of at most 1500 characters. An id such as
// "a/b" or ".." from the request could otherwise point the store at a different path.
bool plain_id_ok(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos && id.size() <= 1500;
}

// Returns nullopt both for a rejected segment and for an absent document, so callers cannot tell
// the two apart. The document's id is copied into the flattened value under "id".
std::optional<Json> load_doc(documents::DocumentStore& store, std::initializer_list<std::string> segments) {
  documents::Path path{segments};
  for (const auto& s : path.segments)
    if (!plain_id_ok(s)) return std::nullopt;
  auto data = store.get(path);
  if (!data) return std::nullopt;
  Json plain = documents::plain_value(*data);
  plain["id"] = path.id();
  return plain;
}

// A failed query passes its error straight back to the caller. Each document comes back flattened,
// with its id added under "id".
Result<std::vector<Json>> load_collection(documents::DocumentStore& store, const std::string& uid,
                                          const std::string& name) {
  documents::Query q;
  q.collection.segments = {"users", uid, name};
  auto docs = store.query(q);
  if (!docs.ok()) return docs.error();
  std::vector<Json> out;
  out.reserve(docs->size());
  for (const auto& d : *docs) {
    Json plain = documents::plain_value(d.data);
    plain["id"] = d.id;
    out.push_back(std::move(plain));
  }
  // The console's display order, then id: the engine applies rules in this order.
  std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
    // A missing or non-numeric "order" counts as 1e18, which puts it after every real order.
    // Orders 2, none, 1 come out as 1, 2, none, and stable_sort keeps the store's order among
    // equal keys.
    double oa = a.value("order", Json()).is_number() ? a["order"].get<double>() : 1e18;
    double ob = b.value("order", Json()).is_number() ? b["order"].get<double>() : 1e18;
    return oa < ob;
  });
  return out;
}

// An empty result means no usable id, and callers read it as "not given".
std::string id_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.value("id", Json()).is_string()) return value["id"].get<std::string>();
  return {};
}

// The rule list of that name stored with the fare being re-rated, when the request asks for the old rate.
const Json* stored_list(const Json& reservation, const char* name) {
  // "rateData" is searched before "ratesPack". The first of them that holds an array under `name`
  // wins.
  for (const char* key : {"rateData", "ratesPack"}) {
    auto fare = reservation.find(key);
    if (fare == reservation.end() || !fare->is_object()) continue;
    auto list = fare->find(name);
    if (list != fare->end() && list->is_array()) return &*list;
  }
  return nullptr;
}

std::vector<Json> as_vector(const Json& list) { return std::vector<Json>(list.begin(), list.end()); }

}  // namespace

Result<Json> rate_vehicles(documents::DocumentStore& store, const std::string& uid, const std::string& profile_id,
                           const Json& body) {
  // Malformed input is rejected before any store read.
  if (!body.is_object()) return invalid_argument("The body must be a JSON object.");
  auto res = body.find("reservation");
  if (res == body.end() || !res->is_object()) return invalid_argument("The body needs a \"reservation\" record.");
  const Json& reservation = *res;
  bool old_rate = false;
  // A null "oldRate" counts as absent, so the default is a fresh quote.
  if (auto it = body.find("oldRate"); it != body.end() && !it->is_null()) {
    if (!it->is_boolean()) return invalid_argument("\"oldRate\" must be true or false.");
    old_rate = it->get<bool>();
  }
  std::string old_vehicle;
  if (auto it = body.find("vehicleIdForOld"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) return invalid_argument("\"vehicleIdForOld\" must be a vehicle type id.");
    old_vehicle = it->get<std::string>();
  }

  FareRules rules;
  // Any rejected id in the path also reaches this not-found answer.
  auto profile = load_doc(store, {"users", uid, "company-profiles", profile_id});
  if (!profile) return not_found("This company profile does not exist.");
  rules.profile = std::move(*profile);
  rules.dispatch_authority = has_dispatch_authority(rules.profile);

  // The service type may be given as a bare id or as an object, under either key. If it cannot be
  // loaded, rating goes on with the default rules.service_type.
  std::string service_id = id_of(reservation.value("serviceTypeId", Json()));
  if (service_id.empty()) service_id = id_of(reservation.value("serviceType", Json()));
  if (!service_id.empty()) {
    if (auto service = load_doc(store, {"users", uid, "service-types", service_id})) rules.service_type = *service;
  }

  auto vehicles = load_collection(store, uid, "vehicle-types");
  if (!vehicles.ok()) return vehicles.error();
  std::vector<Json> chosen;
  if (old_rate) {
    // The vehicle is taken from "vehicleIdForOld", then "vehicleTypeId", then "vehicleType". If
    // all three are empty, only a vehicle type whose id is also empty can match.
    if (old_vehicle.empty()) old_vehicle = id_of(reservation.value("vehicleTypeId", Json()));
    if (old_vehicle.empty()) old_vehicle = id_of(reservation.value("vehicleType", Json()));
    for (const Json& v : *vehicles)
      if (v["id"] == old_vehicle) chosen.push_back(v);
    // A vehicle type deleted since the booking is rated with the sheet stored on the reservation.
    const Json& snapshot = reservation.value("vehicleType", Json());
    if (chosen.empty() && snapshot.is_object() && id_of(snapshot) == old_vehicle && snapshot.contains("rates"))
      chosen.push_back(snapshot);
  } else {
    // Vehicles are filtered only when the service type holds a "vehicleType" array, whose entries
    // may be ids or objects. Otherwise every vehicle type is quoted.
    const Json& offered = rules.service_type.value("vehicleType", Json());
    for (const Json& v : *vehicles) {
      if (offered.is_array() &&
          std::none_of(offered.begin(), offered.end(), [&](const Json& o) { return id_of(o) == v["id"]; }))
        continue;
      chosen.push_back(v);
    }
  }

  // All four collections are loaded before any result is checked. The first failure, in the order
  // overrides, bonuses, taxes, geofences, is the one returned.
  auto overrides = load_collection(store, uid, "overrides");
  auto bonuses = load_collection(store, uid, "bonuses");
  auto taxes = load_collection(store, uid, "taxes");
  auto geofences = load_collection(store, uid, "geofences");
  for (auto* r : {&overrides, &bonuses, &taxes, &geofences})
    if (!r->ok()) return r->error();
  rules.overrides = std::move(*overrides);
  rules.bonuses = std::move(*bonuses);
  rules.taxes = std::move(*taxes);
  // The stored overrides and promo codes replace the current ones whole, but the stored taxes are
  // filtered first. A list missing from the reservation leaves the current collection in place.
  if (old_rate) {  // re-rating keeps the rules the fare was first calculated with
    if (const Json* l = stored_list(reservation, "enabledOverrides")) rules.overrides = as_vector(*l);
    if (const Json* l = stored_list(reservation, "enabledPromoCodes")) rules.bonuses = as_vector(*l);
    if (const Json* l = stored_list(reservation, "enabledTaxes")) {
      rules.taxes.clear();
      for (const Json& t : *l)  // the platform's charges are added afresh, never taken from the record
        if (!(t.is_object() && t.value("id", Json()).is_string() && t["id"].get<std::string>().rfind("system:", 0) == 0))
          rules.taxes.push_back(t);
    }
  }
  // Fences are keyed by geofence id so the engine can look them up.
  for (const Json& g : *geofences) rules.fences.emplace(g["id"].get<std::string>(), read_fence(g["id"], g));

  Json pack = Json::array();
  // The pack keeps the vehicle collection's sorted order. If no vehicle was chosen, it is an empty
  // array.
  for (const Json& v : chosen) {
    Json fare = compute_fare(reservation, v, rules);
    pack.push_back(Json{{"vehicleTypeId", v["id"]}, {"vehicle", v}, {"fare", std::move(fare)}});
  }
  return Json{{"ratesPack", std::move(pack)}};
}

}  // namespace tessaro::fares
