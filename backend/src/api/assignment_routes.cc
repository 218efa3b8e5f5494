// The company API's driver-assignment endpoints and the offline open-data routes: parse the request,
// take the tenant from the token, call the assignment domain. Identity fields in bodies
// (userReservationTenantUid) are ignored.
#include "api/assignment_routes.h"

#include "assignment/assignment.h"
#include "opendata/opendata.h"

namespace tessaro::api {

namespace {

// The actor comes only from the verified token: uid and email, plus name when the claims carry a
// string "name". Otherwise name keeps its default.
assignment::Actor actor_of(const ApiContext& c) {
  assignment::Actor actor;
  actor.uid = c.actor.uid;
  actor.email = c.actor.email;
  if (auto it = c.actor.claims.find("name"); it != c.actor.claims.end() && it->is_string()) actor.name = it->get<std::string>();
  return actor;
}

// A success becomes {"reservation": ...} with 200; an error keeps its own status through
// error_response.
http::Response reservation_answer(const Result<Json>& stored) {
  if (!stored.ok()) return http::error_response(stored.error());
  return http::json_response(200, Json{{"reservation", stored.value()}});
}

// Every write endpoint below shares this path. The parsed body goes unchanged to assignment::apply
// together with the token's actor, and the Action value alone decides what apply does.
http::Response action(ApiContext& c, assignment::Action which) {
  return guarded("assignment", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    return reservation_answer(assignment::apply(c.backend.documents(), actor_of(c), which, *body));
  });
}

// Read from the backend configuration on each call, so hooks follow the running configuration.
bool hooks_on(const ApiContext& c) { return c.backend.config().test_hooks; }

// Shared by both open-data routes. key names the query parameter handed to the row function. A
// per-uid failing switch, set by the hook below, turns the answer into 500 before any rows are
// read.
http::Response opendata_rows(ApiContext& c, const char* key, Json (*rows)(documents::DocumentStore&, const std::string&)) {
  return guarded("assignment", [&] {
    if (opendata::failing(c.actor.uid))
      return http::error_response(500, "internal", "The open-data service failed (test switch).");
    return http::json_response(200, rows(c.backend.documents(), c.request.query_param(key)));
  });
}

}  // namespace

http::Response send_offers(ApiContext& c) { return action(c, assignment::Action::SendOffers); }
http::Response send_community_offers(ApiContext& c) { return action(c, assignment::Action::SendCommunities); }
http::Response send_direct_assignment(ApiContext& c) { return action(c, assignment::Action::SendDirect); }
http::Response update_offer_terms(ApiContext& c) { return action(c, assignment::Action::UpdateTerms); }
http::Response assign_offer_driver(ApiContext& c) { return action(c, assignment::Action::AssignDriver); }
http::Response delete_offers(ApiContext& c) { return action(c, assignment::Action::DeleteOffers); }
http::Response revoke_assignment(ApiContext& c) { return action(c, assignment::Action::Revoke); }

http::Response tlc_assignment_preflight(ApiContext& c) {
  return guarded("assignment", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    // c.params[0] is the route's :id. The preflight answer is returned with 200 as it is, not
    // wrapped like a reservation.
    auto answer = assignment::tlc_preflight(c.backend.documents(), c.actor.uid, c.params[0], *body);
    if (!answer.ok()) return http::error_response(answer.error());
    return http::json_response(200, *answer);
  });
}

http::Response flash_assignment_preflight(ApiContext& c) {
  return guarded("assignment", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto answer = assignment::flash_preflight(c.backend.documents(), c.actor.uid, c.params[0], *body);
    if (!answer.ok()) return http::error_response(answer.error());
    return http::json_response(200, *answer);
  });
}

http::Response flash_assignment(ApiContext& c) {
  return guarded("assignment", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    // This call changes the reservation, so unlike the preflight it passes the full actor and
    // answers through reservation_answer.
    return reservation_answer(assignment::flash_assign(c.backend.documents(), actor_of(c), c.params[0], *body));
  });
}

http::Response opendata_driver_licences(ApiContext& c) {
  return opendata_rows(c, "license_number", opendata::driver_licences);
}

http::Response opendata_vehicles(ApiContext& c) {
  return opendata_rows(c, "dmv_license_plate_number", opendata::vehicles);
}

// Test hooks (--test-hooks only; otherwise these addresses do not exist).
http::Response hook_offer_response(ApiContext& c) {
  // Checked before guarded, so with hooks off this address answers exactly like the
  // unknown-endpoint case in handle_api_route.
  if (!hooks_on(c)) return http::error_response(404, "not-found", "Unknown company API endpoint.");
  return guarded("assignment", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    return reservation_answer(assignment::respond(c.backend.documents(), c.actor.uid, *body));
  });
}

http::Response hook_opendata_failure(ApiContext& c) {
  if (!hooks_on(c)) return http::error_response(404, "not-found", "Unknown company API endpoint.");
  return guarded("assignment", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto failing = body->find("failing");
    // Only a JSON boolean is accepted; the string "true" or the number 1 is refused with 400.
    if (failing == body->end() || !failing->is_boolean())
      return http::error_response(400, "invalid-argument", "\"failing\" must be true or false.");
    // The switch is keyed by the caller's uid, so it affects only that account's open-data
    // requests.
    opendata::set_failing(c.actor.uid, failing->get<bool>());
    return http::no_content();
  });
}

}  // namespace tessaro::api
