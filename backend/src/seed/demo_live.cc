// Live positions: drivers sharing (one with a trip under way), one stale, one at 0,0 (no usable
// position), one that never shared, one that stopped sharing, four within a few hundred metres of
// each other in Midtown, and reservations of the next 90 days in every assignment state.
#include "seed/demo_live.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

#include "documents/value.h"
#include "geo/roads.h"
#include "live/locations.h"
#include "seed/demo_geo.h"

namespace tessaro::seed {

namespace {

// In seconds, because `now` below is in seconds.
constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;

// One demo driver. lat and lng are unused when position is 0.
struct LiveDriver {
  const char* uid;
  const char* first;
  const char* last;
  const char* email;
  bool account;       // signs in (demo password) and can report positions
  int position;       // 0 never shared, 1 sharing, 2 sharing off
  double lat, lng;
  int64_t age_s;      // how long before the seeding moment the last report came
};

// Four around Times Square lie within 300 m of each other; every other position is more than 15 km
// from them and from each other, so at zoom 8 (54 px is about 12.5 km there) the four are the one
// cluster and the rest single points.
const LiveDriver kDrivers[] = {
    {"live-driver-marco", "Marco", "Silva", "marco.silva@drivers.tessaro.test", true, 1, 40.7357, -74.1724, 40},
    {"live-driver-priya", "Priya", "Shah", "priya.shah@drivers.tessaro.test", true, 1, 40.6413, -73.7781, 90},
    {"live-driver-owen", "Owen", "Brooks", "owen.brooks@drivers.tessaro.test", false, 1, 40.9312, -73.8988, 45 * kMinute},
    {"live-driver-felix", "Felix", "Ward", "felix.ward@drivers.tessaro.test", false, 1, 0.0, 0.0, 60},
    {"live-driver-rosa", "Rosa", "Diaz", "rosa.diaz@drivers.tessaro.test", true, 0, 0, 0, 0},
    {"live-driver-kenji", "Kenji", "Ito", "kenji.ito@drivers.tessaro.test", false, 2, 0, 0, 2 * kHour},
    {"live-driver-amara", "Amara", "Okafor", "amara.okafor@drivers.tessaro.test", false, 1, 40.7580, -73.9855, 30},
    {"live-driver-bruno", "Bruno", "Costa", "bruno.costa@drivers.tessaro.test", false, 1, 40.7592, -73.9840, 75},
    {"live-driver-chloe", "Chloe", "Martin", "chloe.martin@drivers.tessaro.test", false, 1, 40.7570, -73.9868, 120},
    {"live-driver-dmitri", "Dmitri", "Volkov", "dmitri.volkov@drivers.tessaro.test", false, 1, 40.7585, -73.9830, 200},
    {"live-driver-elena", "Elena", "Rossi", "elena.rossi@drivers.tessaro.test", false, 1, 40.5795, -74.1502, 150},
};

// Driver claims: the role, its code, and the owning admin's uid and e-mail.
Json role_claims(const std::string& admin_uid, const std::string& admin_email, const std::string& code) {
  return Json{{"activeRole", "driver"}, {"role", "driver"}, {"activeSubrole", ""}, {"subrole", ""},
              {"roles", Json::array({Json{{"slug", "driver"}}})}, {"code", code},
              {"ownerUid", admin_uid}, {"ownerEmail", admin_email}};
}

// The first name in upper case after "TS-"; for example, "Abc" gives TS-ABC.
std::string code_of(const LiveDriver& d) {
  std::string code = "TS-";
  for (const char* c = d.first; *c; ++c) code += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  return code;
}

// The address serves as both formatted_address and description, and the postal code builds the
// reference.
Json place(const std::string& address, const std::string& postal, double lat, double lng) {
  return Json{{"formatted_address", address}, {"description", address}, {"reference", "place-live-" + postal},
              {"postalCode", postal}, {"coordinates", {{"lat", lat}, {"lng", lng}}}};
}

}  // namespace

void add_demo_live(app::Backend& b, std::vector<SeedDocument>& docs, const std::string& admin_uid,
                   const std::string& admin_email, const std::string& password, int64_t now_ms) {
  // Documents use seconds; positions are recorded in milliseconds.
  const int64_t now = now_ms / 1000;
  const std::string root = "users/" + admin_uid + "/";
  // The table must exist before the loop records any position.
  live::ensure_location_table(b.database());

  // Every driver gets a linked-user document under the admin. Only drivers with `account` also get
  // a sign-in account, their own user document and the reverse link.
  for (const LiveDriver& d : kDrivers) {
    std::string name = std::string(d.first) + " " + d.last;
    std::string code = code_of(d);
    docs.push_back({root + "linked-users/" + d.uid,
                    Json{{"uid", d.uid}, {"email", d.email}, {"role", "driver"}, {"subrole", ""}, {"code", code},
                         {"name", d.first}, {"lastname", d.last}, {"displayName", name},
                         {"phones", Json::array({"+13475550300"})}, {"status", "active"},
                         {"timestamp", documents::make_timestamp({now - 14 * kDay, 0})},
                         {"areas", Json::array({Json{{"formatted_address", "New York, NY, USA"}, {"name", "New York"}}})},
                         {"fleet", Json::array()}}});
    if (d.account) {
      auth::AuthService::AccountChange change;
      change.email = d.email;
      change.uid = d.uid;
      change.password = password;
      change.email_verified = true;
      change.display_name = name;
      change.phone_number = "+13475550300";
      change.claims = role_claims(admin_uid, admin_email, code);
      auto account = b.auth().upsert_account(change);
      // A failed account aborts the whole seed with an exception.
      if (!account.ok()) throw std::runtime_error("seeding failed: " + account.error().message);
      docs.push_back({std::string("users/") + d.uid, Json{{"uid", d.uid}, {"email", d.email}, {"displayName", name},
                                                          {"role", "driver"}, {"code", code}}});
      // The driver's side of the link.
      docs.push_back({std::string("users/") + d.uid + "/linked-users/" + admin_uid,
                      Json{{"uid", admin_uid}, {"email", admin_email}, {"role", "company-admin"}, {"subrole", ""},
                           {"displayName", "Tessaro Demo Limousine"}, {"companyName", "Tessaro Demo Limousine"},
                           {"timestamp", documents::make_timestamp({now - 14 * kDay, 0})}}});
    }
    // Position 1 is recorded as sharing and 2 as not sharing, each stamped age_s seconds before
    // now_ms; 0 records nothing. A 0,0 position is stored like any other.
    if (d.position != 0)
      live::record_position(b.database(), d.uid, d.position == 1, d.lat, d.lng, now_ms - d.age_s * 1000);
  }

  // Reservations: copies of a generated New York one, so that every field the screens read is there.
  const std::string template_path = root + "reservations/res-1042";
  // Reservation 1042 must already be among `docs`, so this must run after the reservations are
  // generated.
  Json base;
  for (const auto& doc : docs)
    if (doc.path == template_path) base = doc.data;
  if (!base.is_object()) throw std::runtime_error("seeding failed: the live fixtures need reservation 1042");
  // Drops fields tied to that fixture so the copies do not inherit its duplication, round trip or
  // assignment state.
  for (const char* key : {"duplication", "roundTrip", "seedFixture", "flashAssignment", "tlcAssignmentSnapshot",
                          "directAssignmentPreviousState", "quoteSentAt"})
    base.erase(key);
  base["transactions"] = Json::array();
  base["paymentStatus"] = "payment-unpaid";
  base["waypoints"] = Json::array();
  // Plain transfers: no flight, no airport geofence.
  for (const char* key : {"flightAirline", "flightNumber", "flightIata", "flightIcao", "flightCode", "flightPack"})
    base[key] = nullptr;
  // Every copy becomes a plain point-to-point transfer with no airport geofences or
  // meet-and-greet.
  base["serviceType"] = Json{{"id", "st-transfer"}, {"name", "Point-to-point transfer"}};
  base["serviceTypeId"] = "st-transfer";
  base["jobType"] = Json{{"id", "point-to-point"}, {"name", "Point-to-point transfer"}};
  base["geofences"] = Json::array();
  base["meetAndGreet"] = false;

  const Json newark_airport = place("Newark Liberty International Airport Terminal B, Newark, NJ 07114", "07114", 40.6895, -74.1745);
  const Json exchange_place = place("Exchange Place, Jersey City, NJ 07302", "07302", 40.7163, -74.0330);
  const Json rockefeller = place("45 Rockefeller Plaza, New York, NY 10111", "10111", 40.7587, -73.9787);
  const Json met = place("1000 5th Ave, New York, NY 10028", "10028", 40.7794, -73.9632);
  const Json brooklyn = place("Brooklyn Museum, 200 Eastern Pkwy, Brooklyn, NY 11238", "11238", 40.6712, -73.9636);

  // One copy per fixture; `offset_s` runs from 1 minute before now to 89 days after.
  struct Fixture {
    const char* id;
    int64_t number;
    int64_t offset_s;  // pickup relative to the seeding moment
    const char* reservation_status;
    const char* driver_status;
    const char* assigned;  // e-mail, or empty
    bool direct;
    const char* trip_status;
  };
  // The trip status of every fixture except the trip under way.
  const char* const kNotStarted = "b2UwM5EsIfoOvt9clkoA";
  const Fixture fixtures[] = {
      // The trip under way: Marco is on his way from Newark to the pickup at the airport.
      {"res-live-active", 9201, 15 * kMinute, "reservation-confirmed", "driver-assigned", "marco.silva@drivers.tessaro.test", true, "atIamyJfP8XDbTfNuPNP"},
      {"res-live-due", 9202, -1 * kMinute, "reservation-confirmed", "driver-assigned", "priya.shah@drivers.tessaro.test", false, kNotStarted},
      {"res-live-cancelled", 9203, 2 * kHour, "reservation-cancelled", "driver-unassigned", "", false, kNotStarted},
      {"res-live-unassigned", 9204, 3 * kHour, "reservation-pending", "driver-unassigned", "", false, kNotStarted},
      {"res-live-offered", 9205, 5 * kHour, "reservation-confirmed", "driver-offered", "", false, kNotStarted},
      {"res-live-accepted", 9206, kDay, "reservation-confirmed", "driver-accepted", "", false, kNotStarted},
      {"res-live-pre-assigned", 9207, kDay + 3 * kHour, "reservation-confirmed", "driver-pre-assigned", "", false, kNotStarted},
      {"res-live-on-hold", 9208, 2 * kDay, "reservation-pending", "driver-on-hold", "", false, kNotStarted},
      {"res-live-assigned", 9209, 2 * kDay + 5 * kHour, "reservation-confirmed", "driver-assigned", "priya.shah@drivers.tessaro.test", false, kNotStarted},
      {"res-live-direct", 9210, 3 * kDay, "reservation-confirmed", "driver-assigned", "owen.brooks@drivers.tessaro.test", true, kNotStarted},
      {"res-live-taken", 9211, 4 * kDay, "reservation-confirmed", "driver-taken", "", false, kNotStarted},
      {"res-live-quoted", 9212, 6 * kDay, "Eni0aM7IqPYqG7ZYCPBn", "driver-unassigned", "", false, kNotStarted},
      {"res-live-20-days", 9213, 20 * kDay, "reservation-pending", "driver-unassigned", "", false, kNotStarted},
      {"res-live-60-days", 9214, 60 * kDay, "reservation-confirmed", "driver-offered", "", false, kNotStarted},
      {"res-live-89-days", 9215, 89 * kDay, "reservation-confirmed", "driver-unassigned", "", false, kNotStarted},
  };
  for (const Fixture& f : fixtures) {
    Json r = base;
    r["readableId"] = f.number;
    r["day"] = now + f.offset_s;
    r["createdAt"] = documents::make_timestamp({now - 2 * kDay, 0});
    r["updatedAt"] = documents::make_timestamp({now - kDay, 0});
    r["reservationStatus"] = f.reservation_status;
    r["driverStatus"] = f.driver_status;
    r["tripStatus"] = f.trip_status;
    r["directAssignment"] = f.direct;
    // An empty `assigned` string means no driver: assignedDriver is null, there are no accepted
    // offers and no driver amount.
    r["assignedDriver"] = *f.assigned ? Json(f.assigned) : Json(nullptr);
    r["acceptedOffers"] = *f.assigned ? 1 : 0;
    r["driverAmount"] = *f.assigned ? Json(60) : Json(nullptr);
    // Only 9201, the trip under way, gets the airport pickup, its own drop-off and a stop; every
    // other fixture shares one pickup and one drop-off.
    r["pu"] = f.number == 9201 ? newark_airport : rockefeller;
    r["do"] = f.number == 9201 ? met : brooklyn;
    r["waypoints"] = Json::array();
    if (f.number == 9201) {
      Json stop = exchange_place;
      // The stop carries a waiting time of 10.
      stop["waitingTime"] = 10;
      r["waypoints"] = Json::array({stop});
    }
    Json path = Json::array();
    // Straight-line path: pickup, then each stop (`waypoints` is an array), then drop-off.
    for (const Json* p : {&r["pu"], &r["waypoints"], &r["do"]}) {
      if (p->is_array()) {
        for (const Json& s : *p) path.push_back(s["coordinates"]);
      } else {
        path.push_back((*p)["coordinates"]);
      }
    }
    std::vector<geo::LatLng> line;
    for (const Json& p : path) line.push_back({p["lat"].get<double>(), p["lng"].get<double>()});
    r["path"] = std::move(path);
    // The straight-line distance is set first, so path and distance exist even where the road
    // graph has no route.
    r["distanceMeters"] = geo::path_metres(line);
    r["miles"] = std::round(r["distanceMeters"].get<double>() / 1609.344 * 100) / 100;
    // Replaces path, distance and miles with the road route when the graph routes all points;
    // otherwise the straight-line values stay.
    reroute_demo_reservation(r, "mi");  // the road graph's route where it reaches
    // `f.id + 9` skips the "res-live-" prefix; for example, res-live-due gives live-due.
    r["seedFixture"] = std::string("live-") + (f.id + 9);
    docs.push_back({root + "reservations/" + f.id, std::move(r)});
  }
}

}  // namespace tessaro::seed
