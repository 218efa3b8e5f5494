// What saving a reservation needs besides the record itself: a client created inline and the status
// a sent quote sets.
#include <cmath>
#include <mutex>
#include <set>

#include "common/text.h"
#include "documents/value.h"
#include "mail/templates.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "reservations/service.h"

namespace tessaro::reservations {

namespace {

using documents::Write;

// Missing keys and non-string values both give empty text, so callers can treat absent and blank
// alike.
std::string trimmed(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? text::trim(it->get<std::string>()) : std::string();
}

// The first non-empty of displayName, companyName and name wins; otherwise the first and last
// names joined, e.g. firstName "Ana" with no lastName gives "Ana" once the trailing space is
// trimmed; otherwise the e-mail.
std::string client_name(const Json& client) {
  for (const char* key : {"displayName", "companyName", "name"})
    if (auto t = trimmed(client, key); !t.empty()) return t;
  std::string full = text::trim(trimmed(client, "firstName") + " " + trimmed(client, "lastName"));
  return full.empty() ? trimmed(client, "email") : full;
}

Write set_write(documents::Path path, Json data) {
  Write w;
  w.kind = Write::Kind::Set;
  w.path = std::move(path);
  w.data = std::move(data);
  return w;
}

// A passenger as registered under its client: without the form's local bookkeeping.
Json registered(Json p) {
  for (const char* key : {"id", "key", "localKey", "_key", "selected", "guest"}) p.erase(key);
  return p;
}

// Compares trimmed, lower-cased first name, last name, name and e-mail; all four must agree, and a
// key missing on both sides counts as equal, so two records lacking all four match.
bool same_person(const Json& a, const Json& b) {
  for (const char* key : {"firstName", "lastName", "name", "email"})
    if (text::lower(trimmed(a, key)) != text::lower(trimmed(b, key))) return false;
  return true;
}

}  // namespace

// Acts only when `client` is an object with `new` true; otherwise it returns Ok and leaves
// everything unchanged. It commits nothing: it appends the client and passenger writes to `writes`
// and rewrites `record` in place so the caller can commit them with the reservation.
Status take_new_client(documents::DocumentStore& store, const std::string& uid, Json& record,
                       std::vector<Write>& writes) {
  auto it = record.find("client");
  if (it == record.end() || !it->is_object() || it->value("new", false) != true) return Ok{};
  Json client = *it;
  // The e-mail is lower-cased before the checks and is stored that way, so the duplicate scan
  // below compares like with like.
  std::string email = text::lower(trimmed(client, "email"));
  if (email.empty()) return invalid_argument("Client email is required.");
  if (!mail::valid_email(email)) return invalid_argument("Enter a valid client email.");

  // Scans every existing client of this company for the same lower-cased e-mail; a failed query is
  // returned as the error rather than skipping the check.
  documents::Query q;
  q.collection = documents::Path{{"users", uid, "clients"}};
  auto existing = store.query(q);
  if (!existing.ok()) return existing.error();
  for (const auto& d : *existing) {
    Json plain = documents::plain_value(d.data);
    if (text::lower(trimmed(plain, "email")) == email)
      return Error{"already-exists", "This email already belongs to " + client_name(plain) +
                                         ". Choose the existing client instead."};
  }

  // Registered passengers: the client's own list, else the reservation's riders; guests are not
  // registered. An individual client without any rides as its own default passenger.
  Json source = client.contains("passengers") && client["passengers"].is_array() ? client["passengers"]
                : record.contains("passengers") && record["passengers"].is_array() ? record["passengers"]
                                                                                    : Json::array();
  Json passengers = Json::array();
  for (const Json& p : source)
    if (p.is_object() && p.value("guest", false) != true) passengers.push_back(p);
  std::string type = trimmed(client, "type");
  // A corporate client with no non-guest passengers gets no passenger at all; any other type gets
  // one built from its own contact fields.
  if (passengers.empty() && type != "corporate") {
    Json p = Json::object();
    for (const char* key : {"firstName", "lastName", "email", "phone", "additionalPhone"})
      p[key] = client.contains(key) ? client[key] : Json("");
    p["individual"] = true;
    passengers.push_back(std::move(p));
  }
  // At least one passenger ends up marked default: when none is, the first in the list is.
  bool any_default = false;
  for (const Json& p : passengers) any_default = any_default || p.value("default", false) == true;
  if (!any_default && !passengers.empty()) passengers[0]["default"] = true;

  // The client id is made here, before validation, because the passenger paths below are nested
  // under it.
  std::string client_id = crypto::random_id(20);
  Json stored = client;
  // The form's `new` flag, its inline passenger list and any client-sent id are kept out of the
  // stored client.
  for (const char* key : {"new", "passengers", "id"}) stored.erase(key);
  stored["email"] = email;
  if (auto err = documents::validate_document_data(stored, documents::Sentinels::None))
    return invalid_argument("The client record is not valid: " + *err + ".");
  writes.push_back(set_write(documents::Path{{"users", uid, "clients", client_id}}, stored));

  // Holds each passenger exactly as written, so riders in the reservation can be matched back to
  // the ids they were stored under.
  std::vector<std::pair<Json, std::string>> made;  // registered passenger, its id
  for (const Json& p : passengers) {
    std::string pid = crypto::random_id(20);
    Json data = registered(p);
    if (auto err = documents::validate_document_data(data, documents::Sentinels::None))
      return invalid_argument("A passenger is not valid: " + *err + ".");
    writes.push_back(set_write(documents::Path{{"users", uid, "clients", client_id, "passengers", pid}}, data));
    made.emplace_back(std::move(data), pid);
  }

  // The reservation names what was stored.
  stored["id"] = client_id;
  record["client"] = stored;
  record["clientId"] = client_id;
  std::set<std::string> used;
  // Each stored passenger id is handed out at most once, so two riders with the same names and
  // e-mail get two different ids, in list order.
  auto id_for = [&](const Json& p) -> std::string {
    for (const auto& [data, pid] : made)
      if (!used.count(pid) && same_person(data, p)) {
        used.insert(pid);
        return pid;
      }
    return {};
  };
  // Only non-guest riders still without an id are given one; a rider that matches no stored
  // passenger keeps no id.
  if (record.contains("passengers") && record["passengers"].is_array())
    for (Json& p : record["passengers"])
      if (p.is_object() && p.value("guest", false) != true && trimmed(p, "id").empty())
        if (auto pid = id_for(p); !pid.empty()) p["id"] = pid;
  // The single `passenger` takes the first rider's id; when there are no riders it takes the first
  // stored passenger, such as the default individual made above; failing both, the client id.
  if (record.contains("passenger") && record["passenger"].is_object() && trimmed(record["passenger"], "id").empty()) {
    std::string first;
    if (record.contains("passengers") && record["passengers"].is_array() && !record["passengers"].empty())
      first = trimmed(record["passengers"][0], "id");
    if (first.empty() && !made.empty() && record.value("passengers", Json::array()).empty()) first = made[0].second;
    record["passenger"]["id"] = first.empty() ? client_id : first;
  }
  return Ok{};
}

// Returns the id of the first reservation status whose trimmed, lower-cased name is exactly
// "quoted"; when the query fails or no such status exists, the fixed id below is returned.
std::string quoted_status_id(documents::DocumentStore& store) {
  documents::Query q;
  q.collection = documents::Path{{"statuses"}};
  q.where.push_back({"type", documents::Op::Equal, Json("reservation")});
  if (auto docs = store.query(q); docs.ok())
    for (const auto& d : *docs)
      if (const Json* name = documents::get_field(d.data, "name"); name && name->is_string() &&
                                                                 text::lower(text::trim(name->get<std::string>())) == "quoted")
        return d.id;
  return "Eni0aM7IqPYqG7ZYCPBn";
}

// All checks run before the lock, building a fresh log from known keys only, so unknown keys in
// the body are dropped. Under the lock the reservation must exist, and the log and its feed entry
// are committed together.
Result<Json> add_job_log(documents::DocumentStore& store, const std::string& uid, const std::string& id,
                         const Json& event) {
  if (!event.is_object()) return invalid_argument("The body must be a job-log record.");
  std::string status = trimmed(event, "tripStatus");
  if (status.empty() || status.size() > 100) return invalid_argument("\"tripStatus\" must be a non-empty text.");
  Json log{{"tripStatus", status}};
  int64_t ms = platform::now_millis();
  if (auto t = event.find("createdAt"); t != event.end() && !t->is_null()) {
    if (!t->is_number() || !std::isfinite(t->get<double>()) || t->get<double>() < 0)
      return invalid_argument("\"createdAt\" must be a time in milliseconds.");
    double v = t->get<double>();
    // Values below 1e10 are taken as seconds: 1.7e9 becomes 1.7e12 ms, while 1.7e12 is kept as it
    // is.
    ms = static_cast<int64_t>(v < 1e10 ? v * 1000 : v);  // seconds are accepted too
  }
  log["createdAt"] = ms;
  // Whole seconds by integer division, e.g. 1700000000999 ms gives 1700000000.
  log["unixTimestamp"] = ms / 1000;
  bool has_lat = event.contains("lat") && !event["lat"].is_null(), has_lng = event.contains("lng") && !event["lng"].is_null();
  // A point needs both coordinates; one without the other is refused rather than stored half.
  if (has_lat != has_lng) return invalid_argument("\"lat\" and \"lng\" come together.");
  if (has_lat) {
    if (!event["lat"].is_number() || !event["lng"].is_number()) return invalid_argument("\"lat\" and \"lng\" must be numbers.");
    double lat = event["lat"].get<double>(), lng = event["lng"].get<double>();
    // Written as negated range tests so any value outside them is refused, e.g. lat 91 or lng
    // -180.5.
    if (!(lat >= -90 && lat <= 90) || !(lng >= -180 && lng <= 180))
      return invalid_argument("\"lat\" and \"lng\" must be a point on Earth.");
    log["lat"] = lat;
    log["lng"] = lng;
    log["actualLocation"] = Json{{"lat", lat}, {"lng", lng}};
  }
  for (const char* key : {"note", "actualLocationName", "eventLabel"}) {
    if (!event.contains(key) || event[key].is_null()) continue;
    // The limit is measured on std::string size, that is in bytes, so multi-byte text reaches it
    // with fewer characters.
    if (!event[key].is_string() || event[key].get<std::string>().size() > 1000)
      return invalid_argument(std::string("\"") + key + "\" must be a text of at most 1000 characters.");
    log[key] = event[key];
  }
  if (event.contains("stopNumber") && !event["stopNumber"].is_null()) {
    if (!event["stopNumber"].is_number()) return invalid_argument("\"stopNumber\" must be a number.");
    log["stopNumber"] = event["stopNumber"];
  }

  // Held across the existence check and the commit so the reservation can't be deleted between
  // them by another call that takes this mutex.
  std::lock_guard lock(store.mutex());
  auto existing = load(store, uid, id);
  if (!existing.ok()) return existing.error();
  std::string log_id = crypto::random_id(20);
  std::vector<Write> writes{set_write(documents::Path{{"users", uid, "reservations", id, "job-logs", log_id}}, log)};
  append_change(store, uid,
                Json{{"scope", "locations"}, {"action", "job-log"}, {"reservationId", id},
                     {"readableId", existing->value("readableId", Json())}},
                writes);
  auto done = store.commit(writes);
  if (!done.ok()) return done.error();
  return Json{{"id", log_id}, {"jobLog", log}};
}

}  // namespace tessaro::reservations
