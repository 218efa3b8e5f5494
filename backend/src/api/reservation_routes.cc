// The company API's reservation endpoints: parse the request, take tenant and actor from the token,
// call the reservation domain. Identity fields in bodies (user, userReservationTenantUid) are ignored.
#include "api/api_routes.h"
#include "api/payment_routes.h"
#include "reservations/service.h"

namespace tessaro::api {

namespace {

// An object body, or an empty object when the request has none.
Result<Json> optional_body(const http::Request& request) {
  if (request.body.empty()) return Json::object();
  return http::parse_json_body(request);
}

Result<Json> reservation_of(const Json& body) {
  auto it = body.find("reservation");
  if (it == body.end() || !it->is_object()) return invalid_argument("The body needs a \"reservation\" record.");
  return *it;
}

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

}  // namespace

http::Response filter_reservations(ApiContext& c) {
  return guarded("reservation", [&] {
    auto query = reservations::parse_filter(c.request.query);
    if (!query.ok()) return http::error_response(query.error());
    auto page = reservations::filter(c.backend.documents(), c.actor.uid, *query);
    return http::json_response(200, Json{{"results", std::move(page.results)}, {"totalResults", page.total}});
  });
}

http::Response create_reservation(ApiContext& c) {
  return guarded("reservation", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto record = reservation_of(*body);
    if (!record.ok()) return http::error_response(record.error());
    auto created = reservations::create(c.backend.documents(), c.backend.database(), actor_of(c), *record);
    if (!created.ok()) return http::error_response(created.error());
    collect_after_create(c, *body, *created);
    return http::json_response(200, *created);
  });
}

http::Response update_reservation(ApiContext& c) {
  return guarded("reservation", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto record = reservation_of(*body);
    if (!record.ok()) return http::error_response(record.error());
    auto stored = reservations::update(c.backend.documents(), c.actor.uid, c.params[0], *record);
    if (!stored.ok()) return http::error_response(stored.error());
    return http::json_response(200, Json{{"reservation", std::move(stored.value())}});
  });
}

http::Response cancel_reservation(ApiContext& c) {
  return guarded("reservation", [&] {
    reservations::CancelAddress address{c.params[0], c.params[1], c.params[2], c.params[3]};
    auto status = reservations::cancel(c.backend.documents(), c.actor.uid, address);
    if (!status.ok()) return http::error_response(status.error());
    return http::json_response(200, Json{{"reservationStatus", *status}});
  });
}

http::Response delete_reservation(ApiContext& c) {
  return guarded("reservation", [&] {
    auto body = optional_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto done = reservations::remove(c.backend.documents(), c.actor.uid, c.params[0]);
    if (!done.ok()) return http::error_response(done.error());
    return http::json_response(200, Json{{"id", c.params[0]}, {"deleted", true}});
  });
}

// Test hooks (--test-hooks only; otherwise these addresses do not exist).
http::Response hook_add_change(ApiContext& c) {
  if (!c.backend.config().test_hooks) return http::error_response(404, "not-found", "Unknown company API endpoint.");
  return guarded("reservation", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto done = reservations::add_change(c.backend.documents(), c.actor.uid, *body);
    if (!done.ok()) return http::error_response(done.error());
    return http::no_content();
  });
}

http::Response hook_change_reservation(ApiContext& c) {
  if (!c.backend.config().test_hooks) return http::error_response(404, "not-found", "Unknown company API endpoint.");
  return guarded("reservation", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto stored = reservations::change_fields(c.backend.documents(), c.actor.uid, c.params[0],
                                              body->value("fields", Json()));
    if (!stored.ok()) return http::error_response(stored.error());
    return http::json_response(200, Json{{"reservation", std::move(stored.value())}});
  });
}

}  // namespace tessaro::api
