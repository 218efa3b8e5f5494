// The drivers' shared positions. The company and the driver are always the verified caller: the
// `ownerUid` / `ownerEmail` query values and any driver named in a body are never used to choose whose
// data is read or written.
#include "api/live_location_routes.h"

#include "live/locations.h"
#include "platform/files.h"

namespace tessaro::api {

namespace {

std::string active_role(const ApiContext& c) {
  auto it = c.actor.claims.find("activeRole");
  return it != c.actor.claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A body that names a driver names the caller, or the report is refused.
bool names_someone_else(const Json& body, const std::string& uid) {
  for (const char* key : {"uid", "driverUid", "driverId"}) {
    auto it = body.find(key);
    if (it != body.end() && !it->is_null() && (!it->is_string() || it->get<std::string>() != uid)) return true;
  }
  return false;
}

}  // namespace

http::Response list_live_locations(ApiContext& c) {
  return guarded("driver locations", [&] {
    if (active_role(c) != "company-admin")
      return http::error_response(403, "permission-denied", "Only a company administrator can see driver locations.");
    Json drivers = live::company_live_drivers(c.backend.documents(), c.backend.database(), c.actor.uid,
                                              platform::now_millis());
    return http::json_response(200, Json{{"drivers", std::move(drivers)}});
  });
}

http::Response post_live_location(ApiContext& c) {
  return guarded("driver location", [&] {
    if (active_role(c) != "driver")
      return http::error_response(403, "permission-denied", "Only a driver account can share its location.");
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    if (body->is_object() && names_someone_else(*body, c.actor.uid))
      return http::error_response(403, "permission-denied", "A driver can share only its own location.");
    auto report = live::parse_report(*body);
    if (!report.ok()) return http::error_response(report.error());
    int64_t now = platform::now_millis();
    live::record_position(c.backend.database(), c.actor.uid, report->sharing, report->lat, report->lng, now);
    auto stored = live::last_position(c.backend.database(), c.actor.uid);
    Json answer{{"uid", c.actor.uid}, {"sharing", report->sharing}, {"liveLocationStatus", live::live_status(stored, now)},
                {"updatedAtMillis", now}};
    if (report->sharing) {
      answer["lat"] = report->lat;
      answer["lng"] = report->lng;
    }
    return http::json_response(200, answer);
  });
}

}  // namespace tessaro::api
