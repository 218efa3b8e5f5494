// The company API's reservation endpoints: parse the request, take tenant and actor from the token,
// call the reservation domain. Identity fields in bodies (user, userReservationTenantUid) are ignored.
#include "api/api_routes.h"
#include "api/mail_routes.h"
#include "api/payment_routes.h"
#include "platform/files.h"
#include "reservations/service.h"

namespace tessaro::api {

namespace {

// An object body, or an empty object when the request has none.
Result<Json> optional_body(const http::Request& request) {
  // An empty body is treated as an empty object. A non-empty body must parse, but it need not be
  // an object.
  if (request.body.empty()) return Json::object();
  return http::parse_json_body(request);
}

// Only a JSON true counts; "true" or 1 do not.
bool flag(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// A quote being sent stores the quoted status (and when it went out, unless the record says).
void mark_quoted(ApiContext& c, Json& record) {
  // The quoted status id is looked up from the documents on each call. quoteSentAt is kept when
  // the record already holds a non-null value, so a resent quote keeps its first time.
  record["reservationStatus"] = reservations::quoted_status_id(c.backend.documents());
  if (!record.contains("quoteSentAt") || record["quoteSentAt"].is_null()) record["quoteSentAt"] = platform::now_millis();
}

// Returns a copy of body.reservation. A missing or non-object reservation is invalid-argument.
Result<Json> reservation_of(const Json& body) {
  auto it = body.find("reservation");
  if (it == body.end() || !it->is_object()) return invalid_argument("The body needs a \"reservation\" record.");
  return *it;
}

// Same mapping as the payment endpoints: uid and email from the token, role and display name from
// the activeRole and name claims, empty when not text.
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
    // parse_filter validates the query before any read. The page's results and the total count are
    // answered together.
    auto query = reservations::parse_filter(c.request.query);
    if (!query.ok()) return http::error_response(query.error());
    auto page = reservations::filter(c.backend.documents(), c.backend.database(), c.actor.uid, *query);
    return http::json_response(200, Json{{"results", std::move(page.results)}, {"totalResults", page.total}});
  });
}

http::Response create_reservation(ApiContext& c) {
  return guarded("reservation", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto record = reservation_of(*body);
    if (!record.ok()) return http::error_response(record.error());
    bool send_quote = flag(*body, "sendQuote");
    // The quoted status is set before saving, so the stored reservation carries it.
    if (send_quote) mark_quoted(c, *record);
    Result<Json> created = Json();
    {
      // The e-mail check of a new client and its commit with the reservation happen under one lock.
      std::lock_guard lock(c.backend.documents().mutex());
      // take_new_client may queue writes for a client new to the company. create commits them
      // together with the reservation, so the client's e-mail check and its write both happen
      // while the same lock is held.
      std::vector<documents::Write> client_writes;
      auto client = reservations::take_new_client(c.backend.documents(), c.actor.uid, *record, client_writes);
      if (!client.ok()) return http::error_response(client.error());
      created = reservations::create(c.backend.documents(), c.backend.database(), actor_of(c), *record,
                                     std::move(client_writes));
    }
    if (!created.ok()) return http::error_response(created.error());
    // Collection runs after the lock is released and the reservation is stored. Its failure is
    // reported inside created rather than failing the request.
    collect_after_create(c, *body, *created);
    // Quote mail goes out only when sendQuote is set, for the stored reservation; the notify
    // argument is false on create.
    if (send_quote) mail_after_save(c, created->at("reservation"), false, true, *created);
    return http::json_response(200, *created);
  });
}

http::Response update_reservation(ApiContext& c) {
  return guarded("reservation", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto record = reservation_of(*body);
    if (!record.ok()) return http::error_response(record.error());
    bool send_quote = flag(*body, "sendQuote"), notify = flag(*body, "sendNotifications");
    if (send_quote) mark_quoted(c, *record);
    Result<Json> stored = Json();
    {
      std::lock_guard lock(c.backend.documents().mutex());
      std::vector<documents::Write> client_writes;
      auto client = reservations::take_new_client(c.backend.documents(), c.actor.uid, *record, client_writes);
      if (!client.ok()) return http::error_response(client.error());
      // c.params[0] names the reservation, and the update is scoped to the caller's uid.
      stored = reservations::update(c.backend.documents(), c.actor.uid, c.params[0], *record, std::move(client_writes));
    }
    if (!stored.ok()) return http::error_response(stored.error());
    Json answer{{"reservation", std::move(stored.value())}};
    // Unlike create, mail_after_save always runs here, with the two body flags choosing
    // notifications, the quote, both or neither.
    mail_after_save(c, answer["reservation"], notify, send_quote, answer);
    return http::json_response(200, answer);
  });
}

http::Response cancel_reservation(ApiContext& c) {
  return guarded("reservation", [&] {
    // The four path parameters form the cancel address, in path order.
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
    // A body that does not parse is refused before anything is removed; a parsed body is not
    // otherwise read.
    auto done = reservations::remove(c.backend.documents(), c.actor.uid, c.params[0]);
    if (!done.ok()) return http::error_response(done.error());
    return http::json_response(200, Json{{"id", c.params[0]}, {"deleted", true}});
  });
}

// Test hooks (--test-hooks only; otherwise these addresses do not exist).
http::Response hook_add_change(ApiContext& c) {
  // Checked before guarded and before parsing, so without test hooks the endpoint answers the same
  // 404 as an unknown route.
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
    // Only body.fields is passed on; when it is absent, change_fields receives a null JSON.
    auto stored = reservations::change_fields(c.backend.documents(), c.actor.uid, c.params[0],
                                              body->value("fields", Json()));
    if (!stored.ok()) return http::error_response(stored.error());
    return http::json_response(200, Json{{"reservation", std::move(stored.value())}});
  });
}

}  // namespace tessaro::api
