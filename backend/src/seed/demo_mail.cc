/*
 * Builds demo fixtures into the shared `docs` vector for one admin's company: it clones existing
 * vehicle-type and service-type documents into new variants, adds a corporate client with
 * passengers, creates two accounts through the auth service, pins one reservation's pickup to a
 * zoned wall-clock time, renders mail history for two reservations, and writes job logs on the
 * latest qualifying past reservation. The company profile, the sedan vehicle type, the transfer
 * service type and reservations res-1042, res-1051 and res-1058 must already be in `docs`, or
 * need_doc throws and seeding stops.
 */
#include "seed/demo_mail.h"

#include <date/tz.h>

#include <stdexcept>

#include "mail/templates.h"

namespace tessaro::seed {

namespace {

// Seconds in a day; `now` and reservation days here are Unix seconds, not milliseconds.
constexpr int64_t kDay = 86400;

// Linear scan that returns the first document with an exactly equal path; the pointer is valid
// only until `docs` next grows.
Json* find_doc(std::vector<SeedDocument>& docs, const std::string& path) {
  for (auto& d : docs)
    if (d.path == path) return &d.data;
  return nullptr;
}

Json& need_doc(std::vector<SeedDocument>& docs, const std::string& path) {
  Json* d = find_doc(docs, path);
  // A missing prerequisite document throws, naming the path.
  if (!d) throw std::runtime_error("seeding failed: " + path + " is missing");
  return *d;
}

void add_to_list(Json& record, const char* key, const std::string& value) {
  // A missing or non-array field is replaced by an empty array first, so the value is always
  // appended to a list.
  if (!record.contains(key) || !record[key].is_array()) record[key] = Json::array();
  // Duplicates are skipped, so adding the same id twice leaves one entry.
  for (const Json& v : record[key])
    if (v == value) return;
  record[key].push_back(value);
}

// Unix seconds of a wall-clock time in a zone (the earlier instant when the time repeats).
int64_t zoned(const std::string& zone, int64_t local_day_seconds, int hour, int minute, int second) {
  using namespace std::chrono;
  // The day's seconds are read as a local date, then the time is added, e.g. 14:30:17 adds 50400 +
  // 1800 + 17 = 52217 seconds.
  date::local_seconds local{seconds{local_day_seconds + hour * 3600 + minute * 60 + second}};
  // locate_zone throws for an unknown zone name; `choose::earliest` decides ambiguous times
  // instead of throwing.
  return date::locate_zone(zone)->to_sys(local, date::choose::earliest).time_since_epoch().count();
}

Json history_entry(const mail::Mail& m, const std::string& id, const std::string& reservation_id, int64_t readable,
                   int64_t created_ms, const char* status) {
  // `to` is a one-element array holding the same address as `recipient`, and the readable number
  // is stored as a string.
  return Json{{"id", id}, {"type", m.kind}, {"subject", m.subject}, {"to", Json::array({m.to})}, {"recipient", m.to},
              {"recipientKey", m.recipient_key}, {"recipientLabel", m.recipient_label}, {"createdAt", created_ms},
              {"status", status}, {"text", m.text}, {"reservationId", reservation_id}, {"readableId", std::to_string(readable)},
              {"outboxFile", nullptr}};
}

void create_account(app::Backend& b, const std::string& uid, const std::string& email, const std::string& name,
                    const std::string& password, Json claims) {
  auth::AuthService::AccountChange change;
  change.email = email;
  change.uid = uid;
  change.password = password;
  change.email_verified = true;
  change.display_name = name;
  // Every account created in this file gets this same phone number.
  change.phone_number = "+13125550188";
  change.claims = std::move(claims);
  // An upsert, so seeding over an existing uid updates the account instead of failing.
  auto account = b.auth().upsert_account(change);
  if (!account.ok()) throw std::runtime_error("seeding failed: " + account.error().message);
}

// Claims with one role, no subrole, and the role also listed as the only entry of `roles`.
Json role_claims(const std::string& role, const std::string& code) {
  return Json{{"activeRole", role}, {"role", role}, {"activeSubrole", ""}, {"subrole", ""},
              {"roles", Json::array({Json{{"slug", role}}})}, {"code", code}};
}

}  // namespace

void add_demo_mail(app::Backend& b, std::vector<SeedDocument>& docs, const std::string& admin_uid,
                   const std::string& admin_email, const std::string& password, int64_t now) {
  const std::string root = "users/" + admin_uid + "/";
  const std::string profile_path = root + "company-profiles/cp-new-york";
  // `docs` grows below: documents are looked up again after each push, never held by reference.
  const std::string company_name = need_doc(docs, profile_path).value("name", "Tessaro Demo Limousine");

  // A vehicle type priced only on request: the fare answers it as a quote.
  Json stretch = need_doc(docs, root + "vehicle-types/vt-sedan");
  // The chained assignment gives `type` and `name` the same label.
  stretch["type"] = stretch["name"] = "Stretch on request";
  stretch["description"] = "Stretch limousine, priced on request";
  stretch["base"] = "stretch-limousine";
  stretch["passengers"] = 8;
  stretch["luggage"] = 4;
  stretch["order"] = 4;
  // Both quote flags are set on the copied rates.
  stretch["rates"]["requestQuoteEnabled"] = true;
  stretch["rates"]["requestQuoteMode"] = true;
  docs.push_back({root + "vehicle-types/vt-stretch-quote", stretch});
  // The new type is also listed on the transfer service and the profile, so it can be chosen
  // there.
  add_to_list(need_doc(docs, root + "service-types/st-transfer"), "vehicleType", "vt-stretch-quote");
  add_to_list(need_doc(docs, profile_path), "vehicleTypes", "vt-stretch-quote");

  // An hourly service whose minimum is not a whole number of hours.
  Json hourly = need_doc(docs, root + "service-types/st-transfer");
  hourly["name"] = "Hourly premium";
  hourly["type"] = "hourly";
  hourly["jobType"] = "hourly";
  hourly["vehicleType"] = Json::array({"vt-sedan", "vt-suv"});
  // 2.1 hours, i.e. 126 minutes.
  hourly["hourlyMinHours"] = 2.1;
  hourly["order"] = 7;
  docs.push_back({root + "service-types/st-hourly-premium", hourly});
  add_to_list(need_doc(docs, profile_path), "serviceTypes", "st-hourly-premium");

  // A corporate client with three registered passengers, the second its default.
  docs.push_back({root + "clients/client-harbor",
                  Json{{"type", "corporate"}, {"firstName", "Lena"}, {"lastName", "Ortiz"}, {"name", "Harbor Events LLC"},
                       {"companyName", "Harbor Events LLC"}, {"email", "bookings@harbor-events.example.com"},
                       {"phone", "+12125550166"}, {"additionalPhone", ""}, {"companyProfile", nullptr}}});
  struct Rider {
    const char* id;
    const char* first;
    const char* last;
    const char* email;
    const char* phone;
    bool is_default;
  };
  // Only the second rider has `default` set to true.
  const Rider riders[] = {
      {"passenger-lena", "Lena", "Ortiz", "lena.ortiz@harbor-events.example.com", "+12125550167", false},
      {"passenger-tom", "Tom", "Becker", "tom.becker@harbor-events.example.com", "+12125550168", true},
      {"passenger-priya", "Priya", "Shah", "priya.shah@harbor-events.example.com", "+12125550169", false},
  };
  for (const auto& r : riders)
    docs.push_back({root + "clients/client-harbor/passengers/" + r.id,
                    Json{{"firstName", r.first}, {"lastName", r.last}, {"email", r.email}, {"phone", r.phone},
                         {"additionalPhone", ""}, {"default", r.is_default}, {"individual", false}}});

  // Two platform accounts that are not company clients yet: one with the client role of this
  // company (its details fill the new-client form), one driver (refused as a client).
  Json client_claims = role_claims("client", "TS-CLIENT");
  client_claims["ownerUid"] = admin_uid;
  client_claims["ownerEmail"] = admin_email;
  create_account(b, "demo-client-olivia", "olivia.grant@clients.tessaro.test", "Olivia Grant", password, client_claims);
  docs.push_back({"users/demo-client-olivia",
                  Json{{"uid", "demo-client-olivia"}, {"email", "olivia.grant@clients.tessaro.test"}, {"role", "client"},
                       {"code", "TS-CLIENT"}, {"displayName", "Olivia Grant"},
                       {"general", {{"name", "Olivia"}, {"lastname", "Grant"}, {"companyName", ""}, {"phone", "+13125550188"}}}}});
  create_account(b, "demo-driver-noah", "noah.fleet@drivers.tessaro.test", "Noah Fleet", password,
                 role_claims("driver", "TS-NOAH"));
  docs.push_back({"users/demo-driver-noah",
                  Json{{"uid", "demo-driver-noah"}, {"email", "noah.fleet@drivers.tessaro.test"}, {"role", "driver"},
                       {"code", "TS-NOAH"}, {"displayName", "Noah Fleet"}}});

  // A pickup at 14:30:17 wall-clock time in its profile's zone, five days after the seeding day.
  Json& seconds_trip = need_doc(docs, root + "reservations/res-1058");
  std::string zone = seconds_trip.value("companyProfile", Json::object()).value("timeZone", "America/New_York");
  // UTC midnight of the seeding day, e.g. now = 1000000 gives 1000000 - 49600 = 950400.
  int64_t today = now - now % kDay;
  // That UTC date plus five days is then taken as a local date in the zone, so the pickup reads
  // 14:30:17 there.
  seconds_trip["day"] = zoned(zone, today + 5 * kDay, 14, 30, 17);

  // Mail history: the confirmation of 1042 to its passenger and the company, the quote of 1051.
  auto history = [&](const std::string& id, std::initializer_list<const char*> kinds_and_keys, int64_t created_ms) {
    // Copied by value, because the pushes below can reallocate `docs`.
    const Json r = need_doc(docs, root + "reservations/" + id);
    mail::Context c;
    c.reservation = r;
    c.reservation["id"] = id;
    c.company_name = company_name;
    c.passenger = {"passenger", "Passenger", "", "", ""};
    // The first valid e-mail among the reservation's `passenger` then `client` objects becomes the
    // passenger recipient; otherwise its address stays empty.
    for (const char* key : {"passenger", "client"}) {
      const Json& p = r.value(key, Json::object());
      if (c.passenger.email.empty() && p.is_object() && mail::valid_email(p.value("email", "")))
        c.passenger.email = p.value("email", ""), c.passenger.name = p.value("firstName", "") + " " + p.value("lastName", "");
    }
    c.owner = {"owner", "Owner", c.company_name, admin_email, ""};
    // The list is read in pairs of kind then recipient key, where "owner" picks the owner and any
    // other key picks the passenger.
    auto it = kinds_and_keys.begin();
    int n = 0;
    while (it != kinds_and_keys.end()) {
      const char* kind = *it++;
      const char* key = *it++;
      const mail::Recipient& to = std::string(key) == "owner" ? c.owner : c.passenger;
      // Recipients without an address are skipped without using a number, so ids and timestamps
      // stay consecutive among sent mails.
      if (to.email.empty()) continue;
      auto m = mail::render(c, kind, to, "");
      // Ids count from 1 per reservation, e.g. seed-res-1042-1 and seed-res-1042-2, and each
      // mail's createdAt is 1000 ms later than the one before.
      std::string mail_id = "seed-" + id + "-" + std::to_string(++n);
      docs.push_back({root + "reservations/" + id + "/mails/" + mail_id,
                      history_entry(m, mail_id, id, r.value("readableId", Json(0)).is_number() ? r["readableId"].get<int64_t>() : 0,
                                    created_ms + n * 1000, "sent")});
    }
  };
  // Created two days before `now`, converted to milliseconds.
  history("res-1042", {"confirmation", "passenger", "confirmation", "owner"}, (now - 2 * kDay) * 1000);
  history("res-1051", {"quotation", "passenger"}, (now - kDay) * 1000);

  // Trip activity of the most recent finished trip before the seeding day: the driver app's events
  // from on the way to dropped off, with one stop.
  std::string done_id;
  int64_t done_day = 0;
  for (auto& d : docs) {
    // 13 is the length of "reservations/"; paths with another slash after the id, such as mails
    // just added, are skipped so only reservation documents count.
    if (d.path.rfind(root + "reservations/", 0) != 0 || d.path.find("/", root.size() + 13) != std::string::npos) continue;
    const Json& day = d.data.value("day", Json());
    if (!day.is_number_integer()) continue;
    int64_t t = day.get<int64_t>();
    // Picks the uncancelled reservation with the latest integer `day` that is more than 24 hours
    // before `now`.
    if (t < now - kDay && t > done_day && d.data.value("reservationStatus", Json()) != "reservation-cancelled") {
      done_day = t;
      done_id = d.path.substr(root.size() + 13);
    }
  }
  if (!done_id.empty()) {
    struct Event {
      const char* status;
      int minutes;
      double lat, lng;
      int stop;
    };
    // Minutes are offsets from the pickup time, from 35 minutes before to 47 after; a stop of 0
    // means no stop number.
    const Event events[] = {{"atIamyJfP8XDbTfNuPNP", -35, 40.7527, -73.9772, 0},
                            {"ppoEFhV1VL98AQhUBInf", -6, 40.7580, -73.9855, 0},
                            {"GyMszTAcBIYXgbsv3eLQ", 2, 40.7580, -73.9855, 0},
                            {"tripArrivedAtStop", 18, 40.7484, -73.9857, 1},
                            {"EjzXPazPlo7b2WO1LvdH", 47, 40.6413, -73.7781, 0}};
    int n = 0;
    for (const auto& e : events) {
      // E.g. -35 minutes puts the entry 2100 seconds before the pickup, then scaled to
      // milliseconds.
      int64_t ms = (done_day + e.minutes * 60) * 1000;
      Json log{{"tripStatus", e.status}, {"createdAt", ms}, {"unixTimestamp", ms / 1000}, {"lat", e.lat}, {"lng", e.lng},
               {"actualLocation", {{"lat", e.lat}, {"lng", e.lng}}}, {"note", ""}};
      if (e.stop) log["stopNumber"] = e.stop;
      docs.push_back({root + "reservations/" + done_id + "/job-logs/seed-log-" + std::to_string(++n), log});
    }
    // The reservation's own status is set to the status of the last event.
    need_doc(docs, root + "reservations/" + done_id)["tripStatus"] = "EjzXPazPlo7b2WO1LvdH";
  }
}

}  // namespace tessaro::seed
