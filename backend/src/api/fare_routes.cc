// POST widget/{uid}/{companyProfileId}/vehicle-rates: the fare engine behind the reservation form. The
// path's company must be the caller's own (the token names the tenant); anything else is not found.
#include "api/api_routes.h"
#include "fares/vehicle_rates.h"

namespace tessaro::api {

http::Response vehicle_rates(ApiContext& c) {
  if (c.params[0] != c.actor.uid) return http::error_response(404, "not-found", "This company profile does not exist.");
  try {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto rates = fares::rate_vehicles(c.backend.documents(), c.actor.uid, c.params[1], *body);
    if (!rates.ok()) return http::error_response(rates.error());
    return http::json_response(200, *rates);
  } catch (const nlohmann::json::exception&) {
    return http::error_response(400, "invalid-argument", "The request body has fields of the wrong type.");
  } catch (const std::exception&) {
    return http::error_response(500, "internal", "The rates could not be calculated.");
  }
}

}  // namespace tessaro::api
