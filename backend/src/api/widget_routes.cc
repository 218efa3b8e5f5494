// The company API's booking-widget endpoints: the check of a profile's terms and website addresses,
// and the processor tools for a client's saved cards. The company is the caller's uid: the {uid} of
// the path must be it.
#include "api/widget_routes.h"

#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "payments/gateway.h"
#include "widget/terms_fetch.h"
#include "widget/terms_url.h"

namespace tessaro::api {

namespace {

Result<Json> object_body(const http::Request& request) {
  auto body = http::parse_json_body(request);
  if (!body.ok()) return body.error();
  if (!body->is_object()) return invalid_argument("The body must be a JSON object.");
  return body;
}

std::string text_of(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? text::trim(it->get<std::string>()) : std::string();
}

bool true_of(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// TESSARO_FETCH_TERMS_URLS=1 turns on the live fetch of checked addresses.
bool fetch_terms_urls() {
  const char* flag = std::getenv("TESSARO_FETCH_TERMS_URLS");
  return flag && std::strcmp(flag, "1") == 0;
}

template <class Op>
http::Response card_tool(ApiContext& c, Op&& op) {
  return guarded("payment method", [&] {
    if (c.params[0] != c.actor.uid)
      return http::error_response(403, "permission-denied", "Clients of another company are not available.");
    auto body = object_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto done = op(*body);
    if (!done.ok()) return http::error_response(done.error());
    return http::json_response(200, *done);
  });
}

}  // namespace

http::Response check_terms_url(ApiContext& c) {
  return guarded("address check", [&] {
    auto body = object_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto address = widget::parse_public_address(text_of(*body, "url"));
    if (!address.ok()) return http::error_response(address.error());
    // Offline by default: the form and the host are checked, nothing is fetched.
    if (!fetch_terms_urls()) return http::json_response(200, Json{{"status", 200}, {"checked", false}});
    widget::WebAddress at = *address;
    return c.backend.run_slow([at] {
      auto status = widget::fetch_status(at);
      if (!status.ok()) return http::error_response(status.error());
      if (*status == 0) return http::json_response(200, Json{{"status", 200}, {"checked", false}});
      return http::json_response(200, Json{{"status", *status}, {"checked", true}});
    });
  });
}

http::Response sync_payment_methods(ApiContext& c) {
  return card_tool(c, [&](const Json& body) {
    return payments::sync_customer_cards(c.backend.documents(), c.actor.uid, c.params[1], text_of(body, "targetUserId"),
                                         text_of(body, "customerEmail"), true_of(body, "setAsDefault"));
  });
}

http::Response save_test_payment_method(ApiContext& c) {
  return card_tool(c, [&](const Json& body) {
    return payments::save_test_card(c.backend.documents(), c.actor.uid, c.params[1], text_of(body, "targetUserId"),
                                    text_of(body, "scenario"), true_of(body, "setAsDefault"));
  });
}

}  // namespace tessaro::api
