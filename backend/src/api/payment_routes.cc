// The company API's payment endpoints: the tenant and the actor come from the token; figures in the
// bodies are advisory, the payments module recomputes them from the stored reservation.
#include "api/payment_routes.h"

#include "payments/collections.h"
#include "payments/gateway.h"

namespace tessaro::api {

namespace {

// Only a payments::kCardRefused error becomes 402, keeping the error's code and message. Every
// other error takes the generic error_response mapping.
http::Response failure(const Error& e) {
  // A card the gateway refused is the caller's payment problem, not a server error.
  if (e.code == payments::kCardRefused) return http::error_response(402, e.code, e.message);
  return http::error_response(e);
}

// Builds the reservations actor from the verified caller. The uid and email are copied directly,
// and role and display name come from the activeRole and name claims; each is empty when its claim
// is missing or is not text.
reservations::Actor actor_of(const ApiContext& c) {
  reservations::Actor actor;
  actor.uid = c.actor.uid;
  actor.email = c.actor.email;
  auto text_claim = [&](const char* key) {
    auto it = c.actor.claims.find(key);
    return it != c.actor.claims.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  actor.role = text_claim("activeRole");
  actor.display_name = text_claim("name");
  return actor;
}

// Refuses anything that is not a JSON object as invalid-argument, so the handlers run by with_body
// can call find on the body directly.
Result<Json> object_body(const http::Request& request) {
  auto body = http::parse_json_body(request);
  if (!body.ok()) return body.error();
  if (!body->is_object()) return invalid_argument("The body must be a JSON object.");
  return body;
}

// Shared shape of the POST handlers: parse an object body, run op on it, and answer 200 with op's
// JSON. An op error goes through failure, so a refused card answers 402. op must return a
// Result<Json>.
template <class Op>
http::Response with_body(ApiContext& c, Op&& op) {
  return guarded("payment", [&] {
    auto body = object_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto done = op(*body);
    if (!done.ok()) return failure(done.error());
    return http::json_response(200, *done);
  });
}

}  // namespace

http::Response list_active_merchant_accounts(ApiContext& c) {
  return guarded("payment", [&] {
    // The path's first parameter must be the caller's own uid. Any other company is refused with
    // 403 before the payments module is called.
    if (c.params[0] != c.actor.uid)
      return http::error_response(403, "permission-denied", "Merchant accounts of another company are not available.");
    return http::json_response(200, Json{{"accounts", payments::active_merchant_accounts(c.backend.documents(), c.actor.uid)}});
  });
}

http::Response list_client_payment_methods(ApiContext& c) {
  return with_body(c, [&](const Json& body) -> Result<Json> {
    auto client = body.find("clientUid");
    // clientUid only picks whose methods are listed; the company passed to payments is always the
    // caller's uid.
    if (client == body.end() || !client->is_string() || client->get<std::string>().empty())
      return invalid_argument("The body needs \"clientUid\".");
    return Json{{"items", payments::client_payment_methods(c.backend.documents(), c.actor.uid, client->get<std::string>())}};
  });
}

http::Response create_payment_method(ApiContext& c) {
  return with_body(c, [&](const Json& body) -> Result<Json> {
    auto method = payments::create_payment_method(c.backend.documents(), c.actor.uid, body);
    if (!method.ok()) return method.error();
    return Json{{"paymentMethod", std::move(method.value())}};
  });
}

http::Response submit_payment(ApiContext& c) {
  return with_body(c, [&](const Json& body) -> Result<Json> {
    auto id = body.find("resId");
    if (id == body.end() || !id->is_string() || id->get<std::string>().empty())
      return invalid_argument("The body needs \"resId\".");
    // collect_request extracts the collection from the body. A request with an empty transaction
    // is refused here, before the reservation is read.
    auto request = payments::collect_request(body);
    if (request.transaction.empty()) return invalid_argument("The body needs a \"transaction\".");
    return payments::collect(c.backend.documents(), actor_of(c), id->get<std::string>(), request);
  });
}

http::Response refund_payment(ApiContext& c) {
  return with_body(c, [&](const Json& body) { return payments::refund(c.backend.documents(), actor_of(c), body); });
}

http::Response delete_payment(ApiContext& c) {
  return with_body(c, [&](const Json& body) {
    return payments::delete_manual(c.backend.documents(), actor_of(c), body);
  });
}

// Runs only when the body has collect set to true and a non-empty transaction. The reservation id
// is read from created, and an absent id is passed on as an empty string.
void collect_after_create(ApiContext& c, const Json& body, Json& created) {
  auto flag = body.find("collect");
  if (flag == body.end() || !flag->is_boolean() || !flag->get<bool>()) return;
  auto request = payments::collect_request(body);
  if (request.transaction.empty()) return;
  auto id = created.value("id", std::string());
  auto done = payments::collect(c.backend.documents(), actor_of(c), id, request);
  // A failed collection does not fail the create. Its message rides beside the reservation, which
  // is already stored.
  if (!done.ok()) {
    created["paymentError"] = done.error().message;
    return;
  }
  // On success the collect result's reservation and transaction replace those in created. at
  // throws if collect's answer lacks either key.
  created["reservation"] = done->at("reservation");
  created["transaction"] = done->at("transaction");
}

}  // namespace tessaro::api
