// The operator's endpoints: reservations of every booking source with their TLC rows, and the
// commercial partner applications of every company. Operator rights come from the token's
// `operator` claim, which only the `user` sub-command (and the seed) sets.
#include "api/admin_routes.h"

#include "api/report_routes.h"
#include "commercial/applications.h"
#include "documents/value.h"
#include "reports/trips.h"

namespace tessaro::api {

namespace {

// The studio's custom ranges and the audit center's yearly ranges stay well inside this.
constexpr int64_t kMaxAdminRangeSeconds = 7LL * 366 * 86400;

// Both endpoints share this answer. The operator check runs before guarded and before any query
// parameter is read, so a non-operator never reaches range or flag validation.
http::Response forbidden() {
  return http::error_response(403, "permission-denied", "Only the operator account may use this endpoint.");
}

// "true", "false" or absent; anything else is refused.
std::optional<bool> flag(const ApiContext& c, const char* name, bool& bad) {
  auto it = c.request.query.find(name);
  if (it == c.request.query.end()) return std::nullopt;
  if (it->second == "true" || it->second == "1") return true;
  // An empty value, as in ?tlcReport=, counts as false like "0", and "1" counts as true. Only the
  // listed strings are accepted, so "TRUE" or "yes" is refused.
  if (it->second == "false" || it->second == "0" || it->second.empty()) return false;
  // bad is only ever set and never cleared, so several flag calls can share one variable and the
  // caller checks it once after all of them.
  bad = true;
  return std::nullopt;
}

}  // namespace

http::Response admin_partner_reservations(ApiContext& c) {
  if (!is_operator(c.actor)) return forbidden();
  return guarded("operator reservation request", [&] {
    auto from_it = c.request.query.find("from");
    auto to_it = c.request.query.find("to");
    if (from_it == c.request.query.end() || to_it == c.request.query.end())
      return http::error_response(400, "invalid-argument", "from and to (Unix seconds) are required.");
    auto from = parse_epoch_seconds(from_it->second);
    auto to = parse_epoch_seconds(to_it->second);
    if (!from || !to) return http::error_response(400, "invalid-argument", "from and to are Unix seconds.");
    // from equal to to passes this check, which gives a zero-length range.
    if (*to < *from) return http::error_response(400, "invalid-argument", "The range ends before it starts.");
    // kMaxAdminRangeSeconds is 7 * 366 * 86400 = 221,356,800 seconds, so from=0 with to=221356800
    // passes and to=221356801 is refused.
    if (*to - *from > kMaxAdminRangeSeconds)
      return http::error_response(400, "invalid-argument", "A range covers at most seven years.");
    // Both flags report into the same bad, so one check after them refuses a malformed value in
    // either.
    bool bad = false;
    bool details = flag(c, "includeReportDetails", bad).value_or(false);
    flag(c, "tlcReport", bad);
    if (bad) return http::error_response(400, "invalid-argument", "includeReportDetails and tlcReport are true or false.");
    auto rows = reports::load_range(c.backend.documents(), {c.actor.uid, *from, *to, details});
    return http::json_response(200, Json{{"reservations", Json(std::move(rows))}});
  });
}

http::Response admin_commercial_partners(ApiContext& c) {
  if (!is_operator(c.actor)) return forbidden();
  return guarded("operator application request", [&] {
    // An empty query on the top-level users collection returns every account document; each
    // document id is then treated as a company uid.
    documents::Query users;
    users.collection.segments = {"users"};
    auto companies = c.backend.documents().query(users);
    if (!companies.ok()) return http::error_response(companies.error());
    Json applications = Json::array();
    for (const auto& company : *companies) {
      // list_applications runs once per account, so the work grows with the number of accounts in
      // the store.
      Json listed = commercial::list_applications(c.backend, company.id);
      // An account whose answer has no applications array is skipped instead of failing the whole
      // list.
      if (!listed.contains("applications") || !listed["applications"].is_array()) continue;
      const Json* email = company.data.is_object() && company.data.contains("email") ? &company.data["email"] : nullptr;
      for (auto& app : listed["applications"]) {
        // Entries that are not objects are dropped without an error.
        if (!app.is_object()) continue;
        // A string ownerUid already on the application is kept; only a missing or non-string one
        // is replaced by the account id.
        if (!app.contains("ownerUid") || !app["ownerUid"].is_string()) app["ownerUid"] = company.id;
        // ownerEmail is filled only when the account document holds a string email; otherwise the
        // application goes out without one.
        if ((!app.contains("ownerEmail") || !app["ownerEmail"].is_string()) && email && email->is_string())
          app["ownerEmail"] = *email;
        applications.push_back(std::move(app));
      }
    }
    return http::json_response(200, Json{{"applications", applications}});
  });
}

}  // namespace tessaro::api
