#pragma once
// Company API endpoints of the drivers' shared positions (live/).
#include "api/api_routes.h"

namespace tessaro::api {

// GET drivers/live-locations: the caller's company's linked drivers with their shared positions.
http::Response list_live_locations(ApiContext& context);
// POST drivers/live-location: a driver reports its own position (the driver app's part, offline).
http::Response post_live_location(ApiContext& context);

}  // namespace tessaro::api
