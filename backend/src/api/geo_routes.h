#pragma once
// Company API endpoints of the offline places and directions service (geo/).
#include "api/api_routes.h"

namespace tessaro::api {

http::Response places_autocomplete(ApiContext& context);
http::Response place_details(ApiContext& context);
http::Response geocode_address(ApiContext& context);
http::Response driving_directions(ApiContext& context);

}  // namespace tessaro::api
