#pragma once
// The company API's partner endpoints (relationships between accounts, shared driver profiles).
#include "api/api_routes.h"

namespace tessaro::api {

http::Response search_partners(ApiContext& context);
http::Response send_partner_request(ApiContext& context);
http::Response accept_partner_request(ApiContext& context);
http::Response reject_partner_request(ApiContext& context);
http::Response unlink_partner(ApiContext& context);
http::Response withdraw_partner_request(ApiContext& context);
http::Response validate_shared_drivers(ApiContext& context);
http::Response partner_shared_info(ApiContext& context);

}  // namespace tessaro::api
