#pragma once
// Company API endpoints of the offline flight data (flights/).
#include "api/api_routes.h"

namespace tessaro::api {

http::Response flight_schedule(ApiContext& context);
http::Response flight_info(ApiContext& context);

}  // namespace tessaro::api
