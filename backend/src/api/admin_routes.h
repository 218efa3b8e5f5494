#pragma once
// The operator's endpoints under admin/: every other account gets 403 (never 401, which would sign
// the console out).
#include "api/api_routes.h"

namespace tessaro::api {

http::Response admin_partner_reservations(ApiContext& context);
http::Response admin_commercial_partners(ApiContext& context);

}  // namespace tessaro::api
