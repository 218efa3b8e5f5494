#pragma once
// The company API's payment endpoints (payment_routes.cc).
#include "api/api_routes.h"

namespace tessaro::api {

http::Response list_active_merchant_accounts(ApiContext& context);
http::Response list_client_payment_methods(ApiContext& context);
http::Response create_payment_method(ApiContext& context);
http::Response submit_payment(ApiContext& context);
http::Response refund_payment(ApiContext& context);
http::Response delete_payment(ApiContext& context);
// After reservation/create: records the body's collection when it asks for one (`collect`); a refused
// collection leaves the reservation created and is reported beside it as `paymentError`.
void collect_after_create(ApiContext& context, const Json& body, Json& created);

}  // namespace tessaro::api
