/*
 * Loads a user's reservations for a day range and attaches report data to each one: the chosen
 * assigned offer, its job logs and the derived TLC row. A status id-to-name map built from the
 * statuses collection decides which offers count as assigned. Company profile licences are looked
 * up once per profile id and only used to fill the copy passed to derive_tlc_row. Unless details
 * are requested, the offer and logs are removed again afterwards, so callers get only the row.
 */
#include "reports/trips.h"

#include <algorithm>
#include <map>

#include "documents/value.h"
#include "reports/tlc_row.h"

namespace tessaro::reports {

namespace {

// A failed query gives an empty list. Non-object data becomes an empty object, so every entry is
// an object carrying its document id.
std::vector<Json> plain_collection(documents::DocumentStore& store, std::vector<std::string> segments,
                                   const std::optional<std::string>& order = std::nullopt) {
  documents::Query q;
  q.collection.segments = std::move(segments);
  q.order_field = order;
  auto docs = store.query(q);
  std::vector<Json> out;
  if (!docs.ok()) return out;
  for (auto& d : *docs) {
    Json plain = documents::plain_value(d.data);
    if (!plain.is_object()) plain = Json::object();
    plain["id"] = d.id;
    out.push_back(std::move(plain));
  }
  return out;
}

// Ids without a text name in the map fall back to the lowercased id itself, so a status stored as
// "Assigned" still matches.
std::string name_of(const Json& status, const Json& names) {
  std::string id = status.is_string() ? status.get<std::string>() : "";
  if (id.empty()) return "";
  if (auto it = names.find(id); it != names.end() && it->is_string()) return it->get<std::string>();
  std::string lower = id;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool names_assignment(const Json& status, const Json& names) {
  std::string n = name_of(status, names);
  return n == "assigned" || n == "on hold";
}

// A member's text; "" when missing or not a text (stored data is the clients' and may be anything).
std::string str(const Json& v, const char* key) {
  if (!v.is_object()) return "";
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : "";
}

const Json& member(const Json& v, const char* key) {
  static const Json null;
  if (!v.is_object()) return null;
  auto it = v.find(key);
  return it == v.end() ? null : *it;
}

bool truthy(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return v.is_object() || v.is_array();
}

}  // namespace

Json status_names(documents::DocumentStore& store) {
  Json names = Json::object();
  for (const auto& s : plain_collection(store, {"statuses"})) {
    std::string name = str(s, "name");
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names[s["id"].get<std::string>()] = name;
  }
  return names;
}

// Candidates are offers with an assigned or on-hold status, or failing that offers marked
// selected. Among them, the one with the latest assignment time wins.
Json assigned_offer(const std::vector<Json>& offers, const Json& names) {
  std::vector<const Json*> candidates;
  for (const auto& o : offers)
    if (o.is_object() && names_assignment(member(o, "status"), names)) candidates.push_back(&o);
  if (candidates.empty())
    for (const auto& o : offers)
      if (o.is_object() && truthy(member(o, "selected"))) candidates.push_back(&o);
  const Json* best = nullptr;
  double best_at = 0;
  bool best_timed = false;
  for (const Json* o : candidates) {
    std::optional<double> at;
    const Json& timeline = member(*o, "timeline");
    if (timeline.is_array())
      for (auto it = timeline.rbegin(); it != timeline.rend(); ++it)
        if (it->is_object() && names_assignment(member(*it, "status"), names)) {
          // The timeline is read from its end, so the most recent assignment entry gives the time.
          at = parse_instant(member(*it, "timestamp"));
          break;
        }
    if (!at) at = parse_instant(member(*o, "timestamp"));
    // The first candidate is kept until a timed one appears; a timed candidate then replaces an
    // untimed one or an earlier timed one, and equal times keep the first.
    if (!best || (at && (!best_timed || *at > best_at))) {
      best = o;
      best_at = at.value_or(0);
      best_timed = at.has_value();
    }
  }
  return best ? *best : Json(nullptr);
}

Json default_profile(documents::DocumentStore& store, const std::string& uid) {
  auto profiles = plain_collection(store, {"users", uid, "company-profiles"});
  const Json* chosen = nullptr;
  for (const auto& p : profiles)
    if (member(p, "default") == Json(true)) {
      chosen = &p;
      break;
    }
  if (!chosen) {
    double best = 0;
    for (const auto& p : profiles) {
      // With no default profile, the lowest numeric order wins; a missing or non-numeric order
      // counts as 1e18, and ties keep the first in query order.
      double order = p.contains("order") && p["order"].is_number() ? p["order"].get<double>() : 1e18;
      if (!chosen || order < best) {
        chosen = &p;
        best = order;
      }
    }
  }
  return chosen ? *chosen : Json(nullptr);
}

std::string company_zone(documents::DocumentStore& store, const std::string& uid) {
  auto profiles = plain_collection(store, {"users", uid, "company-profiles"});
  // Only the first profile in query order is consulted; without a non-empty zone text the result
  // is "UTC".
  if (profiles.empty()) return "UTC";
  for (const char* key : {"timeZone", "timezone"})
    if (const Json& zone = member(profiles.front(), key); zone.is_string() && !zone.get<std::string>().empty())
      return zone.get<std::string>();
  return "UTC";
}

std::vector<Json> load_range(documents::DocumentStore& store, const RangeQuery& query) {
  documents::Query q;
  q.collection.segments = {"users", query.uid, "reservations"};
  // Both day bounds are inclusive.
  q.where.push_back({"day", documents::Op::GreaterEqual, Json(query.from)});
  q.where.push_back({"day", documents::Op::LessEqual, Json(query.to)});
  q.order_field = "day";
  auto docs = store.query(q);
  std::vector<Json> out;
  if (!docs.ok()) return out;
  Json names = status_names(store);
  std::map<std::string, Json> profile_licences;  // stored profiles' licences, for records without them
  // Each id is fetched at most once. Missing profiles and the empty id are cached as null too, and
  // map references stay valid across later inserts.
  auto stored_licences = [&](const std::string& id) -> const Json& {
    auto it = profile_licences.find(id);
    if (it != profile_licences.end()) return it->second;
    Json licences;
    documents::Path p;
    p.segments = {"users", query.uid, "company-profiles", id};
    if (!id.empty())
      if (auto doc = store.get(p)) {
        Json plain = documents::plain_value(*doc);
        if (plain.is_object() && plain.contains("licenses")) licences = plain["licenses"];
      }
    return profile_licences.emplace(id, std::move(licences)).first->second;
  };
  out.reserve(docs->size());
  for (auto& d : *docs) {
    Json r = documents::plain_value(d.data);
    if (!r.is_object()) continue;
    r["id"] = d.id;
    auto offers = plain_collection(store, {"users", query.uid, "reservations", d.id, "offers"});
    auto logs = plain_collection(store, {"users", query.uid, "reservations", d.id, "job-logs"});
    r["reportAssignedOffer"] = assigned_offer(offers, names);
    r["reportJobLogs"] = Json(std::move(logs));
    // The record keeps the profile it was booked under; a snapshot without licences takes the stored
    // profile's, so that a base added to the profile later still names the trips' base.
    Json derived_from = r;
    // Licences are filled only in the copy, so the stored record r is returned without the
    // borrowed licences.
    Json& profile = derived_from["companyProfile"];
    if (!profile.is_object() || !profile.contains("licenses")) {
      std::string id = str(r, "companyProfileId");
      if (id.empty()) id = str(profile, "id");
      const Json& licences = stored_licences(id);
      if (!licences.is_null()) {
        if (!profile.is_object()) profile = Json::object();
        profile["licenses"] = licences;
      }
    }
    r["reportTlcRow"] = derive_tlc_row(derived_from);
    // Removing the attachments after the row is derived keeps the row while leaving the response
    // free of the offer and log data.
    if (!query.details) {
      r.erase("reportAssignedOffer");
      r.erase("reportJobLogs");
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace tessaro::reports
