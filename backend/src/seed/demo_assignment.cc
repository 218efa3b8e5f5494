// Driver-assignment fixtures of the demo company: linked drivers of every kind the assignment dialog
// treats differently, a provider and a partner company, two communities with members, the licence and
// vehicle rows of the offline open-data routes, and upcoming reservations put into each assignment
// state (marked by `seedFixture`). Reservations are existing generated ones, so counts stay the same.
#include <iterator>

#include "documents/value.h"
#include "opendata/opendata.h"
#include "seed/seed.h"
#include "common/text.h"

namespace tessaro::seed {

namespace {

// Seconds in a day; it sets the 400-day licence validity and the two-day lead a picked reservation
// needs, while the linked-user timestamps use the literal.
constexpr int64_t kDay = 86400;

// Stored timestamp of whole seconds, with nanoseconds zero.
Json ts(int64_t seconds) { return documents::make_timestamp({seconds, 0}); }

// Every vehicle gets the type id vt-sedan; only the type name passed in varies.
Json vehicle(const std::string& id, const std::string& name, const std::string& plate, const char* type) {
  return Json{{"id", id},
              {"name", name},
              {"mainInfo", {{"plate", plate}, {"name", name}}},
              {"vehicleType", {{"id", "vt-sedan"}, {"name", type}}}};
}

// One linked driver fixture; an empty subrole or tlc string means none, and fleet holds the
// vehicle records that offers and the driver record copy.
struct Driver {
  const char* uid;
  const char* first;
  const char* last;
  const char* email;
  const char* phone;
  const char* code;
  const char* subrole;
  const char* tlc;  // empty: none on file
  std::vector<Json> fleet;
};

// The order matters: later code takes drivers by index (0, 1, 2, 3 and 6) for communities and
// offers, so inserting or reordering entries changes which driver each fixture names. Index 3 has
// no vehicle, index 4 no licence number, and index 1 has two vehicles.
std::vector<Driver> drivers() {
  return {
      {"demo-driver-nadia", "Nadia", "Brooks", "nadia.brooks@drivers.example.com", "+13475550111", "TS-NADIA", "",
       "5801234", {vehicle("car-nadia", "Black Escalade", "T701234C", "SUV")}},
      {"demo-driver-omar", "Omar", "Haddad", "omar.haddad@drivers.example.com", "+13475550112", "TS-OMAR", "",
       "5802345",
       {vehicle("car-omar-1", "Lincoln Navigator", "T702345C", "SUV"),
        vehicle("car-omar-2", "Mercedes S-Class", "T702346C", "Executive Sedan")}},
      {"demo-driver-lena", "Lena", "Park", "lena.park@drivers.example.com", "+13475550113", "TS-LENA", "company",
       "5803456", {vehicle("car-lena", "Cadillac XTS", "T703456C", "Executive Sedan")}},
      {"demo-driver-victor", "Victor", "Alvarez", "victor.alvarez@drivers.example.com", "+13475550114", "TS-VICTOR",
       "", "5804567", {}},
      {"demo-driver-grace", "Grace", "Kim", "grace.kim@drivers.example.com", "+13475550115", "TS-GRACE", "", "",
       {vehicle("car-grace", "Toyota Sienna", "T705678C", "Minivan")}},
      {"demo-driver-peter", "Peter", "Novak", "peter.novak@drivers.example.com", "+13475550116", "TS-PETER", "",
       "5806789", {vehicle("car-peter", "Lincoln Continental", "T706789C", "Executive Sedan")}},
      {"demo-driver-sam", "Sam", "Rivera", "sam.rivera@drivers.example.com", "+13475550117", "TS-SAM", "", "5807890",
       {vehicle("car-sam", "Chevrolet Suburban", "T707890C", "SUV")}},
  };
}

// Linked-user record of a driver, with a join timestamp twenty days before now and two fixed
// service areas.
Json driver_record(const Driver& d, int64_t now) {
  Json fleet = Json::array();
  for (const Json& v : d.fleet) fleet.push_back(v);
  Json r{{"uid", d.uid},
         {"email", d.email},
         {"role", "driver"},
         {"subrole", d.subrole},
         {"code", d.code},
         {"name", d.first},
         {"lastname", d.last},
         {"displayName", std::string(d.first) + " " + d.last},
         {"phones", Json::array({d.phone})},
         {"timestamp", ts(now - 86400 * 20)},
         {"areas", Json::array({Json{{"formatted_address", "Manhattan, New York, NY, USA"}, {"name", "Manhattan"}},
                                Json{{"formatted_address", "Queens, NY, USA"}, {"name", "Queens"}}})},
         {"fleet", fleet}};
  // Tests the first character, so an empty licence string leaves out the tlc field entirely.
  if (*d.tlc) r["tlc"] = Json{{"number", d.tlc}};
  return r;
}

// The party fields an offer keeps of a driver.
Json offer_of(const Driver& d, const std::string& status, int64_t at, double amount, bool direct = false) {
  // requestedVehicle is the sole vehicle only when the fleet has exactly one; driver 1 (two
  // vehicles) and driver 3 (none) get null.
  Json o{{"uid", d.uid},         {"email", d.email},     {"code", d.code},
         {"name", d.first},      {"lastname", d.last},   {"displayName", std::string(d.first) + " " + d.last},
         {"phones", Json::array({d.phone})}, {"role", "driver"}, {"subrole", d.subrole},
         {"status", status},     {"driverAmount", amount}, {"offerComment", ""},
         {"directAssignment", direct}, {"requestedVehicle", d.fleet.size() == 1 ? d.fleet[0] : Json()},
         {"createdAt", ts(at)}};
  Json fleet = Json::array();
  for (const Json& v : d.fleet) fleet.push_back(v);
  o["fleet"] = fleet;
  Json admin{{"name", "Dispatch"}, {"phone", "+12125550100"}};
  // The timeline always opens with an offer by Dispatch at `at`; any other status adds a step by
  // the driver 900 seconds later, e.g. an offer at now minus 10800 is accepted at now minus 9900.
  Json timeline = Json::array({Json{{"status", "driver-offered"}, {"userInCharge", admin}, {"timestamp", ts(at)}}});
  if (status != "driver-offered")
    timeline.push_back(Json{{"status", status},
                            {"userInCharge", {{"name", std::string(d.first) + " " + d.last}, {"phone", d.phone}}},
                            {"timestamp", ts(at + 900)}});
  o["timeline"] = timeline;
  return o;
}

// Midnight of the day holding `seconds`, in the open-data date form: the first ten characters of
// the millisecond ISO text plus T00:00:00.000.
std::string iso_day(int64_t seconds) { return text::iso8601_utc(seconds * 1000).substr(0, 10) + "T00:00:00.000"; }

}  // namespace

// Appends to `docs` in this order: linked users, communities and open-data rows, then, only when
// seven qualifying reservations exist, their assignment edits and offer documents; `add` prefixes
// each path with users/{uid}/.
void add_demo_assignment(std::vector<SeedDocument>& docs, const std::string& uid, int64_t now) {
  auto add = [&](const std::string& path, Json data) { docs.push_back({"users/" + uid + "/" + path, std::move(data)}); };
  auto all = drivers();
  // Each driver becomes a linked user keyed by its uid; the provider and partner below have no
  // fleet or licence.
  for (const auto& d : all) add(std::string("linked-users/") + d.uid, driver_record(d, now));
  add("linked-users/demo-provider",
      Json{{"uid", "demo-provider"}, {"email", "dispatch@metro-blackcar.example.com"}, {"role", "provider"},
           {"subrole", ""}, {"code", "TS-METRO"}, {"companyName", "Metro Black Car"},
           {"displayName", "Metro Black Car"}, {"phones", Json::array({"+17185550177"})}, {"timestamp", ts(now - 86400 * 40)}});
  add("linked-users/demo-partner-skyline",
      Json{{"uid", "demo-partner-skyline"}, {"email", "ops@skyline-chauffeurs.example.com"}, {"role", "company-admin"},
           {"subrole", ""}, {"code", "TS-SKYLINE"}, {"companyName", "Skyline Chauffeurs"},
           {"displayName", "Skyline Chauffeurs"}, {"phones", Json::array({"+16465550188"})},
           {"timestamp", ts(now - 86400 * 70)}});

  // Communities and their members.
  auto member = [&](const std::string& community, const Driver& d) {
    // Community members live under communities/{id}/group/{driver uid} and copy only the identity
    // fields, not the fleet.
    add("communities/" + community + "/group/" + d.uid,
        Json{{"uid", d.uid}, {"email", d.email}, {"name", d.first}, {"lastname", d.last}, {"code", d.code},
             {"role", "driver"}, {"subrole", d.subrole}, {"phones", Json::array({d.phone})}});
  };
  // The airport community holds drivers 0, 1 and 6 and the night one holds 1 and 2, so driver 1
  // belongs to both.
  add("communities/community-airport", Json{{"name", "Airport specialists"}, {"description", "JFK and LGA regulars"}});
  member("community-airport", all[0]);
  member("community-airport", all[1]);
  member("community-airport", all[6]);
  add("communities/community-night", Json{{"name", "Night shift"}, {"description", "Available after 10 PM"}});
  member("community-night", all[1]);
  member("community-night", all[2]);

  // Licence and vehicle rows of the offline open-data routes.
  std::string valid_until = iso_day(now + 400 * kDay);
  // Open-data rows are pushed straight onto `docs`, outside users/{uid}, under the collection
  // named by opendata; `unavailable` adds official_check.
  auto licence = [&](const std::string& number, const std::string& name, const std::string& expires, bool unavailable) {
    Json row{{"license_number", number}, {"name", name}, {"type", "FOR HIRE DRIVER"}, {"status_code", "ACTIVE"},
             {"expiration_date", expires}};
    if (unavailable) row["official_check"] = "unavailable";
    docs.push_back({std::string(opendata::kDriverLicences) + "/" + number, row});
  };
  auto plate = [&](const std::string& number, const char* active, const std::string& owner) {
    docs.push_back({std::string(opendata::kVehicles) + "/" + number,
                    Json{{"dmv_license_plate_number", number}, {"active", active}, {"base_name", "TESSARO DEMO BASE"},
                         {"name", owner}}});
  };
  // Licence numbers match the drivers' tlc values; driver 4 has none, driver 5 gets a fixed
  // expiration instead of valid_until, and the last row belongs to no linked driver.
  licence("5801234", "BROOKS,NADIA", valid_until, false);
  licence("5802345", "HADDAD,OMAR", valid_until, false);
  licence("5803456", "PARK,LENA", valid_until, false);
  licence("5804567", "ALVAREZ,VICTOR", valid_until, false);
  licence("5806789", "NOVAK,PETER", "2024-01-31T00:00:00.000", false);
  licence("5807890", "RIVERA,SAM", valid_until, true);
  licence("5809999", "ELLIS,JORDAN", valid_until, false);  // the flash-assignment driver
  plate("T701234C", "YES", "BROOKS,NADIA");
  plate("T702345C", "YES", "HADDAD,OMAR");
  // The second vehicle of driver 1 is the one plate marked inactive.
  plate("T702346C", "NO", "HADDAD,OMAR");
  plate("T703456C", "YES", "PARK,LENA");
  plate("T705678C", "YES", "KIM,GRACE");
  plate("T706789C", "YES", "NOVAK,PETER");
  plate("T707890C", "YES", "RIVERA,SAM");
  plate("T709999C", "YES", "ELLIS,JORDAN");

  // Upcoming, not cancelled reservations put into each assignment state, in number order.
  const char* const fixtures[] = {"assignment-accepted-offers", "assignment-pre-assigned", "assignment-direct",
                                  "assignment-flash",           "assignment-open-tlc",      "assignment-open",
                                  "assignment-assigned-tlc"};
  // These pointers stay valid only because `docs` grows no further until the last line; appending
  // earlier could reallocate it and leave them dangling.
  std::vector<SeedDocument*> picked;  // into `docs`: nothing is appended to it until the end
  std::vector<SeedDocument> offers;
  const std::string prefix = "users/" + uid + "/reservations/res-";
  // Numbers are tried in ascending order, so fixtures land on the lowest qualifying numbers; the
  // scan stops once seven are picked or after 1400.
  for (int64_t n = 1101; n <= 1400 && picked.size() < std::size(fixtures); ++n) {
    for (auto& d : docs) {
      // This is a linear search per number; after the first path match the loop breaks whether or
      // not the reservation qualified.
      if (d.path != prefix + std::to_string(n)) continue;
      Json day = d.data.value("day", Json());
      // A missing or non-string status counts as empty, which qualifies.
      std::string status = d.data.value("reservationStatus", Json("")).is_string() ? d.data["reservationStatus"].get<std::string>() : "";
      // A reservation qualifies when `day` is integer seconds more than two days ahead: with now
      // at 1,000,000, day must exceed 1,172,800.
      if (day.is_number_integer() && day.get<int64_t>() > now + 2 * kDay && status != "reservation-cancelled")
        picked.push_back(&d);
      break;
    }
  }
  // Too few candidates skips only the reservation fixtures; the linked users, communities and
  // open-data rows already appended stay.
  if (picked.size() < std::size(fixtures)) return;
  // Puts a reservation back to unassigned with no offer or assignment snapshot, so each fixture is
  // built from the same state whatever the generator wrote; tlc_trip decides whether a dispatching
  // base snapshot is present.
  auto reset = [&](Json& r, const char* fixture, bool tlc_trip) {
    r["seedFixture"] = fixture;
    r["driverStatus"] = "driver-unassigned";
    r["assignedDriver"] = nullptr;
    r["driverAmount"] = 0;
    r["offerComment"] = "";
    r["offeredCommunities"] = Json::array();
    r["acceptedOffers"] = 0;
    r["directAssignment"] = false;
    r.erase("tlcAssignmentSnapshot");
    r.erase("flashAssignment");
    r.erase("directAssignmentPreviousState");
    if (tlc_trip) r["dispatchingBaseSnapshot"] = Json{{"id", "base-demo"}, {"name", "Tessaro Demo Base"}, {"license", "B09999"}};
    else r.erase("dispatchingBaseSnapshot");
  };
  // Path prefix of the reservation's offers subcollection; offer ids are appended to it.
  auto offers_of = [&](const SeedDocument& reservation) {
    return reservation.path + "/offers/";
  };
  // Offer times are three hours back; later steps add 600, 900 or 1800 seconds, or subtract 7200
  // for the earlier round.
  int64_t at = now - 3 * 3600;

  // acceptedOffers 1 matches the one offer in driver-accepted; reset has erased any
  // tlcAssignmentSnapshot and none is set here.
  Json& accepted = picked[0]->data;  // two live offers, one of them accepted; a TLC trip never checked
  reset(accepted, fixtures[0], true);
  accepted["driverStatus"] = "driver-accepted";
  accepted["driverAmount"] = 65;
  accepted["acceptedOffers"] = 1;
  offers.push_back({offers_of(*picked[0]) + "offer-nadia", offer_of(all[0], "driver-accepted", at, 65)});
  offers.push_back({offers_of(*picked[0]) + "offer-omar", offer_of(all[1], "driver-offered", at, 65)});
  offers.push_back({offers_of(*picked[0]) + "offer-sam", offer_of(all[6], "driver-offered", at, 65)});

  // Four offers in four states, with a passed TLC check stamped thirty minutes after the offers.
  Json& pre = picked[1]->data;  // pre assigned, with taken, declined and still offered ones beside it
  reset(pre, fixtures[1], true);
  pre["driverStatus"] = "driver-pre-assigned";
  pre["driverAmount"] = 80;
  pre["acceptedOffers"] = 2;
  pre["tlcAssignmentSnapshot"] = Json{{"checkedAt", ts(at + 1800)}, {"status", "passed"}};
  offers.push_back({offers_of(*picked[1]) + "offer-nadia", offer_of(all[0], "driver-pre-assigned", at, 80)});
  offers.push_back({offers_of(*picked[1]) + "offer-omar", offer_of(all[1], "driver-taken", at, 80)});
  offers.push_back({offers_of(*picked[1]) + "offer-sam", offer_of(all[6], "Declined", at, 80)});
  offers.push_back({offers_of(*picked[1]) + "offer-victor", offer_of(all[3], "driver-offered", at, 80)});

  // Here assignedDriver holds the driver's e-mail, and directAssignmentPreviousState keeps the
  // earlier round (driver 1 offered 45 two hours before) beside the current values.
  Json& direct = picked[2]->data;  // a direct assignment the driver accepted, over an earlier offer round
  reset(direct, fixtures[2], false);
  direct["driverStatus"] = "driver-assigned";
  direct["directAssignment"] = true;
  direct["assignedDriver"] = all[0].email;
  direct["driverAmount"] = 55;
  direct["offerComment"] = "Direct: VIP client";
  direct["acceptedOffers"] = 1;
  Json earlier = offer_of(all[1], "driver-offered", at - 7200, 45);
  earlier["offerComment"] = "Airport run";
  direct["directAssignmentPreviousState"] =
      Json{{"driverStatus", "driver-offered"}, {"directAssignment", false}, {"assignedDriver", nullptr},
           {"driverAmount", 45}, {"offerComment", "Airport run"},
           {"offers", Json::array({Json{{"resOfferId", "offer-omar"}, {"status", "driver-offered"},
                                        {"reservationOfferData", earlier}}})}};
  // The current offer passes direct = true, so its directAssignment flag is set.
  Json direct_offer = offer_of(all[0], "driver-assigned", at, 55, true);
  direct_offer["offerComment"] = "Direct: VIP client";
  offers.push_back({offers_of(*picked[2]) + "offer-direct-nadia", direct_offer});

  // Unlike the others, assignedDriver is an object, the same one stored as flashAssignment; its
  // licence and plate match the open-data rows added above. No offer document is written.
  Json& flash = picked[3]->data;  // a flash assignment of an ad-hoc driver
  reset(flash, fixtures[3], true);
  Json ad_hoc{{"name", "Jordan Ellis"}, {"email", "jordan.ellis@example.com"}, {"phone", "+19175550199"},
              {"driverAmount", 70}, {"assignmentMode", "flash"}, {"driverTlcLicenseNumber", "5809999"},
              {"requestedVehicle", {{"mainInfo", {{"plate", "T709999C"}}}}}};
  flash["driverStatus"] = "driver-assigned";
  flash["driverAmount"] = 70;
  flash["assignedDriver"] = ad_hoc;
  flash["flashAssignment"] = ad_hoc;
  flash["tlcAssignmentSnapshot"] = Json{{"checkedAt", ts(at)}, {"status", "passed"}};

  // These two get reset alone: both are unassigned and differ only in the dispatching base
  // snapshot.
  reset(picked[4]->data, fixtures[4], true);   // nobody offered yet, a TLC trip
  reset(picked[5]->data, fixtures[5], false);  // nobody offered yet, not a TLC trip

  // Driver 6 holds the assigned offer and driver 0's offer is marked taken, with a passed check
  // ten minutes after the offers.
  Json& assigned = picked[6]->data;  // assigned through an accepted offer, checked for TLC
  reset(assigned, fixtures[6], true);
  assigned["driverStatus"] = "driver-assigned";
  assigned["assignedDriver"] = all[6].email;
  assigned["driverAmount"] = 60;
  assigned["acceptedOffers"] = 1;
  assigned["tlcAssignmentSnapshot"] = Json{{"checkedAt", ts(at + 600)}, {"status", "passed"}};
  offers.push_back({offers_of(*picked[6]) + "offer-sam", offer_of(all[6], "driver-assigned", at, 60)});
  offers.push_back({offers_of(*picked[6]) + "offer-nadia", offer_of(all[0], "driver-taken", at, 60)});
  // Offers are appended last, after the final use of the pointers in `picked`.
  for (auto& o : offers) docs.push_back(std::move(o));
}

}  // namespace tessaro::seed
