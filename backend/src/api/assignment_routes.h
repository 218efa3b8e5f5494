/*
 * Declares the handlers that the route table in api_routes.cc binds to driver-assignment,
 * open-data and test-hook addresses; each one takes the request's ApiContext and returns the whole
 * response.
 */
#pragma once
// Driver assignment endpoints of the company API, the offline open-data routes and their test hooks.
#include "api/api_routes.h"

namespace tessaro::api {

http::Response send_offers(ApiContext& context);
http::Response send_community_offers(ApiContext& context);
http::Response send_direct_assignment(ApiContext& context);
http::Response update_offer_terms(ApiContext& context);
http::Response assign_offer_driver(ApiContext& context);
http::Response delete_offers(ApiContext& context);
http::Response revoke_assignment(ApiContext& context);
// These three handlers take the reservation from the route's :id, which is the first entry of
// params.
http::Response tlc_assignment_preflight(ApiContext& context);
http::Response flash_assignment_preflight(ApiContext& context);
http::Response flash_assignment(ApiContext& context);
http::Response opendata_driver_licences(ApiContext& context);
http::Response opendata_vehicles(ApiContext& context);
http::Response hook_offer_response(ApiContext& context);
http::Response hook_opendata_failure(ApiContext& context);

}  // namespace tessaro::api
