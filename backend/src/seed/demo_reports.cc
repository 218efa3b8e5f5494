/*
 * Seeds reporting material for the demo company. It rewrites the demo company's recent New York
 * reservations with base, driver and trip-event snapshots, leaving one reservation two months back
 * without a driver licence. It then adds a saved report preset and partner and booker accounts.
 * When the operator account exists, it also adds the operator's reservations across five years.
 * All writes go through one Writer, which commits in batches. seed_demo_reports flushes that
 * Writer before reserving the operator's numbers and before preparing the monthly submissions.
 * Months are computed in New York time.
 */
#include "seed/demo_reports.h"

#include <stdexcept>
#include <vector>

#include "documents/value.h"
#include "documents/writes.h"
#include "reports/tlc_file.h"
#include "reports/tlc_time.h"
#include "reservations/service.h"
#include "seed/demo_people.h"

namespace tessaro::seed {

namespace {

constexpr const char* kZone = "America/New_York";
constexpr int64_t kDay = 86400;

Json ts(int64_t seconds) { return documents::make_timestamp({seconds, 0}); }

// Collects set writes and commits them whenever the batch reaches documents::kMaxWritesPerCommit.
// Writes still pending after the last set are committed only when flush is called, so a caller
// must flush at the end.
struct Writer {
  app::Backend& b;
  std::vector<documents::Write> batch;
  void set(const std::string& path, Json data) {
    documents::Write w;
    w.kind = documents::Write::Kind::Set;
    auto p = documents::parse_document_path(path);
    if (!p.ok()) throw std::runtime_error("bad seed path " + path);
    w.path = std::move(p.value());
    w.data = std::move(data);
    batch.push_back(std::move(w));
    // The size is checked right after each push, so a batch never grows past the commit limit.
    if (batch.size() == documents::kMaxWritesPerCommit) flush();
  }
  void flush() {
    if (batch.empty()) return;
    auto done = b.documents().commit(batch);
    // On failure the batch is not cleared and the error aborts the seed.
    if (!done.ok()) throw std::runtime_error("seeding failed: " + done.error().message);
    batch.clear();
  }
};

// A calendar month. month runs from 1 to 12.
struct Month {
  int year;
  unsigned month;
};
// Works on a month count from year zero, so a delta crosses year boundaries. For example, {2024,
// 11} plus 3 gives index 24301, which is year 2025, remainder 1, so February 2025.
Month month_add(Month m, int delta) {
  int index = m.year * 12 + static_cast<int>(m.month) - 1 + delta;
  return {index / 12, static_cast<unsigned>(index % 12 + 1)};
}
// Midnight of the month's first day, in New York time, as Unix seconds.
int64_t month_start(Month m) { return reports::zone_midnight(m.year, m.month, 1, kZone); }
// The last second before the next month starts, so comparisons with <= cover the whole month.
int64_t month_end(Month m) { return month_start(month_add(m, 1)) - 1; }

Json place(const char* address, double lat, double lng) {
  return Json{{"formatted_address", address}, {"description", address}, {"coordinates", {{"lat", lat}, {"lng", lng}}}};
}

// The congestion surcharge is 2.75 when charged and 0 otherwise, in both value and unitValue. The
// 8.875 percent sales tax is always present.
Json congestion_taxes(bool charged) {
  return Json::array({Json{{"id", "system:nys-congestion-surcharge"},
                           {"name", "New York State Congestion Surcharge (system default)"},
                           {"type", "fixed"}, {"value", charged ? 2.75 : 0}, {"unitValue", charged ? 2.75 : 0}},
                      Json{{"id", "tax-sales"}, {"name", "Sales tax"}, {"type", "percentage"}, {"value", 8.875}}});
}

// Job logs of a driven trip: on location before the pickup, on board, dropped off.
void add_job_logs(Writer& w, const std::string& reservation_path, int64_t pickup, int64_t dropoff, const Json& dropoff_place) {
  // The first log is 420 seconds before pickup. unixTimestamp is in seconds while createdAt is in
  // milliseconds.
  w.set(reservation_path + "/job-logs/log-on-location",
        Json{{"tripStatus", "ppoEFhV1VL98AQhUBInf"}, {"unixTimestamp", pickup - 420}, {"createdAt", (pickup - 420) * 1000}});
  w.set(reservation_path + "/job-logs/log-on-board",
        Json{{"tripStatus", "GyMszTAcBIYXgbsv3eLQ"}, {"unixTimestamp", pickup}, {"createdAt", pickup * 1000}});
  w.set(reservation_path + "/job-logs/log-dropped-off",
        Json{{"tripStatus", "EjzXPazPlo7b2WO1LvdH"}, {"unixTimestamp", dropoff}, {"createdAt", dropoff * 1000},
             {"actualLocation", dropoff_place}});
}

struct Driver {
  const char* uid;
  const char* first;
  const char* last;
  const char* email;
  const char* licence;
  const char* plate;
};
// The three drivers are chosen in turn by a counter taken modulo 3.
const Driver kDrivers[] = {
    {"demo-driver-nadia", "Nadia", "Brooks", "nadia.brooks@drivers.example.com", "5801234", "T701234C"},
    {"demo-driver-omar", "Omar", "Haddad", "omar.haddad@drivers.example.com", "5802345", "T702345C"},
    {"demo-driver-lena", "Lena", "Park", "lena.park@drivers.example.com", "5803456", "T703456C"},
};

// The driver was offered the trip 600 seconds before being assigned, and the offer's createdAt
// uses that offer time. The TLC licence check is attached only when with_licence is true.
Json assigned_offer(const Driver& d, int64_t assigned_at, const std::string& base, bool with_licence) {
  Json offer{{"uid", d.uid}, {"email", d.email}, {"name", d.first}, {"lastName", d.last}, {"role", "driver"},
             {"status", "driver-assigned"},
             {"timeline", Json::array({Json{{"status", "driver-offered"}, {"timestamp", assigned_at - 600}},
                                       Json{{"status", "driver-assigned"}, {"timestamp", assigned_at}}})},
             {"requestedVehicle", {{"mainInfo", {{"plate", d.plate}}}}},
             {"companyProfile", {{"licenses", Json::array({Json{{"name", "TLC Base License"}, {"number", base}}})}}},
             {"createdAt", ts(assigned_at - 600)}};
  if (with_licence)
    offer["tlc"] = Json{{"number", d.licence}, {"check", {{"license_number", d.licence}, {"status", "passed"}}}};
  return offer;
}

// TLC material on the demo company's New York trips of the four full months before this one.
void demo_company_material(Writer& w, app::Backend& b, const std::string& uid, Month current) {
  // The query window runs from the start of the month four back through the end of last month. The
  // month two back is the one that gets the reservation without a licence.
  Month first = month_add(current, -4), broken_month = month_add(current, -2);
  documents::Query q;
  q.collection.segments = {"users", uid, "reservations"};
  q.where.push_back({"day", documents::Op::GreaterEqual, Json(month_start(first))});
  q.where.push_back({"day", documents::Op::LessEqual, Json(month_end(month_add(current, -1)))});
  q.order_field = "day";
  auto docs = b.documents().query(q);
  if (!docs.ok()) throw std::runtime_error("seeding failed: " + docs.error().message);
  bool broken_done = false;
  int n = 0;
  for (auto& doc : *docs) {
    Json data = doc.data;
    // Reservations from other profiles and cancelled ones are skipped before `n` is counted. The
    // driver rotation, tax alternation and duration steps therefore follow only the reservations
    // that are kept.
    if (!data.is_object() || data.value("companyProfileId", "") != "cp-new-york") continue;
    if (data.value("reservationStatus", "") == "reservation-cancelled") continue;
    int64_t day = data.value("day", int64_t{0});
    // Only the first kept reservation that falls inside the chosen month is marked broken. Once
    // one is found, broken_done stays true.
    bool broken = !broken_done && day >= month_start(broken_month) && day <= month_end(broken_month);
    broken_done = broken_done || broken;
    const Driver& d = kDrivers[n % 3];
    int64_t pickup = day + 240;
    // The trip lasts 35 minutes plus 5 minutes for each step of n mod 5. For n = 3 that is 2100 +
    // 900 = 3000 seconds, or 50 minutes.
    int64_t dropoff = pickup + 35 * 60 + (n % 5) * 300;
    const std::string path = "users/" + uid + "/reservations/" + doc.id;
    data["dispatchingBaseSnapshot"] = Json{{"id", "base-demo"}, {"name", "Tessaro Demo Base"}, {"license", kDemoTlcBase},
                                           {"baseLicenseNumber", kDemoTlcBase}};
    Json snapshot{{"checkedAt", ts(day - kDay)}, {"status", "passed"}, {"vehiclePlate", d.plate}};
    if (!broken) snapshot["driverTlcLicenseNumber"] = d.licence;
    data["tlcAssignmentSnapshot"] = snapshot;
    data["assignedDriver"] = Json{{"uid", d.uid}, {"name", d.first}, {"lastname", d.last}, {"email", d.email}};
    data["driverStatus"] = "driver-assigned";
    data["duration"] = 45;
    // Actual places: the planned ones where they name an address, else midtown.
    auto actual = [&](const char* key) {
      // Uses the planned place only when it is an object with a string formatted_address.
      // Otherwise it falls back to the fixed midtown place.
      const Json& planned = data.contains(key) ? data[key] : Json(nullptr);
      if (planned.is_object() && planned.contains("formatted_address") && planned["formatted_address"].is_string())
        return planned;
      return place("350 5th Ave, New York, NY 10118, USA", 40.7484, -73.9857);
    };
    Json planned_do = actual("do");
    data["tlcTripEvents"] = Json{{"actualPickupAtUnix", pickup}, {"actualDropoffAtUnix", dropoff},
                                 {"actualPickupLocation", actual("pu")}, {"actualDropoffLocation", planned_do}};
    // Even-numbered kept reservations carry the charged surcharge, odd ones carry zero.
    // Reservations without an object ratesPack are left without taxes.
    if (data.contains("ratesPack") && data["ratesPack"].is_object()) data["ratesPack"]["taxes"] = congestion_taxes(n % 2 == 0);
    // The broken reservation is tagged with kBrokenTlcTripFixture, and its offer below leaves out
    // the licence.
    if (broken) data["seedFixture"] = kBrokenTlcTripFixture;
    // A Set write replaces the stored reservation with this copy, which holds the original fields
    // plus the new ones.
    w.set(path, data);
    w.set(path + "/offers/offer-tlc", assigned_offer(d, day - 2 * kDay, kDemoTlcBase, !broken));
    add_job_logs(w, path, pickup, dropoff, planned_do);
    ++n;
  }
}

struct Partner {
  const char* uid;
  const char* email;
  const char* profile;
  const char* name;
  const char* application;
  const char* base;
};
// Both partners share one company name but have different uids, profiles, applications and base
// licences.
const Partner kPartners[] = {
    {"partner-metro-queens", "dispatch@metro-queens.example.com", "cp-metro-queens", "Metro Executive Cars",
     "app-metro-queens", "B05555"},
    {"partner-metro-bronx", "dispatch@metro-bronx.example.com", "cp-metro-bronx", "Metro Executive Cars",
     "app-metro-bronx", "B06666"},
};
struct Booker {
  const char* uid;
  const char* email;
  const char* first;
  const char* last;
  const char* application;
  const char* licence;
  const char* plate;
};
const Booker kBookers[] = {
    {"booker-ana-lopez", "ana.lopez@bookers.example.com", "Ana", "Lopez", "app-booker-ana", "5811111", "T711111C"},
    {"booker-ben-carter", "ben.carter@bookers.example.com", "Ben", "Carter", "app-booker-ben", "5812222", "T712222C"},
};

// Each partner gets a company-admin user, a default profile holding its base licence and an
// approved company_partner application. Dates are counted back from `now`: submitted 400 days
// before and reviewed 390 days before.
void partner_accounts(Writer& w, int64_t now) {
  for (const auto& p : kPartners) {
    w.set(std::string("users/") + p.uid, Json{{"uid", p.uid}, {"email", p.email}, {"role", "company-admin"},
                                              {"companyName", p.name}, {"displayName", p.name}});
    w.set(std::string("users/") + p.uid + "/company-profiles/" + p.profile,
          Json{{"name", p.name}, {"default", true}, {"order", 1}, {"timeZone", kZone},
               {"licenses", Json::array({Json{{"name", "TLC Base License"}, {"number", p.base}}})}});
    w.set(std::string("users/") + p.uid + "/commercial-partner-applications/" + p.application,
          Json{{"status", "approved"}, {"applicationType", "company_partner"}, {"companyProfileId", p.profile},
               {"companyProfileName", p.name}, {"applicantName", std::string(p.name) + " dispatch"},
               {"ownerEmail", p.email}, {"ownerUid", p.uid}, {"submittedAt", ts(now - 400 * kDay)},
               {"reviewedAt", ts(now - 390 * kDay)}});
  }
  // Bookers are users with the driver role. Each has an approved driver_booking application that
  // it owns itself.
  for (const auto& k : kBookers) {
    std::string name = std::string(k.first) + " " + k.last;
    w.set(std::string("users/") + k.uid, Json{{"uid", k.uid}, {"email", k.email}, {"role", "driver"},
                                              {"displayName", name}});
    w.set(std::string("users/") + k.uid + "/commercial-partner-applications/" + k.application,
          Json{{"status", "approved"}, {"applicationType", "driver_booking"}, {"applicantName", name},
               {"driverUid", k.uid}, {"driverEmail", k.email}, {"ownerUid", k.uid}, {"ownerEmail", k.email},
               {"submittedAt", ts(now - 300 * kDay)}, {"reviewedAt", ts(now - 295 * kDay)}});
  }
}

// The operator's reservations: two a month from 1 January five years back, six in the last full
// month and four in this one, rotating KORVANE, partner and booker bookings.
int operator_reservations(Writer& w, const std::string& op_uid, Month current, int64_t now) {
  // Pickup is places[sequence % 5] and dropoff is places[(sequence + 2) % 5]. Because the two
  // indexes always differ by 2 modulo 5, a trip never starts and ends at the same place.
  const Json places[] = {place("350 5th Ave, New York, NY 10118, USA", 40.7484, -73.9857),
                         place("John F. Kennedy International Airport Terminal 4, Queens, NY 11430, USA", 40.6441, -73.7822),
                         place("Broadway and W 42nd St, New York, NY 10036, USA", 40.7563, -73.9865),
                         place("LaGuardia Airport Terminal B, Queens, NY 11371, USA", 40.7769, -73.874),
                         place("1 Hudson Yards, New York, NY 10001, USA", 40.7539, -74.0003)};
  // The range starts in January five years before the current year and runs through the current
  // month.
  Month first{current.year - 5, 1};
  int number = 5001;
  int sequence = 0;
  for (Month m = first; m.year * 12 + m.month <= current.year * 12 + current.month; m = month_add(m, 1)) {
    // Month counts are compared as year × 12 + month, which also works across January. If the
    // current month is January, last December counts as (year − 1) × 12 + 12, which equals year ×
    // 12 + 1 − 1.
    bool last_full = m.year * 12 + m.month == current.year * 12 + current.month - 1;
    bool this_month = m.year == current.year && m.month == current.month;
    int count = last_full ? 6 : this_month ? 4 : 2;
    int64_t start = month_start(m);
    // For the current month, the span runs from its start to `now`, with a minimum of one day.
    // Every other month uses its full length.
    int64_t span = (this_month ? std::max<int64_t>(now - start, kDay) : month_end(m) - start);
    for (int i = 0; i < count; ++i, ++sequence, ++number) {
      // Trips sit at the midpoints of `count` equal slices of the span. With a count of 2 and a
      // 30-day span, they fall 7.5 and 22.5 days in. The next line rounds each down to a multiple
      // of 300 seconds.
      int64_t day = start + span * (2 * i + 1) / (2 * count);
      day -= day % 300;
      const int source = sequence % 3;  // 0 KORVANE, 1 partner, 2 booker
      const Json& pu = places[sequence % 5];
      const Json& dropoff = places[(sequence + 2) % 5];
      int64_t pickup = day + 180, dropoff_at = day + 180 + 40 * 60;
      // A trip counts as driven once its day is more than an hour before `now`. Only driven trips
      // become completed and get trip events and job logs.
      bool driven = day + 3600 < now;
      // The price cycles through 95, 110, …, 185 in steps of 15.
      double price = 95 + (sequence % 7) * 15;
      // readableId values are consecutive from 5001 across all months. createdAt is 3 days before
      // the trip, minus 0 to 3 hours.
      Json r{{"readableId", number},
             {"day", day},
             {"duration", 60},
             {"createdAt", ts(day - 3 * kDay - (sequence % 4) * 3600)},
             {"pu", pu},
             {"do", dropoff},
             {"jobType", {{"id", "point-to-point"}, {"name", "Point to point"}}},
             {"companyProfileId", "op-dispatch"},
             {"companyProfile", {{"id", "op-dispatch"}, {"name", "Korvane Dispatch"}, {"timeZone", kZone},
                                 {"licenses", Json::array({Json{{"name", "TLC Base License"}, {"number", kOperatorTlcBase}}})}}},
             {"dispatchingBaseSnapshot", {{"baseLicenseNumber", kOperatorTlcBase}, {"name", "KORVANE INC."}}},
             {"reservationStatus", driven ? "reservation-completed" : "reservation-confirmed"},
             {"tripStatus", driven ? "EjzXPazPlo7b2WO1LvdH" : "b2UwM5EsIfoOvt9clkoA"},
             {"driverStatus", "driver-assigned"},
             {"accessible", sequence % 9 == 4},
             {"price", price},
             {"generatedPrice", price},
             {"ratesPack", {{"price", price}, {"roundedPrice", price}, {"taxes", congestion_taxes(sequence % 2 == 1)}}},
             {"transactions", Json::array({Json{{"id", "txn-op-" + std::to_string(number)}, {"amount", price},
                                                {"status", "SUCCESS"}, {"datetime", ts(day - kDay)}}})},
             {"client", {{"type", "individual"}, {"firstName", "Rider"}, {"lastName", std::to_string(number)}}}};
      std::string licence, plate;
      Json assigned_driver;
      if (source == 2) {
        // Consecutive booker trips, which are every third sequence, alternate between the two
        // bookers.
        const Booker& k = kBookers[(sequence / 3) % 2];
        licence = k.licence;
        plate = k.plate;
        assigned_driver = Json{{"uid", k.uid}, {"name", k.first}, {"lastname", k.last}, {"email", k.email}};
        r["commercialPartnerMirror"] = Json{{"sourceType", "driver_owned_customer"}, {"bookerUid", k.uid},
                                            {"ownerUid", k.uid}, {"applicationId", k.application}};
        r["autoBookingRequest"] = Json{{"requestedByBookerUid", k.uid}, {"requestedByDriverUid", k.uid},
                                       {"requestedAt", ts(day - 3 * kDay)}};
      } else {
        // The index is sequence % 3, the same as `source`. Operator trips therefore always get the
        // first driver and partner trips always get the second.
        const Driver& d = kDrivers[sequence % 3];
        licence = d.licence;
        plate = d.plate;
        assigned_driver = Json{{"uid", d.uid}, {"name", d.first}, {"lastname", d.last}, {"email", d.email}};
        if (source == 1) {
          const Partner& p = kPartners[(sequence / 3) % 2];
          r["commercialPartnerMirror"] = Json{{"sourceType", "commercial_partner"}, {"companyName", p.name},
                                              {"ownerUid", p.uid}, {"companyProfileId", p.profile},
                                              {"applicationId", p.application}};
        }
      }
      r["assignedDriver"] = assigned_driver;
      r["tlcAssignmentSnapshot"] = Json{{"driverTlcLicenseNumber", licence}, {"vehiclePlate", plate}, {"status", "passed"}};
      const std::string path = "users/" + op_uid + "/reservations/op-" + std::to_string(number);
      // A Driver built only to pass to assigned_offer. Its pointers refer to assigned_driver and
      // the local strings, which stay alive through the call. The empty name fields are
      // overwritten just below.
      Driver offered{assigned_driver["uid"].get_ref<const std::string&>().c_str(), "", "", "", licence.c_str(), plate.c_str()};
      // Partner trips name the partner's own base on the offer. Operator and booker trips name the
      // operator's base.
      std::string affiliated = source == 1 ? kPartners[(sequence / 3) % 2].base : kOperatorTlcBase;
      Json offer = assigned_offer(offered, day - 2 * kDay, affiliated, true);
      offer["email"] = assigned_driver["email"];
      offer["name"] = assigned_driver["name"];
      offer["lastName"] = assigned_driver["lastname"];
      if (driven) {
        r["tlcTripEvents"] = Json{{"actualPickupAtUnix", pickup}, {"actualDropoffAtUnix", dropoff_at}};
        add_job_logs(w, path, pickup, dropoff_at, dropoff);
      }
      w.set(path, r);
      w.set(path + "/offers/offer-assigned", offer);
    }
  }
  // number has already moved one past the last reservation written, so this returns the highest
  // readableId used.
  return number - 1;
}

void report_preset(Writer& w, const std::string& uid, int64_t now) {
  Json columns = Json::array();
  // Each column pairs a report field path with the label shown for it.
  for (const auto& [path, label] : std::vector<std::pair<const char*, const char*>>{
           {"report.readableId", "Reservation #"}, {"day", "Scheduled day"}, {"jobType.name", "Job type"},
           {"report.pickupAddress", "Pickup"}, {"report.dropoffAddress", "Dropoff"}, {"report.price", "Price"}})
    columns.push_back(Json{{"path", path}, {"label", label}});
  w.set("users/" + uid + "/reports/preset-airport-transfers",
        Json{{"name", "Airport transfers"},
             {"config", {{"datePreset", "last30"}, {"dateRange", {{"from", nullptr}, {"to", nullptr}}},
                         {"filterMode", "all"}, {"sourceFilter", "all"}, {"sourceEntityFilters", Json::array()},
                         {"rules", Json::array({Json{{"field", "jobType.name"}, {"customField", ""},
                                                     {"operator", "contains"}, {"value", "airport"}}})},
                         {"columns", columns}, {"sortBy", "day"}, {"sortDirection", "asc"},
                         {"resultSearch", ""}, {"pageSize", 25}}},
             {"createdAt", ts(now - 20 * kDay)},
             {"updatedAt", ts(now - 2 * kDay)}});
}

void submissions(app::Backend& b, const std::string& uid, const std::string& email, Month current, int64_t now) {
  reports::Actor actor{uid, email};
  auto prepare = [&](Month m, int64_t at_ms) {
    // Each request covers one whole month for the demo base's trip_records.
    reports::PrepareRequest req{month_start(m), month_end(m), kDemoTlcBase, "trip_records", false};
    auto result = reports::prepare(b.documents(), b.database(), actor, false, req, at_ms);
    // A month the fixtures could not make clean gets no submission; the reports tests notice.
    return std::holds_alternative<Json>(result) ? std::get<Json>(result) : Json(nullptr);
  };
  // Three months back: prepared and handed off; last month: prepared only.
  Json recorded = prepare(month_add(current, -3), (now - 40 * kDay) * 1000);
  reports::Handoff handoff{"tlc_up", "Demo Admin", "TLCUP-DEMO-0001", true, true};
  // The handoff is recorded only when the prepare result was a Json object.
  if (recorded.is_object())
    reports::record_handoff(b.database(), actor, recorded["id"], handoff, (now - 39 * kDay) * 1000);
  // Last month is prepared without a handoff, and its result is not kept.
  prepare(month_add(current, -1), (now - 3 * kDay) * 1000);
}

}  // namespace

void seed_demo_reports(app::Backend& b, const std::string& admin_uid, const std::string& admin_email, int64_t now) {
  std::string today = reports::zone_date(now, kZone);
  // The current month is read from the New York date string, taking the year from characters 0–3
  // and the month from characters 5–6.
  Month current{std::stoi(today.substr(0, 4)), static_cast<unsigned>(std::stoi(today.substr(5, 2)))};
  Writer w{b, {}};
  demo_company_material(w, b, admin_uid, current);
  report_preset(w, admin_uid, now);
  partner_accounts(w, now);
  // Without an operator account, no operator reservations are written and no numbers are reserved.
  auto op = b.auth().find_account(kOperatorEmail);
  int last_number = 0;
  if (op) last_number = operator_reservations(w, op->uid, current, now);
  // All pending writes are committed before numbers are reserved and before the submissions are
  // prepared.
  w.flush();
  // Reserves the operator's reservation numbers through the highest readableId just written.
  if (op) reservations::reserve_numbers_through(b.database(), op->uid, last_number);
  submissions(b, admin_uid, admin_email, current, now);
}

}  // namespace tessaro::seed
