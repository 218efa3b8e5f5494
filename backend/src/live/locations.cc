/*
 * Stores and reads drivers' last positions in an SQL table kept apart from the document store, and
 * builds a company's live driver list. record_position upserts one row per driver, with
 * coordinates set to NULL when sharing is off; last_position and read_position read that row back.
 * company_live_drivers lists the company's linked users whose role is driver, attaches each
 * driver's live status from its row, and matches an active job from active_jobs. Active jobs come
 * from the company's reservations whose trip status id names an under-way status in the shared
 * statuses collection. Database reads take the database mutex, and the table is created on first
 * use.
 */
#include "live/locations.h"

#include <cmath>
#include <map>
#include <set>

#include "auth/accounts.h"
#include "common/text.h"
#include "documents/value.h"
#include "reservations/record.h"

namespace tessaro::live {

namespace {

// Missing keys and non-string values both give an empty string; found strings are trimmed.
std::string text_at(const Json& data, const char* key) {
  auto it = data.find(key);
  return it != data.end() && it->is_string() ? std::string(text::trim(it->get<std::string>())) : std::string();
}

bool is_driver(const Json& entry) {
  // The role match is case- and space-insensitive, so " Driver " counts.
  auto is = [](const Json& v) { return v.is_string() && text::lower(text::trim(v.get<std::string>())) == "driver"; };
  for (const char* key : {"role", "activeRole"})
    if (auto it = entry.find(key); it != entry.end() && is(*it)) return true;
  if (auto roles = entry.find("roles"); roles != entry.end() && roles->is_array())
    for (const Json& r : *roles)
      if (is(r) || (r.is_object() && r.contains("slug") && is(r["slug"]))) return true;
  return false;
}

struct StatusNames {
  std::map<std::string, std::string> trip;  // trip status ids and their names
  std::set<std::string> cancelled;          // reservation status ids whose name says cancelled
};

// From the shared `statuses` collection.
StatusNames status_names(documents::DocumentStore& store) {
  documents::Query q;
  q.collection.segments = {"statuses"};
  StatusNames names;
  auto docs = store.query(q);
  // A failed query leaves both sets empty, so active_jobs then finds no jobs.
  if (!docs.ok()) return names;
  for (const auto& d : *docs) {
    Json plain = documents::plain_value(d.data);
    std::string type = text_at(plain, "type"), name = text_at(plain, "name");
    if (type == "trip") names.trip[d.id] = name;
    // For example, a reservation status named "Cancelled by client" is put in the cancelled set.
    if (type == "reservation" && text::lower(name).find("cancel") != std::string::npos) names.cancelled.insert(d.id);
  }
  return names;
}

// Exact, case-sensitive comparison with the names from the statuses collection.
bool under_way(const std::string& name) { return name == kOnTheWay || name == kOnLocation || name == kPickedUp; }

// Who a reservation is assigned to: lower-cased e-mails and uids named by `assignedDriver` (text, or a
// map with `uid`, `id`, `email`).
std::vector<std::string> assignee_keys(const Json& record) {
  std::vector<std::string> keys;
  auto it = record.find("assignedDriver");
  if (it == record.end()) return keys;
  auto add = [&](const Json& v) {
    if (v.is_string() && !text::trim(v.get<std::string>()).empty())
      keys.push_back(text::lower(text::trim(v.get<std::string>())));
  };
  if (it->is_string()) add(*it);
  if (it->is_object())
    for (const char* key : {"uid", "id", "email"})
      if (it->contains(key)) add((*it)[key]);
  return keys;
}

const Json& member_or_null(const Json& record, std::initializer_list<const char*> dotted) {
  // A static null lets the function return a reference even when no path matches.
  static const Json kNull;
  for (const char* path : dotted)
    if (const Json* v = reservations::find_path(record, path); v && !v->is_null()) return *v;
  return kNull;
}

Json active_job_of(const Json& record, const std::string& id, const std::string& trip_id, const std::string& trip_name,
                   const std::map<std::string, std::string>& profile_names) {
  Json job = Json::object();
  job["id"] = id;
  const Json& readable = member_or_null(record, {"readableId"});
  job["readableId"] = readable.is_number() || readable.is_string() ? readable : Json(reservations::readable_text(record));
  job["tripStatus"] = trip_id;
  job["tripStatusLabel"] = trip_name;
  std::string profile;
  // The name embedded in the reservation comes first, then displayName, and only then the
  // company-profiles lookup by companyProfileId.
  if (const Json& p = member_or_null(record, {"companyProfile"}); p.is_object()) {
    profile = text_at(p, "name");
    if (profile.empty()) profile = text_at(p, "displayName");
  }
  if (profile.empty()) {
    std::string pid = text_at(record, "companyProfileId");
    if (auto found = profile_names.find(pid); found != profile_names.end()) profile = found->second;
  }
  job["companyProfileName"] = profile;
  job["pu"] = member_or_null(record, {"pu", "locations.pu"});
  const Json& stops = member_or_null(record, {"waypoints"});
  job["waypoints"] = stops.is_array() ? stops : Json::array();
  job["do"] = member_or_null(record, {"do", "locations.do"});
  return job;
}

struct Job {
  Json job;
  std::string trip_name;
  double pickup = 0;
};

// The company's reservations whose trip is under way, by assignee key; of several for one driver the
// one with the latest pickup.
std::map<std::string, Job> active_jobs(documents::DocumentStore& store, const std::string& company_uid) {
  std::map<std::string, Job> jobs;
  auto statuses = status_names(store);
  const auto& names = statuses.trip;
  Json ids = Json::array();
  for (const auto& [id, name] : names)
    if (under_way(name)) ids.push_back(id);
  // With no status named as under way, the reservations are not queried at all.
  if (ids.empty()) return jobs;
  documents::Query q;
  q.collection.segments = {"users", company_uid, "reservations"};
  q.where.push_back({"tripStatus", documents::Op::In, ids});
  auto docs = store.query(q);
  if (!docs.ok() || docs->empty()) return jobs;

  std::map<std::string, std::string> profile_names;
  documents::Query pq;
  pq.collection.segments = {"users", company_uid, "company-profiles"};
  // A failed profile query only leaves profile names empty; jobs are still returned.
  if (auto profiles = store.query(pq); profiles.ok())
    for (const auto& p : *profiles) profile_names[p.id] = text_at(documents::plain_value(p.data), "name");

  for (const auto& d : *docs) {
    Json record = documents::plain_value(d.data);
    std::string status = reservations::status_id(record.value("reservationStatus", Json()));
    // Both a cancelled status id from the collection and an id that itself contains "cancel"
    // exclude the reservation.
    if (statuses.cancelled.count(status) || text::lower(status).find("cancel") != std::string::npos) continue;
    std::string trip_id = reservations::status_id(record.value("tripStatus", Json()));
    auto name = names.find(trip_id);
    if (name == names.end()) continue;
    // A reservation without a pickup time counts as pickup 0, so any dated one replaces it.
    double pickup = reservations::pickup_seconds(record).value_or(0);
    for (const auto& key : assignee_keys(record)) {
      auto found = jobs.find(key);
      // The later pickup wins, and on equal pickups the first one read is kept; for example,
      // pickups at 1000 and 2000 for one driver leave the one at 2000.
      if (found != jobs.end() && found->second.pickup >= pickup) continue;
      jobs[key] = Job{active_job_of(record, d.id, trip_id, name->second, profile_names), name->second, pickup};
    }
  }
  return jobs;
}

}  // namespace

void ensure_location_table(db::Database& db) {
  // The driver column is the primary key, so each driver has exactly one row.
  db.exec("CREATE TABLE IF NOT EXISTS driver_locations(driver TEXT PRIMARY KEY, sharing INTEGER NOT NULL,"
          " lat REAL, lng REAL, updated_ms INTEGER NOT NULL) WITHOUT ROWID");
}

void record_position(db::Database& db, const std::string& driver_uid, bool sharing, double lat, double lng,
                     int64_t now_ms) {
  // The database mutex is held around table creation and the upsert, so concurrent reports for one
  // driver do not interleave.
  std::lock_guard lock(db.mutex());
  ensure_location_table(db);
  auto st = db.prepare(
      "INSERT INTO driver_locations(driver, sharing, lat, lng, updated_ms) VALUES(?1, ?2, ?3, ?4, ?5)"
      " ON CONFLICT(driver) DO UPDATE SET sharing=excluded.sharing, lat=excluded.lat, lng=excluded.lng,"
      " updated_ms=excluded.updated_ms");
  // updated_ms is written even when sharing stops, so it records when sharing ended.
  st.bind(1, driver_uid).bind(2, sharing ? 1 : 0).bind(5, now_ms);
  if (sharing) {
    st.bind(3, lat).bind(4, lng);
  } else {
    // Turning sharing off stores NULL coordinates, so a later read finds no position.
    st.bind_null(3).bind_null(4);
  }
  st.run();
}

namespace {

// The caller holds the database lock and made sure the table exists.
std::optional<LastPosition> read_position(db::Database& db, const std::string& driver_uid) {
  auto st = db.prepare("SELECT sharing, lat, lng, updated_ms FROM driver_locations WHERE driver=?1");
  st.bind_ref(1, driver_uid);
  if (!st.step()) return std::nullopt;
  LastPosition p;
  p.sharing = st.int64(0) != 0;
  // Coordinates are returned only when sharing is on and both columns are non-null; otherwise lat
  // and lng stay empty.
  if (p.sharing && !st.is_null(1) && !st.is_null(2)) {
    p.lat = st.real(1);
    p.lng = st.real(2);
  }
  p.updated_ms = st.int64(3);
  return p;
}

}  // namespace

std::optional<LastPosition> last_position(db::Database& db, const std::string& driver_uid) {
  std::lock_guard lock(db.mutex());
  ensure_location_table(db);
  return read_position(db, driver_uid);
}

Result<Report> parse_report(const Json& body) {
  if (!body.is_object()) return invalid_argument("The body must be an object with lat, lng and sharing.");
  Report r;
  // An absent or null sharing keeps the default, true.
  if (auto it = body.find("sharing"); it != body.end() && !it->is_null()) {
    if (!it->is_boolean()) return invalid_argument("\"sharing\" must be true or false.");
    r.sharing = it->get<bool>();
  }
  // With sharing off, coordinates are not checked and stay 0.
  if (!r.sharing) return r;
  auto coordinate = [&](const char* key, double limit) -> std::optional<double> {
    auto it = body.find(key);
    if (it == body.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    // Limits are inclusive: lng -180 passes, lat 91 or NaN fails.
    if (!std::isfinite(v) || v < -limit || v > limit) return std::nullopt;
    return v;
  };
  auto lat = coordinate("lat", 90), lng = coordinate("lng", 180);
  if (!lat || !lng)
    return invalid_argument("While sharing, \"lat\" (-90 to 90) and \"lng\" (-180 to 180) must be numbers.");
  r.lat = *lat;
  r.lng = *lng;
  return r;
}

std::string live_status(const std::optional<LastPosition>& position, int64_t now_ms) {
  if (!position || !position->sharing || !position->lat || !position->lng) return "missing";
  // Exactly kStaleAfterMs old is still sharing; one millisecond more, for example 600,001 ms, is
  // stale.
  return now_ms - position->updated_ms > kStaleAfterMs ? "stale" : "sharing";
}

std::string marker_color(const std::optional<std::string>& active_trip_status) {
  if (!active_trip_status) return "green";
  if (*active_trip_status == kOnLocation) return "orange";
  if (*active_trip_status == kPickedUp) return "red";
  // On the way, and any other name passed in, give yellow.
  return "yellow";
}

Json company_live_drivers(documents::DocumentStore& store, db::Database& db, const std::string& company_uid,
                          int64_t now_ms) {
  Json drivers = Json::array();
  // An empty company uid gives an empty list without any query.
  if (company_uid.empty()) return drivers;
  documents::Query q;
  q.collection.segments = {"users", company_uid, "linked-users"};
  auto entries = store.query(q);
  if (!entries.ok()) return drivers;
  // Jobs are gathered before taking the database lock, so document queries never run while it is
  // held.
  auto jobs = active_jobs(store, company_uid);
  std::lock_guard lock(db.mutex());
  ensure_location_table(db);
  for (const auto& d : *entries) {
    Json entry = documents::plain_value(d.data);
    if (!is_driver(entry)) continue;
    std::string uid = text_at(entry, "uid");
    if (uid.empty()) uid = d.id;
    std::string email = text_at(entry, "email");
    std::string first = text_at(entry, "firstName"), last = text_at(entry, "lastName");
    // An entry with only name and lastname fields uses name as the first name.
    if (first.empty() && last.empty() && !text_at(entry, "lastname").empty()) {
      first = text_at(entry, "name");
      last = text_at(entry, "lastname");
    }
    std::string display = text_at(entry, "displayName");
    // For example, first "Ann" and no last name give "Ann" once the trailing space is trimmed.
    if (display.empty()) display = text::trim(first + " " + last);
    if (display.empty()) display = text_at(entry, "name");

    Json out{{"uid", uid}, {"id", d.id}, {"email", email}, {"displayName", display}, {"name", text_at(entry, "name")}};
    if (!first.empty()) out["firstName"] = first;
    if (!last.empty()) out["lastName"] = last;

    auto position = read_position(db, uid);
    std::string status = live_status(position, now_ms);
    out["liveLocationStatus"] = status;
    bool sharing = position && position->sharing;
    out["sharing"] = sharing;
    // sharing and shared always carry the same value.
    out["shared"] = sharing;
    if (status != "missing") {  // sharing on with a position: the only case a position leaves
      out["lat"] = *position->lat;
      out["lng"] = *position->lng;
    }
    out["updatedAtMillis"] = position ? Json(position->updated_ms) : Json(nullptr);

    const Job* job = nullptr;
    // Keys are tried in this order, uid, document id and then e-mail, and the first that matches a
    // job wins; empty keys are skipped.
    for (const auto& key : {text::lower(uid), text::lower(d.id), auth::normalize_email(email)}) {
      if (key.empty()) continue;
      if (auto found = jobs.find(key); found != jobs.end()) {
        job = &found->second;
        break;
      }
    }
    out["markerColor"] = marker_color(job ? std::optional<std::string>(job->trip_name) : std::nullopt);
    out["activeJob"] = job ? job->job : Json(nullptr);
    drivers.push_back(std::move(out));
  }
  return drivers;
}

}  // namespace tessaro::live
