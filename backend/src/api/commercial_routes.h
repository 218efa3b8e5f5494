#pragma once
// The company API's commercial partner endpoints: the caller's company is the token's account.
#include "api/api_routes.h"

namespace tessaro::api {

http::Response list_commercial_applications(ApiContext& context);
http::Response get_commercial_draft(ApiContext& context);
http::Response put_commercial_draft(ApiContext& context);
http::Response submit_commercial_application(ApiContext& context);

}  // namespace tessaro::api
