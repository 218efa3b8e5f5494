/*
 * Builds a licensed base's TLC trip-record CSV and keeps the submissions prepared from it in the
 * tlc_submissions table. prepare runs company_base, then file_trips, invalid_trips and
 * trip_record_csv, and stores the record together with the exact CSV bytes. list_submissions and
 * find_submission read them back. record_handoff moves one submission from "prepared" to
 * "handoff_recorded" exactly once. Every statement runs under db.mutex() after ensure_table, so
 * the table is created on first use.
 */
#include "reports/tlc_file.h"

#include <algorithm>
#include <cstdlib>

#include "commercial/applications.h"
#include "platform/crypto.h"
#include "reports/tlc_row.h"
#include "reports/tlc_time.h"
#include "reports/trips.h"

namespace tessaro::reports {

namespace {

// Text put in Base.missing when the licence number is absent or malformed.
constexpr const char* kMissingBase = "TLC base license number (B and five digits) on the default company profile";

// Answers "" for a non-object, a missing key or a non-string value, so a numeric member counts as
// absent.
std::string str(const Json& v, const char* key) {
  if (!v.is_object()) return "";
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : "";
}

// Trims spaces, tabs and line breaks, then upper-cases: " b12345\n" becomes "B12345"; all-blank
// input becomes "".
std::string normalise_base(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Both checks reject an empty string; plate_text also rejects lower-case letters and any
// punctuation.
bool digits_only(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool plate_text(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

// "MM-DD-YYYY" + "HH:mm:ss" as a sortable "YYYYMMDDHHmmss".
std::string sortable(const std::string& date, const std::string& time) {
  // Any other length answers "", which makes row_errors skip the order check; fixed-width digits
  // let plain string comparison order the moments.
  if (date.size() != 10 || time.size() != 8) return "";
  return date.substr(6, 4) + date.substr(0, 2) + date.substr(3, 2) + time.substr(0, 2) + time.substr(3, 2) + time.substr(6, 2);
}

// Collects every problem rather than stopping at the first; each of licence and plate gets either
// a missing or a format message, never both.
std::vector<std::string> row_errors(const Json& row) {
  std::vector<std::string> errors;
  auto has = [&](const char* label) { return !str(row, label).empty(); };
  if (!has("dispatching_base_number")) errors.push_back("Missing dispatching base number");
  if (!has("pickup_date")) errors.push_back("Missing pickup date");
  if (!has("pickup_time")) errors.push_back("Missing pickup time");
  if (!has("dropoff_date")) errors.push_back("Missing drop-off date");
  if (!has("dropoff_time")) errors.push_back("Missing drop-off time");
  std::string licence = str(row, "TLC_drivers_license_number");
  if (licence.empty()) errors.push_back("Missing driver TLC license number");
  else if (!digits_only(licence)) errors.push_back("Driver TLC license number must be digits only");
  std::string plate = str(row, "license_plate");
  if (plate.empty()) errors.push_back("Missing vehicle license plate");
  else if (!plate_text(plate)) errors.push_back("Vehicle license plate must be capital letters and digits");
  if (!has("pickup_location_type")) errors.push_back("Missing pickup location");
  if (!has("dropoff_location_type")) errors.push_back("Missing drop-off location");
  std::string pu = sortable(str(row, "pickup_date"), str(row, "pickup_time"));
  std::string dropoff = sortable(str(row, "dropoff_date"), str(row, "dropoff_time"));
  if (!pu.empty() && !dropoff.empty() && dropoff < pu) errors.push_back("Drop-off is before pickup");
  return errors;
}

// status_names maps status id to name; "" when no status is named "cancelled", and then file_trips
// keeps every status.
std::string cancelled_status_id(documents::DocumentStore& store) {
  Json names = status_names(store);
  for (auto it = names.begin(); it != names.end(); ++it)
    if (it->is_string() && it->get<std::string>() == "cancelled") return it.key();
  return "";
}

// Quotes only when a comma, quote, CR or LF occurs, doubling each quote: a"b becomes "a""b".
std::string csv_field(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Idempotent; rows are keyed by (company, id), so ids are only unique within a company.
void ensure_table(db::Database& db) {
  db.exec("CREATE TABLE IF NOT EXISTS tlc_submissions(company TEXT NOT NULL, id TEXT NOT NULL,"
          " created_us INTEGER NOT NULL, record TEXT NOT NULL, csv BLOB, PRIMARY KEY(company, id)) WITHOUT ROWID");
}

Refusal refusal(int status, const std::string& code, const std::string& message) {
  return Refusal{status, Json{{"error", code}, {"message", message}}};
}

// Splits milliseconds into seconds and nanoseconds: 1500 ms gives _seconds 1, _nanoseconds
// 500000000.
Json timestamp_json(int64_t ms) { return Json{{"_seconds", ms / 1000}, {"_nanoseconds", (ms % 1000) * 1000000}}; }

}  // namespace

// Case-sensitive: "b12345" fails, which is why callers normalise first.
bool valid_base_number(const std::string& n) { return n.size() == 6 && n[0] == 'B' && digits_only(n.substr(1)); }

// The operator variable replaces the profile's number only when set and non-empty, and both are
// normalised alike; the message depends on whether any default profile exists.
Base company_base(documents::DocumentStore& store, const std::string& uid, bool operator_account) {
  Base base;
  Json profile = default_profile(store, uid);
  base.zone = company_zone(store, uid);
  std::string number = normalise_base(profile_licence_number(profile));
  if (operator_account)
    if (const char* setting = std::getenv("TESSARO_OPERATOR_BASE_LICENSE"); setting && *setting)
      number = normalise_base(setting);
  if (valid_base_number(number)) {
    base.number = number;
  } else {
    base.missing.push_back(kMissingBase);
    base.message = profile.is_null() ? "The company has no company profile with a TLC base license."
                                     : "The default company profile has no valid TLC base license.";
  }
  return base;
}

// A row without reportTlcRow reads its base as "" and is skipped, because `base` is non-empty
// whenever prepare gets this far. readableId is kept only when it is a number, otherwise null.
// Errors are computed per trip here, so invalid_trips needs no store.
std::vector<Trip> file_trips(documents::DocumentStore& store, const std::string& uid, const std::string& base,
                             int64_t from, int64_t to) {
  std::string cancelled = cancelled_status_id(store);
  std::vector<Trip> trips;
  for (auto& r : load_range(store, {uid, from, to, false})) {
    const Json& row = r["reportTlcRow"];
    if (str(row, "dispatching_base_number") != base) continue;
    std::string status = str(r, "reservationStatus");
    if (!cancelled.empty() && status == cancelled) continue;
    Trip t;
    t.reservation_id = str(r, "id");
    t.readable_id = r.contains("readableId") && r["readableId"].is_number() ? r["readableId"] : Json(nullptr);
    t.row = row;
    t.errors = row_errors(row);
    trips.push_back(std::move(t));
  }
  return trips;
}

// Only trips with errors appear; an empty array means the file can be built.
Json invalid_trips(const std::vector<Trip>& trips) {
  Json out = Json::array();
  for (const auto& t : trips)
    if (!t.errors.empty())
      out.push_back(Json{{"readableId", t.readable_id}, {"reservationId", t.reservation_id}, {"errors", t.errors}});
  return out;
}

// The reserve is only a capacity guess. Fields follow tlc_labels order, and a label missing from a
// row gives an empty field; every line, the last included, ends in CRLF.
std::string trip_record_csv(const std::vector<Trip>& trips) {
  std::string out;
  out.reserve(64 + trips.size() * 220);
  const auto& labels = tlc_labels();
  for (size_t i = 0; i < labels.size(); ++i) out += (i ? "," : "") + labels[i];
  out += "\r\n";
  for (const auto& t : trips) {
    for (size_t i = 0; i < labels.size(); ++i) {
      if (i) out += ',';
      out += csv_field(str(t.row, labels[i].c_str()));
    }
    out += "\r\n";
  }
  return out;
}

// Both ends of the period are rendered as compact dates in the company zone, e.g.
// "B12345_<from>-<to>.csv".
std::string file_name(const std::string& base, int64_t from, int64_t to, const std::string& zone) {
  return base + "_" + zone_compact_date(from, zone) + "-" + zone_compact_date(to, zone) + ".csv";
}

// Gives two names: a quoted one where quotes, backslashes, controls and non-ASCII bytes become
// '_', and a UTF-8 one where every byte other than letters, digits, '.', '_' or '-' is
// percent-encoded in upper-case hex, so a space is "%20" there but kept as a space in the quoted
// form.
std::string content_disposition(const std::string& name) {
  std::string ascii, encoded;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : name) {
    bool plain = std::isalnum(c) || c == '.' || c == '_' || c == '-';
    ascii += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
    if (plain) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

// Refusals come in a fixed order: no configured base (422, with missing), empty typed base (400),
// a different base (409), unknown affirmation (400), and only then are trips loaded. Trip records
// need at least one trip and no invalid ones; a no-vehicles affirmation needs the confirmation and
// zero trips.
std::variant<Json, Refusal> prepare(documents::DocumentStore& store, db::Database& db, const Actor& actor,
                                    bool operator_account, const PrepareRequest& req, int64_t now_ms) {
  Base base = company_base(store, actor.uid, operator_account);
  if (base.number.empty()) {
    Refusal r = refusal(422, "failed-precondition", base.message);
    r.body["missing"] = base.missing;
    return r;
  }
  // Normalised like the stored number, so " b12345 " matches "B12345".
  std::string typed = normalise_base(req.base_licence);
  if (typed.empty()) return refusal(400, "invalid-argument", "Enter the TLC base license number.");
  if (typed != base.number)
    return refusal(409, "failed-precondition",
                   "The TLC base license " + typed + " is not this company's base license (" + base.number + ").");
  bool trip_records = req.affirmation == "trip_records";
  if (!trip_records && req.affirmation != "no_vehicles_dispatched")
    return refusal(400, "invalid-argument", "The affirmation type is trip_records or no_vehicles_dispatched.");
  auto trips = file_trips(store, actor.uid, base.number, req.from, req.to);
  Json artifact = nullptr;
  std::optional<std::string> csv;
  if (trip_records) {
    Json invalid = invalid_trips(trips);
    if (!invalid.empty()) {
      Refusal r = refusal(422, "failed-precondition",
                          "Preflight blocked " + std::to_string(invalid.size()) + " trip(s).");
      r.body["invalidTrips"] = invalid;
      return r;
    }
    if (trips.empty())
      return refusal(409, "failed-precondition",
                     "The period holds no trips under this base; prepare a no-vehicles affirmation instead.");
    csv = trip_record_csv(trips);
    artifact = Json{{"filename", file_name(base.number, req.from, req.to, base.zone)},
                    {"recordCount", trips.size()},
                    {"csvSha256", commercial::sha256_hex(*csv)},
                    {"byteLength", csv->size()},
                    {"contentType", "text/csv; charset=utf-8"}};
  } else {
    if (!req.no_vehicles_confirmed)
      return refusal(400, "invalid-argument",
                     "Confirm that no vehicles were dispatched through any system or channel in this period.");
    if (!trips.empty())
      return refusal(409, "failed-precondition",
                     "The period holds " + std::to_string(trips.size()) +
                         " trip(s) under this base; a no-vehicles affirmation cannot be prepared.");
  }
  // Six random characters from 62 keep ids distinct when two submissions are prepared in the same
  // millisecond.
  std::string id = "tlc-" + std::to_string(now_ms) + "-" + crypto::random_id(6);
  // The no-vehicles flag is true only for that affirmation, never for trip records; artifact stays
  // null without a CSV.
  Json record{{"id", id},
              {"baseLicenseNumber", base.number},
              {"affirmationType", req.affirmation},
              {"submissionStatus", "prepared"},
              {"period", {{"fromDate", zone_date(req.from, base.zone)}, {"toDate", zone_date(req.to, base.zone)},
                          {"from", req.from}, {"to", req.to}, {"timeZone", base.zone}}},
              {"artifact", artifact},
              {"noVehiclesDispatchedAcrossAllSystemsConfirmed", !trip_records && req.no_vehicles_confirmed},
              {"preparedAt", timestamp_json(now_ms)},
              {"preparedBy", {{"uid", actor.uid}, {"email", actor.email}}},
              {"handoff", nullptr}};
  // The trips are read before the lock; only table creation and the insert run under it.
  std::lock_guard lock(db.mutex());
  ensure_table(db);
  // created_us is now_ms times 1000; a no-vehicles submission stores NULL for csv.
  auto st = db.prepare("INSERT INTO tlc_submissions(company, id, created_us, record, csv) VALUES(?1, ?2, ?3, ?4, ?5)");
  st.bind(1, actor.uid).bind(2, id).bind(3, now_ms * 1000).bind(4, to_text(record));
  if (csv) st.bind_blob(5, *csv);
  else st.bind_null(5);
  st.run();
  return record;
}

Json list_submissions(db::Database& db, const std::string& uid, int limit) {
  std::lock_guard lock(db.mutex());
  ensure_table(db);
  // Newest first, with ties in the same microsecond ordered by id descending.
  auto st = db.prepare("SELECT record FROM tlc_submissions WHERE company=?1 ORDER BY created_us DESC, id DESC LIMIT ?2");
  st.bind(1, uid).bind(2, limit);
  Json out = Json::array();
  while (st.step()) out.push_back(parse_json(st.text_view(0)));
  return out;
}

std::optional<StoredSubmission> find_submission(db::Database& db, const std::string& uid, const std::string& id) {
  std::lock_guard lock(db.mutex());
  ensure_table(db);
  auto st = db.prepare("SELECT record, csv FROM tlc_submissions WHERE company=?1 AND id=?2");
  st.bind(1, uid).bind(2, id);
  if (!st.step()) return std::nullopt;
  StoredSubmission s{parse_json(st.text_view(0)), std::nullopt};
  // A NULL csv column, as for a no-vehicles submission, leaves csv empty.
  if (!st.is_null(1)) s.csv = std::string(st.text_view(1));
  return s;
}

std::variant<Json, Refusal> record_handoff(db::Database& db, const Actor& actor, const std::string& id,
                                           const Handoff& h, int64_t now_ms) {
  // Input is checked before taking the lock: submitter 1 to 200 characters, reference 1 to 500,
  // and both confirmations set.
  if (h.method != "tlc_up" && h.method != "sftp")
    return refusal(400, "invalid-argument", "The upload method is tlc_up or sftp.");
  if (h.submitter.empty() || h.submitter.size() > 200)
    return refusal(400, "invalid-argument", "Enter the authorized submitter's name (at most 200 characters).");
  if (h.reference.empty() || h.reference.size() > 500)
    return refusal(400, "invalid-argument", "Enter the TLC confirmation reference (at most 500 characters).");
  if (!h.uploaded || !h.affirmed)
    return refusal(400, "invalid-argument",
                   "Confirm that an authorized representative completed the upload and the affirmation in TLC UP.");
  // Read, check and write under one lock and transaction: two handoffs at once record one.
  std::lock_guard lock(db.mutex());
  ensure_table(db);
  db::Transaction tx(db);
  auto found = find_submission(db, actor.uid, id);
  // The lookup is keyed by company too, so another company's id also answers 404.
  if (!found) return refusal(404, "not-found", "This TLC submission does not exist.");
  Json record = found->record;
  // Only a "prepared" submission moves, so a second handoff is refused with 409.
  if (str(record, "submissionStatus") != "prepared")
    return refusal(409, "failed-precondition", "The external handoff of this submission is already recorded.");
  if (h.method == "sftp" && str(record, "affirmationType") == "no_vehicles_dispatched")
    return refusal(400, "invalid-argument", "A no-vehicles affirmation is completed in TLC UP, not over SFTP.");
  record["submissionStatus"] = "handoff_recorded";
  record["handoff"] = Json{{"submissionMethod", h.method},
                           {"submitterName", h.submitter},
                           {"confirmationReference", h.reference},
                           {"uploadedByAuthorizedSubmitter", h.uploaded},
                           {"affirmationCompletedInTlcUp", h.affirmed},
                           {"selfReported", true},
                           {"recordedAt", timestamp_json(now_ms)},
                           {"recordedBy", {{"uid", actor.uid}, {"email", actor.email}}}};
  // Only the record column changes; the stored CSV bytes stay as prepared.
  auto st = db.prepare("UPDATE tlc_submissions SET record=?3 WHERE company=?1 AND id=?2");
  st.bind(1, actor.uid).bind(2, id).bind(3, to_text(record));
  st.run();
  tx.commit();
  return record;
}

}  // namespace tessaro::reports
