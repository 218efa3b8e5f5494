#pragma once
// The company API under /api/: a table of routes; tenant and actor come from the verified token.
#include <string>
#include <string_view>
#include <vector>

#include "app/backend.h"

namespace tessaro::api {

struct ApiContext {
  app::Backend& backend;
  const auth::Principal& actor;  // the caller; its uid is the tenant root users/{uid}
  const http::Request& request;
  std::vector<std::string> params;  // values of the route's ":name" segments, in order
};

using ApiHandler = http::Response (*)(ApiContext& context);

// Runs a handler's body so that no exception crosses it: a type surprise in a body is the caller's
// bad input (400); anything else answers 500 "The {what} could not be processed.".
template <class F>
http::Response guarded(std::string_view what, F&& body) {
  try {
    return body();
  } catch (const nlohmann::json::exception&) {
    return http::error_response(400, "invalid-argument", "The request body has fields of the wrong type.");
  } catch (const std::exception&) {
    return http::error_response(500, "internal", "The " + std::string(what) + " could not be processed.");
  }
}

struct ApiRoute {
  const char* method;
  const char* pattern;  // "drivers", "reservations/:id/cancel"
  ApiHandler handler;
};

http::Response handle_api_route(app::Backend& backend, const http::Request& request, std::string_view rest);

// Endpoints (one file per area).
http::Response list_drivers(ApiContext& context);
http::Response list_dispatchers(ApiContext& context);
http::Response filter_reservations(ApiContext& context);
http::Response create_reservation(ApiContext& context);
http::Response update_reservation(ApiContext& context);
http::Response cancel_reservation(ApiContext& context);
http::Response delete_reservation(ApiContext& context);
http::Response hook_add_change(ApiContext& context);
// Resources (resource_routes.cc).
http::Response create_client(ApiContext& context);
http::Response update_client(ApiContext& context);
http::Response create_company_profile(ApiContext& context);
http::Response update_company_profile(ApiContext& context);
http::Response company_profile_delete_preflight(ApiContext& context);
http::Response delete_company_profile(ApiContext& context);
http::Response create_merchant(ApiContext& context);
http::Response update_merchant(ApiContext& context);
http::Response flush_user_update(ApiContext& context);
http::Response hook_change_reservation(ApiContext& context);
http::Response vehicle_rates(ApiContext& context);

}  // namespace tessaro::api
