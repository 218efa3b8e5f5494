// The demo company's reservations: about 400 trips from 120 days back to 180 days ahead over three
// company profiles, with every status, payment situation and older record shape the console reads.
// Deterministic: the same day gives the same records. Named fixtures are listed in docs/seed.md.
#include <algorithm>
#include <cmath>
#include <map>

#include "documents/value.h"
#include "platform/files.h"
#include "reservations/service.h"
#include "seed/demo_geo.h"
#include "seed/seed.h"

namespace tessaro::seed {

namespace {

// Seconds per day; every day offset and the midnight floor of `now` are built from it.
constexpr int64_t kDay = 86400;
// Number of generated records. The last generated number is kFirstReadableId + 399, so the range
// holds exactly 400 reservations.
constexpr int kDemoCount = 400;

// A small deterministic generator (64-bit LCG); std:: distributions differ between libraries.
struct Dice {
  // Advanced on every draw. Each record builds a fresh Dice from its own number, so one record's
  // draws never shift another's.
  uint64_t state;
  // Runs the seed through one LCG step before the first draw, so small seeds such as consecutive
  // reservation numbers do not start from nearly equal states.
  explicit Dice(uint64_t seed) : state(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Returns the top 31 bits of the state, because the low bits of a power-of-two LCG repeat with
    // short periods.
    return static_cast<uint32_t>(state >> 33);
  }
  // Inclusive on both ends and needs high >= low. For example, between(0, 2) is next() % 3 and
  // yields 0, 1 or 2; between(-120, 180) takes the value modulo 301 and shifts it down by 120.
  int between(int low, int high) { return low + static_cast<int>(next() % static_cast<uint32_t>(high - low + 1)); }
};

// Rounds to cents, for example 130.456 becomes 13045.6, rounds to 13046 and comes back as 130.46.
double round2(double x) { return std::round(x * 100) / 100; }
// Wraps whole seconds as a document timestamp with zero nanoseconds.
Json ts(int64_t seconds) { return documents::make_timestamp({seconds, 0}); }

// One bookable address; `postal` also feeds the place reference in place_json.
struct Place {
  const char* address;
  const char* postal;
  double lat, lng;
};

// A company profile with its own addresses and airport. `places` must not be empty, because
// generated() draws an index in [0, size - 1].
struct Profile {
  const char* id;
  const char* name;
  const char* zone;
  int utc_offset_hours;  // standard time; good enough for demo wall times
  const char* currency;
  const char* unit;
  std::vector<Place> places;
  Place airport;
  const char* airport_code;
};

// Built once on first call as a function-local static. Index 0 must stay New York, since
// generated() and demo_reservation_documents() pick profiles by position.
const std::vector<Profile>& profiles() {
  static const std::vector<Profile> list = {
      {"cp-new-york", "Tessaro Demo Limousine", "America/New_York", -5, "USD", "mi",
       {{"350 5th Ave, New York, NY 10118, USA", "10118", 40.7484, -73.9857},
        {"200 Park Ave, New York, NY 10166, USA", "10166", 40.7536, -73.9767},
        {"1 Wall St, New York, NY 10005, USA", "10005", 40.7074, -74.0113},
        {"768 5th Ave, New York, NY 10019, USA", "10019", 40.7644, -73.9743},
        {"620 Atlantic Ave, Brooklyn, NY 11217, USA", "11217", 40.6826, -73.9754},
        {"1 Hudson Yards, New York, NY 10001, USA", "10001", 40.7539, -74.0003}},
       {"John F. Kennedy International Airport (JFK), Queens, NY 11430, USA", "11430", 40.6413, -73.7781},
       "JFK"},
      {"cp-chicago", "Tessaro Demo Limousine Chicago", "America/Chicago", -6, "USD", "mi",
       {{"233 S Wacker Dr, Chicago, IL 60606, USA", "60606", 41.8789, -87.6359},
        {"875 N Michigan Ave, Chicago, IL 60611, USA", "60611", 41.8989, -87.6229},
        {"1060 W Addison St, Chicago, IL 60613, USA", "60613", 41.9484, -87.6553},
        {"111 S Michigan Ave, Chicago, IL 60603, USA", "60603", 41.8796, -87.6237}},
       {"O'Hare International Airport (ORD), Chicago, IL 60666, USA", "60666", 41.9742, -87.9073},
       "ORD"},
      {"cp-montreal", "Tessaro Demo Limousine Montreal", "America/Toronto", -5, "CAD", "km",
       {{"1000 Rue de la Gauchetiere O, Montreal, QC H3B 4W5, Canada", "H3B 4W5", 45.4987, -73.5669},
        {"1 Pl. Ville Marie, Montreal, QC H3B 2B6, Canada", "H3B 2B6", 45.5017, -73.5688},
        {"4777 Pierre-de Coubertin Ave, Montreal, QC H1V 1B3, Canada", "H1V 1B3", 45.5579, -73.5516}},
       {"Montreal-Trudeau International Airport (YUL), Dorval, QC H4Y 1H1, Canada", "H4Y 1H1", 45.4706, -73.7408},
       "YUL"},
  };
  // Returned by reference; callers keep references into it for the whole run.
  return list;
}

// The address fills both formatted_address and description, and the reference is derived from the
// postal code. Places that share a postal code therefore share a reference.
Json place_json(const Place& p) {
  return Json{{"formatted_address", p.address}, {"description", p.address}, {"reference", std::string("place-") + p.postal},
              {"postalCode", p.postal}, {"coordinates", {{"lat", p.lat}, {"lng", p.lng}}}};
}

// Embedded in each reservation as the profile it was booked under. The tax and card fee figures
// are the same for every profile.
Json profile_snapshot(const Profile& p, const std::string& uid) {
  return Json{{"id", p.id}, {"name", p.name}, {"timeZone", p.zone}, {"currency", p.currency}, {"ownerUserId", uid},
              {"commerce", {{"currency", p.currency}, {"distanceUnit", p.unit}, {"merchantAccountId", "ma-stripe"}}},
              {"saleTax", 8.875}, {"creditCardFee", 3.5}};
}

// A client with its default passenger. An empty passenger_id makes the passenger a guest who
// reuses the client's id (see generated()).
struct Client {
  const char* id;
  const char* type;
  const char* first;
  const char* last;
  const char* company;
  const char* email;
  const char* phone;
  const char* passenger_id;
};

const Client kClients[] = {
    {"client-ava", "individual", "Ava", "Thompson", "", "ava.thompson@example.com", "+12125550111", "passenger-ava"},
    {"client-acme", "corporate", "Marcus", "Lee", "Acme Media Group", "travel@acme-media.example.com", "+12125550122",
     "passenger-marcus"},
    {"client-sofia", "individual", "Sofia", "Martinez", "", "sofia.martinez@example.com", "+17185550133", ""},
};

// Rate inputs for generated(): `base` covers the first 10 distance units, `per_mile` applies
// beyond them, and `hourly` is multiplied by 3 for a 180-minute charter.
struct Vehicle {
  const char* id;
  const char* name;
  int passengers, luggage;
  double base, per_mile, hourly;
};
const Vehicle kVehicles[] = {{"vt-sedan", "Executive Sedan", 3, 3, 95, 3.5, 85},
                             {"vt-suv", "Luxury SUV", 6, 6, 125, 4.25, 110},
                             {"vt-sprinter", "Executive Sprinter", 14, 14, 210, 6, 160}};

// Cycled by n % 7 for every record that is not a completed past trip. Four of these seven count as
// having a driver.
const char* const kDriverStatuses[] = {"driver-unassigned", "driver-offered", "driver-accepted", "driver-pre-assigned",
                                       "driver-assigned", "driver-on-hold", "driver-taken"};

// The order matters, because future trips pick a case by casting n % 6 onto this enum.
enum class Money { Unpaid, Paid, Partial, Refunded, Pending, PaidWithDeleted };

// The callback id joins the time and the index, so the two transactions of one record get
// different gateway ids.
Json transaction(int index, double amount, const std::string& action, const std::string& status, int64_t at) {
  Json t{{"id", "TR-" + std::to_string(index)}, {"amount", round2(amount)}, {"action", action},
         {"type", "credit card"}, {"status", status}, {"createdAt", at}, {"merchantId", "ma-stripe"},
         {"callback", {{"gateway", "stripe"}, {"id", "pi_demo_" + std::to_string(at) + "_" + std::to_string(index)}}}};
  return t;
}

// Replaces the whole transaction list and payment status. Pending adds a transaction but leaves
// the status unpaid. PaidWithDeleted keeps a deleted collection plus a live one 10 minutes later,
// so only one counts.
void apply_money(Json& r, Money money, double price, int64_t at) {
  Json tx = Json::array();
  const char* status = "payment-unpaid";
  switch (money) {
    case Money::Unpaid: break;
    case Money::Paid:
      tx.push_back(transaction(1, price, "collect", "succeeded", at));
      status = "payment-paid";
      break;
    case Money::Partial:
      tx.push_back(transaction(1, round2(price * 0.4), "collect", "succeeded", at));
      status = "payment-partially-paid";
      break;
    case Money::Refunded: {
      tx.push_back(transaction(1, price, "collect", "succeeded", at));
      Json refund = transaction(2, price, "refund", "succeeded", at + 3600);
      refund["refundedId"] = "TR-1";
      tx.push_back(refund);
      status = "payment-refunded";
      break;
    }
    case Money::Pending: tx.push_back(transaction(1, price, "collect", "pending", at)); break;
    case Money::PaidWithDeleted: {
      Json removed = transaction(1, price, "collect", "succeeded", at);
      removed["deleted"] = true;
      tx.push_back(removed);
      tx.push_back(transaction(2, price, "collect", "succeeded", at + 600));
      status = "payment-paid";
      break;
    }
  }
  r["transactions"] = tx;
  r["paymentStatus"] = status;
}

// One generated reservation; `n` is its number and seeds every choice.
Json generated(int64_t n, const std::string& uid, const std::string& admin_email, int64_t today, int64_t now) {
  // Every random choice below comes from this one sequence. Draws that happen only on some
  // branches, such as the pickup place, shift all later draws, but the same n always replays the
  // same path.
  Dice dice(static_cast<uint64_t>(n));
  // Maps n % 5 to a profile: 0, 1 and 2 go to New York, 3 to Chicago and 4 to Montreal. So three
  // in five records are New York trips.
  const Profile& profile = profiles()[static_cast<size_t>(n % 5 < 3 ? 0 : n % 5 - 2)];
  const Client& client = kClients[n % 3];
  const Vehicle& vehicle = kVehicles[dice.between(0, 2)];
  int day_offset = dice.between(-120, 180);
  int hour = dice.between(5, 22), minute = dice.between(0, 3) * 15;
  // Converts the local wall time to UTC by subtracting the profile's offset. For example, 09:15 in
  // New York (offset -5) lands at today + offset days + 14:15 UTC.
  int64_t day = today + day_offset * kDay + (hour - profile.utc_offset_hours) * 3600 + minute * 60;
  // Creation is 1 to 30 days before the trip but never later than an hour before now. Trips more
  // than 30 days ahead therefore all show a creation time of now minus one hour.
  int64_t created = std::min(now - 3600, day - dice.between(1, 30) * kDay);

  // Depends only on n, so the trip kind repeats every 8 numbers whatever the dice roll.
  int kind = static_cast<int>(n % 8);  // 0-1 transfer, 2 airport pickup, 3 airport drop-off, 4 hourly, 5-7 transfer
  bool airport_pickup = kind == 2, airport_dropoff = kind == 3, hourly = kind == 4;
  const Place& pu = airport_pickup ? profile.airport : profile.places[dice.between(0, static_cast<int>(profile.places.size()) - 1)];
  const Place& dropoff =
      airport_dropoff ? profile.airport : profile.places[dice.between(0, static_cast<int>(profile.places.size()) - 1)];
  // Fallback distance of 3 to 48 km, kept for Chicago, Montreal and any New York trip for which
  // demo_road_route returns nothing.
  double metres = 3000 + dice.between(0, 45000);
  // New York trips follow the offline road graph; the other cities keep a straight line.
  std::optional<DemoRoute> road;
  if (profile.id == std::string("cp-new-york")) {
    std::vector<std::pair<double, double>> points{{pu.lat, pu.lng}};
    if (kind == 6) {
      // Kind 6 routes through places[n % size]. The waypoint added further down uses the same
      // place, so the path and the stop agree.
      const Place& stop = profile.places[static_cast<size_t>(n) % profile.places.size()];
      points.push_back({stop.lat, stop.lng});
    }
    points.push_back({dropoff.lat, dropoff.lng});
    road = demo_road_route(points);
    if (road) metres = road->metres;
  }
  // Converts metres into the profile's unit, for example 16093.44 m becomes 10 mi, or 16.09 km for
  // Montreal.
  double distance = std::string(profile.unit) == "km" ? metres / 1000 : metres / 1609.344;
  // Hourly trips cost three hours at the vehicle's rate. Other trips add the per-unit rate only
  // above 10 units: a sedan over 20 mi costs 95 + 3.5 × 10 = 130. Montreal's threshold is 10 km,
  // because distance is in its unit.
  double price = hourly ? vehicle.hourly * 3 : round2(vehicle.base + vehicle.per_mile * std::max(0.0, distance - 10));

  const char* service_id = airport_pickup ? "st-airport-pickup" : airport_dropoff ? "st-airport-dropoff"
                           : hourly       ? "st-hourly"
                                          : "st-transfer";
  const char* service_name = airport_pickup ? "Airport pickup" : airport_dropoff ? "Airport drop-off"
                             : hourly       ? "Hourly charter"
                                            : "Point-to-point transfer";
  const char* job_id = airport_pickup ? "kdX0cDgqGrijDqZvHXQ2" : airport_dropoff ? "WKvPZgD64U1JISyKjTi6"
                       : hourly       ? "hourly"
                                      : "point-to-point";
  const char* job_name = airport_pickup ? "From airport" : airport_dropoff ? "To airport" : service_name;

  // A client without a passenger id yields a guest passenger carrying the client's id.
  Json passenger{{"id", client.passenger_id[0] ? client.passenger_id : client.id}, {"firstName", client.first},
                 {"lastName", client.last}, {"name", std::string(client.first) + " " + client.last},
                 {"email", client.email}, {"phone", client.phone}, {"guest", client.passenger_id[0] == 0},
                 {"default", true}};
  Json passenger_summary = passenger;
  // Head and bag counts stay within the chosen vehicle's capacity.
  passenger_summary["qty"] = dice.between(1, vehicle.passengers);
  passenger_summary["luggage"] = dice.between(0, vehicle.luggage);

  // Past and future are judged against now, not today, so a trip earlier today counts as past.
  bool past = day < now;
  const char* reservation_status;
  const char* trip_status = "b2UwM5EsIfoOvt9clkoA";
  int roll = dice.between(0, 99);
  if (past) {
    // Splits the roll 80/12/8 across completed, cancelled and no-show. Only completed trips
    // replace the default trip status id.
    reservation_status = roll < 80 ? "reservation-completed" : roll < 92 ? "reservation-cancelled" : "reservation-no-show";
    if (roll < 80) trip_status = "EjzXPazPlo7b2WO1LvdH";
  } else {
    // Future trips split the roll 45/30/10/8/7 across confirmed, pending, the status id given
    // quoteSentAt below, quoteRequested and cancelled.
    reservation_status = roll < 45   ? "reservation-confirmed"
                         : roll < 75 ? "reservation-pending"
                         : roll < 85 ? "Eni0aM7IqPYqG7ZYCPBn"
                         : roll < 93 ? "quoteRequested"
                                     : "reservation-cancelled";
  }
  // Completed past trips always have an assigned driver; every other record takes the status at n
  // % 7.
  const char* driver_status = past && roll < 80 ? "driver-assigned" : kDriverStatuses[n % 7];
  bool has_driver = std::string(driver_status) == "driver-assigned" || std::string(driver_status) == "driver-accepted" ||
                    std::string(driver_status) == "driver-pre-assigned" || std::string(driver_status) == "driver-taken";

  // The same rate object is stored as both rateData and ratesPack. A manual price further down
  // changes only the top-level price fields.
  Json rate{{"price", price}, {"roundedPrice", std::round(price)}, {"base", vehicle.base},
            {"distance", round2(distance)}, {"vehicleTypeId", vehicle.id}, {"currency", profile.currency}};
  Json r{
      {"user", uid},
      {"creator", {{"email", admin_email}, {"role", "company-admin"}, {"displayName", "Demo Admin"}}},
      {"createdAt", ts(created)},
      {"updatedAt", ts(created + 600)},
      {"readableId", n},
      {"day", day},
      {"time", nullptr},
      {"minutesQty", hourly ? Json(180) : Json(nullptr)},
      {"publishAnticipation", 60},
      {"pu", place_json(pu)},
      {"do", place_json(dropoff)},
      {"waypoints", Json::array()},
      {"path", road ? road->path
                    : Json::array({Json{{"lat", pu.lat}, {"lng", pu.lng}}, Json{{"lat", dropoff.lat}, {"lng", dropoff.lng}}})},
      {"distanceMeters", metres},
      {"miles", round2(distance)},
      {"companyProfile", profile_snapshot(profile, uid)},
      {"companyProfileId", profile.id},
      {"serviceType", {{"id", service_id}, {"name", service_name}}},
      {"serviceTypeId", service_id},
      {"jobType", {{"id", job_id}, {"name", job_name}}},
      {"vehicleType", {{"id", vehicle.id}, {"name", vehicle.name}, {"type", vehicle.name},
                       {"passengers", vehicle.passengers}, {"luggage", vehicle.luggage}}},
      {"vehicleTypeId", vehicle.id},
      {"geofences", airport_pickup && profile.id == std::string("cp-new-york") ? Json::array({"geofence-jfk"})
                                                                              : Json::array()},
      {"promoCodes", Json::array()},
      {"addOns", Json::array()},
      {"childSeat", n % 11 == 0},
      {"accessible", false},
      {"meetAndGreet", airport_pickup},
      {"petFriendly", n % 13 == 0},
      {"flightAirline", nullptr}, {"flightNumber", nullptr}, {"flightIata", nullptr}, {"flightIcao", nullptr},
      {"flightCode", nullptr}, {"flightPack", nullptr},
      {"client", {{"id", client.id}, {"type", client.type}, {"name", client.company}, {"firstName", client.first},
                  {"lastName", client.last}, {"email", client.email}, {"phone", client.phone},
                  {"additionalPhone", ""}}},
      {"passengers", Json::array({passenger})},
      {"passenger", passenger_summary},
      {"notesForAll", ""},
      {"notesForDriver", n % 4 == 0 ? "Call the passenger on arrival." : ""},
      {"notes", Json::array()},
      {"dispatcher", "demo-dispatcher"},
      {"driverStatus", driver_status},
      {"assignedDriver", has_driver ? Json(n % 2 ? "driver@demo.tessaro.test" : "miguel.ortiz@drivers.example.com")
                                    : Json(nullptr)},
      {"driverAmount", has_driver ? Json(round2(price * 0.7)) : Json(nullptr)},
      {"offerComment", ""},
      {"offeredCommunities", Json::array()},
      {"acceptedOffers", has_driver ? 1 : 0},
      {"directAssignment", has_driver && n % 3 == 0},
      {"reservationStatus", reservation_status},
      {"tripStatus", trip_status},
      {"autoRate", true},
      {"rateData", rate},
      {"ratesPack", rate},
      {"manualRatesPack", nullptr},
      {"manualTaxes", {{"saleTax", {{"enabled", true}, {"value", 8.875}}},
                       {"creditCardFee", {{"enabled", true}, {"value", 3.5}}}}},
      {"price", price},
      {"generatedPrice", price},
      {"commerce", {{"currency", profile.currency}, {"distanceUnit", profile.unit}, {"merchantAccountId", "ma-stripe"}}},
      {"gratuity", 0},
      {"requestQuote", false},
      {"quoteRequest", false},
      {"quoteSentAt", nullptr},
      {"confirmationEmails", {{"client", true}, {"passenger", true}}},
      {"confirmationSMS", {{"client", false}, {"passenger", false}}},
      {"dispatchingBaseSnapshot", {{"id", "base-demo"}, {"name", "Tessaro Demo Base"}, {"license", "B09999"}}},
  };
  // A passing TLC check 20 minutes after creation, present only when a driver is set.
  if (has_driver) r["tlcAssignmentSnapshot"] = Json{{"checkedAt", ts(created + 1200)}, {"status", "passed"}};
  // Airport trips carry a scheduled flight and the schedule lookup's answer.
  if (airport_pickup || airport_dropoff) attach_demo_flight(r, profile.airport_code, airport_dropoff, n, now);
  // Waiting time is 10, 15 or 20 minutes for n % 3 = 0, 1 and 2.
  if (kind == 6) {  // stops with waiting minutes
    Json stop = place_json(profile.places[static_cast<size_t>(n) % profile.places.size()]);
    stop["waitingTime"] = 10 + (n % 3) * 5;
    r["waypoints"] = Json::array({stop});
  }
  // Replaces the automatic price with 10% more, rounded. For example 130 becomes 143. `price` is
  // updated too, so the payment step below charges the manual amount.
  if (n % 7 == 0) {  // manually composed price
    double manual = std::round(price * 1.1);
    r["autoRate"] = false;
    r["manualRatesPack"] = Json{
        {"rateSpread", Json::array({Json{{"reference", "Base fare"}, {"units", 1}, {"unitPrice", manual}, {"taxable", true}}})},
        {"roundedPrice", manual}};
    r["price"] = manual;
    r["generatedPrice"] = manual;
    price = manual;
  }
  // Stored in milliseconds, 15 minutes after creation, unlike the second-based day field.
  if (std::string(reservation_status) == "Eni0aM7IqPYqG7ZYCPBn") r["quoteSentAt"] = (created + 900) * 1000;
  if (std::string(reservation_status) == "quoteRequested") {
    r["requestQuote"] = true;
    r["quoteRequest"] = true;
  }
  // Reuses the status roll, so completed trips (roll below 80) are paid or partial, cancelled
  // trips with roll 80–89 are refunded, and rolls 90 and up are unpaid.
  Money money = past ? (roll < 70 ? Money::Paid : roll < 80 ? Money::Partial : roll < 90 ? Money::Refunded : Money::Unpaid)
                     : static_cast<Money>(n % 6);
  // Transactions are dated 30 minutes after creation.
  apply_money(r, money, price, created + 1800);
  return r;
}

// Older record shapes the readers still accept.
void make_legacy(Json& r) {
  // Must run on a generated record: it reads pu, do, price, client and a numeric readableId before
  // erasing them.
  r["locations"] = Json{{"pu", r["pu"]}, {"do", r["do"]}};
  r.erase("pu");
  r.erase("do");
  r["fare"] = r["price"];
  r["total"] = r["price"];
  for (const char* key : {"rateData", "ratesPack", "generatedPrice", "price"}) r.erase(key);
  // The legacy shape stores the number as text, for example 1047 becomes "1047".
  r["readableId"] = std::to_string(r["readableId"].get<int64_t>());
  r["clientUid"] = r["client"]["id"];
  r.erase("client");
  r["notesForPassenger"] = "Legacy note for the passenger.";
  r["fencesList"] = r["geofences"];
  r.erase("geofences");
  r.erase("dispatchingBaseSnapshot");
}

// A copy of `origin` made by the console's duplicate action.
Json duplicate_of(const Json& origin, const std::string& origin_id, int64_t n, int64_t day, bool round_trip) {
  // Copies everything, including path, distance and price. Only the fields below change; the
  // caller reroutes when the endpoints move.
  Json r = origin;
  r["readableId"] = n;
  r["day"] = day;
  r["duplication"] = Json{{"originId", origin_id}, {"originReadableId", origin["readableId"]}, {"roundTrip", round_trip}};
  r["transactions"] = Json::array();
  r["paymentStatus"] = "payment-unpaid";
  r["reservationStatus"] = "reservation-pending";
  if (round_trip) {
    // A round trip runs the original backwards: endpoints swapped and stops in reverse order.
    std::swap(r["pu"], r["do"]);
    Json stops = r["waypoints"];
    std::reverse(stops.begin(), stops.end());
    r["waypoints"] = stops;
  }
  return r;
}

// The named fixtures of docs/seed.md, on top of the generated records.
void apply_fixtures(std::map<int64_t, Json>& byNumber, const std::string& uid, int64_t today, int64_t now) {
  // Adds 5 hours to turn New York local time into UTC. For example at(2, 9) is today + 2 days +
  // 14:00 UTC.
  auto at = [&](int days, int hour) { return today + days * kDay + (hour + 5) * 3600; };
  // std::map::operator[] inserts an empty record for a missing key, so every fixture number must
  // lie in the generated range. References stay valid while later fixtures insert.
  Json& r1042 = byNumber[1042];
  r1042["day"] = at(2, 9);
  r1042["reservationStatus"] = "reservation-confirmed";
  // Resets the money to unpaid at the record's current price, dated three days ago.
  apply_money(r1042, Money::Unpaid, r1042["price"].get<double>(), now - 3 * kDay);

  // 1043: 100.00 collected, 30.00 refunded by a separate refund transaction; target 70.00 -> Paid.
  Json& r1043 = byNumber[1043];
  r1043["day"] = at(5, 14);
  r1043["autoRate"] = true;
  // Both rate copies and the top-level fields are set, so every price the console reads agrees at
  // 70.
  r1043["rateData"]["price"] = 70;
  r1043["ratesPack"]["price"] = 70;
  r1043["price"] = 70;
  r1043["generatedPrice"] = 70;
  r1043["reservationStatus"] = "reservation-confirmed";
  {
    Json tx = Json::array({transaction(1, 100, "collect", "succeeded", now - 2 * kDay)});
    Json refund = transaction(2, 30, "refund", "succeeded", now - kDay);
    refund["refundedId"] = "TR-1";
    tx.push_back(refund);
    r1043["transactions"] = tx;
    r1043["paymentStatus"] = "payment-paid";
  }
  // 1044: the same money against 80.00 -> Partially paid.
  Json& r1044 = byNumber[1044];
  // Copies 1043 whole, including its 100 collected and 30 refunded transactions; only the number,
  // day and prices differ.
  r1044 = r1043;
  r1044["readableId"] = 1044;
  r1044["day"] = at(6, 10);
  for (const char* key : {"rateData", "ratesPack"}) r1044[key]["price"] = 80;
  r1044["price"] = 80;
  r1044["generatedPrice"] = 80;
  r1044["paymentStatus"] = "payment-partially-paid";
  // 1045: a collection marked refunded with refunds [10, 5]: 50.00 - 15.00 against 50.00 -> Partially paid.
  Json& r1045 = byNumber[1045];
  r1045["day"] = at(-3, 16);
  r1045["autoRate"] = false;
  r1045["manualRatesPack"] = Json{{"roundedPrice", 50}, {"rateSpread", Json::array()}};
  r1045["price"] = 50;
  r1045["generatedPrice"] = 50;
  {
    Json collected = transaction(1, 50, "collect", "succeeded", now - 5 * kDay);
    // Here the refunds sit as amounts on the collection itself, not as separate refund
    // transactions.
    collected["refunded"] = true;
    collected["refunds"] = Json::array({10, 5});
    r1045["transactions"] = Json::array({collected});
    r1045["paymentStatus"] = "payment-partially-paid";
  }
  // 1046: only a pending transaction -> Unpaid (deletable).
  Json& r1046 = byNumber[1046];
  r1046["day"] = at(9, 8);
  r1046["reservationStatus"] = "reservation-pending";
  apply_money(r1046, Money::Pending, r1046["price"].get<double>(), now - kDay);
  // 1047: an older record shape.
  byNumber[1047]["day"] = at(-10, 12);
  // The day is set first, so it survives the legacy conversion.
  make_legacy(byNumber[1047]);
  // 1048 and 1049: a plain duplicate and a round trip of 1042, both with stops.
  Json stop_a = r1042["pu"], stop_b = r1042["do"];
  stop_a["waitingTime"] = 10;
  stop_b["waitingTime"] = 5;
  r1042["waypoints"] = Json::array({stop_a, stop_b});
  reroute_demo_reservation(r1042, "mi");
  byNumber[1048] = duplicate_of(r1042, "res-1042", 1048, at(3, 9), false);
  byNumber[1049] = duplicate_of(r1042, "res-1042", 1049, at(3, 18), true);
  // The round trip is rerouted again because its endpoints and stops were reversed.
  reroute_demo_reservation(byNumber[1049], "mi");
  // 1050: cancelled; 1051: quoted; 1052: quote requested; 1053: hourly; 1054: airport pickup.
  byNumber[1050]["reservationStatus"] = "reservation-cancelled";
  byNumber[1050]["day"] = at(4, 11);
  byNumber[1051]["reservationStatus"] = "Eni0aM7IqPYqG7ZYCPBn";
  byNumber[1051]["quoteSentAt"] = (now - kDay) * 1000;
  byNumber[1051]["day"] = at(12, 15);
  byNumber[1052]["reservationStatus"] = "quoteRequested";
  byNumber[1052]["requestQuote"] = true;
  byNumber[1052]["quoteRequest"] = true;
  byNumber[1052]["day"] = at(14, 19);
  byNumber[1053]["minutesQty"] = 240;
  byNumber[1053]["serviceTypeId"] = "st-hourly";
  byNumber[1053]["serviceType"] = Json{{"id", "st-hourly"}, {"name", "Hourly charter"}};
  byNumber[1053]["jobType"] = Json{{"id", "hourly"}, {"name", "Hourly charter"}};
  byNumber[1053]["day"] = at(1, 18);
  // 1055: no transaction list, stored payment status id "payment-paid" -> Paid (not deletable).
  byNumber[1055].erase("transactions");
  byNumber[1055]["paymentStatus"] = "payment-paid";
  byNumber[1055]["day"] = at(-1, 7);
  // Flights at JFK: 1066 diverted to Philadelphia, 1082 cancelled, 1090 unknown to the schedule.
  attach_named_flight(byNumber[1066], "B6", 616, false, today + 2 * kDay, now);
  attach_named_flight(byNumber[1082], "B6", 917, false, today + 3 * kDay, now);
  attach_unmatched_flight(byNumber[1090], "DL", "9999");
  (void)uid;
}

}  // namespace

// Inclusive last number; with kDemoCount 400 it is kFirstReadableId + 399.
int64_t last_demo_reservation_number() { return reservations::kFirstReadableId + kDemoCount - 1; }

std::vector<SeedDocument> demo_reservation_documents(const std::string& uid, const std::string& admin_email,
                                                     int64_t now) {
  const std::string root = "users/" + uid + "/";
  // Floors now to UTC midnight. Generated days and the `at` helper count from this value.
  const int64_t today = now - now % kDay;
  std::vector<SeedDocument> docs;
  // The Chicago and kilometre profiles beside New York.
  for (const Profile& p : {profiles()[1], profiles()[2]}) {
    docs.push_back({root + "company-profiles/" + p.id,
                    Json{{"name", p.name}, {"displayName", p.name}, {"address", p.places[0].address},
                         {"phones", Json::array({"+12125550100"})}, {"timeZone", p.zone}, {"logo", Json::array()},
                         {"active", true}, {"default", false}, {"order", p.id == std::string("cp-chicago") ? 2 : 3},
                         {"ownerUserId", uid},
                         {"coveredArea", {{"paths", Json::array()}, {"zoom", 9},
                                          {"coordinates", {{"lat", p.places[0].lat}, {"lng", p.places[0].lng}}},
                                          {"fencesList", Json::array()}}},
                         {"saleTax", 8.875}, {"creditCardFee", 3.5}, {"mailList", admin_email},
                         {"serviceTypes", Json::array({"st-transfer", "st-airport-pickup", "st-airport-dropoff", "st-hourly"})},
                         {"vehicleTypes", Json::array({"vt-sedan", "vt-suv", "vt-sprinter"})},
                         {"merchantAccount", "ma-stripe"},
                         {"commerce", {{"currency", p.currency}, {"distanceUnit", p.unit}, {"merchantAccountId", "ma-stripe"}}},
                         {"leadTime", 120}, {"editionLeadTime", 240}, {"cancelationLeadTime", 1440}}});
  }
  std::map<int64_t, Json> by_number;
  // Generates the full range first; apply_fixtures then edits records in place by number.
  for (int64_t n = reservations::kFirstReadableId; n <= last_demo_reservation_number(); ++n)
    by_number[n] = generated(n, uid, admin_email, today, now);
  apply_fixtures(by_number, uid, today, now);
  // The map keeps documents in ascending number order. Records are moved out, so by_number is not
  // read afterwards.
  for (auto& [n, record] : by_number)
    docs.push_back({root + "reservations/res-" + std::to_string(n), std::move(record)});
  return docs;
}

// Uses the same generator for any number range, without fixtures or profile documents. Records
// past the demo range keep the same per-number determinism.
std::vector<SeedDocument> bulk_reservation_documents(const std::string& uid, const std::string& admin_email,
                                                     int64_t first, int64_t count, int64_t now) {
  // Must match the midnight floor in demo_reservation_documents so that equal numbers produce
  // equal records.
  const int64_t today = now - now % kDay;
  std::vector<SeedDocument> docs;
  for (int64_t n = first; n < first + count; ++n)
    docs.push_back({"users/" + uid + "/reservations/res-" + std::to_string(n), generated(n, uid, admin_email, today, now)});
  return docs;
}

}  // namespace tessaro::seed
