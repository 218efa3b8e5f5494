#pragma once
// The company API's booking-widget endpoints (widget_routes.cc).
#include "api/api_routes.h"

namespace tessaro::api {

http::Response check_terms_url(ApiContext& context);
http::Response sync_payment_methods(ApiContext& context);
http::Response save_test_payment_method(ApiContext& context);

}  // namespace tessaro::api
