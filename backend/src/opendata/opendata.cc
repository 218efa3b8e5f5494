/*
 * Looks up licence and vehicle rows by exact match on one field, judges a licence row expired or a
 * vehicle row active, and keeps a process-wide set of uids whose lookups should fail. The query
 * helper caps results at 50 and turns an empty key or a failed query into an empty array. One
 * mutex guards the failing set, so set_failing and failing can run from any thread.
 */
#include "opendata/opendata.h"

#include <mutex>
#include <set>

#include "common/text.h"
#include "documents/value.h"
#include "platform/files.h"

namespace tessaro::opendata {

namespace {

// An empty value returns [] without querying, so a blank key never matches rows whose field is
// also blank.
Json rows_where(documents::DocumentStore& store, const char* collection, const char* field, const std::string& value) {
  Json rows = Json::array();
  if (value.empty()) return rows;
  documents::Query q;
  q.collection.segments = {collection};
  q.where.push_back(documents::Filter{field, documents::Op::Equal, Json(value)});
  q.limit = 50;
  auto docs = store.query(q);
  if (!docs.ok()) return rows;
  for (const auto& d : *docs) rows.push_back(documents::plain_value(d.data));
  return rows;
}

std::mutex& switch_mutex() {
  static std::mutex m;
  return m;
}

std::set<std::string>& failing_set() {
  static std::set<std::string> s;
  return s;
}

}  // namespace

Json driver_licences(documents::DocumentStore& store, const std::string& license_number) {
  return rows_where(store, kDriverLicences, "license_number", license_number);
}

Json vehicles(documents::DocumentStore& store, const std::string& plate) {
  return rows_where(store, kVehicles, "dmv_license_plate_number", plate);
}

bool expired(const Json& row, const std::string& today) {
  auto it = row.find("expiration_date");
  if (it == row.end() || !it->is_string()) return false;
  // Keeps the first ten characters, the date part of an ISO timestamp, so plain string comparison
  // orders dates. A row with no date, or a date that is not text, counts as not expired.
  std::string date = it->get<std::string>().substr(0, 10);
  return !date.empty() && date < today;
}

bool active(const Json& row) {
  auto it = row.find("active");
  return it != row.end() && it->is_string() && text::lower(text::trim(it->get<std::string>())) == "yes";
}

std::string today_utc() { return text::iso8601_utc(platform::now_millis()).substr(0, 10); }

void set_failing(const std::string& uid, bool on) {
  std::lock_guard lock(switch_mutex());
  if (on) failing_set().insert(uid);
  else failing_set().erase(uid);
}

bool failing(const std::string& uid) {
  std::lock_guard lock(switch_mutex());
  return failing_set().count(uid) > 0;
}

}  // namespace tessaro::opendata
