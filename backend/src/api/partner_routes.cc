// The company API's partner endpoints: parse the request and name the counterpart; the actor is the
// verified caller. Identity fields in bodies (sender, receiver, executer, claimer) only name the
// counterpart or an entry id; nothing else in them is read.
#include "api/partner_routes.h"

#include "partners/relations.h"

namespace tessaro::api {

namespace {

partners::Stores stores_of(ApiContext& c) { return {c.backend.documents(), c.backend.database()}; }

partners::Actor actor_of(const ApiContext& c) { return {c.actor.uid, c.actor.email, c.actor.claims}; }

// The first non-empty text among body[object][key] for the keys, in order.
std::string named(const Json& body, const char* object, std::initializer_list<const char*> keys) {
  auto it = body.find(object);
  if (it == body.end() || !it->is_object()) return "";
  for (const char* key : keys)
    if (auto v = it->find(key); v != it->end() && v->is_string() && !v->get<std::string>().empty())
      return v->get<std::string>();
  return "";
}

std::string top_text(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Runs a relationship change named by `pick` from the body; answers {ok: true}.
http::Response change(ApiContext& c, std::string (*pick)(const Json&),
                      Status (*act)(partners::Stores, const partners::Actor&, const std::string&)) {
  return guarded("partner request", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    if (!body->is_object()) return http::error_response(400, "invalid-argument", "The body must be an object.");
    std::string id = pick(*body);
    if (id.empty()) return http::error_response(400, "invalid-argument", "The request does not name a partner entry.");
    auto done = act(stores_of(c), actor_of(c), id);
    if (!done.ok()) return http::error_response(done.error());
    return http::json_response(200, Json{{"ok", true}});
  });
}

}  // namespace

http::Response search_partners(ApiContext& c) {
  return guarded("partner request", [&] {
    Json users = partners::search(stores_of(c), actor_of(c), c.request.query_param("query"));
    return http::json_response(200, Json{{"users", std::move(users)}});
  });
}

http::Response send_partner_request(ApiContext& c) {
  return change(c, [](const Json& b) { return named(b, "receiver", {"uid"}); }, partners::send_request);
}

http::Response accept_partner_request(ApiContext& c) {
  return change(c, [](const Json& b) { return named(b, "sender", {"id", "uid"}); }, partners::accept_request);
}

http::Response reject_partner_request(ApiContext& c) {
  return change(c, [](const Json& b) { return named(b, "sender", {"id", "uid"}); }, partners::reject_request);
}

http::Response unlink_partner(ApiContext& c) {
  return change(c, [](const Json& b) {
    auto id = named(b, "executer", {"docId"});
    return id.empty() ? named(b, "other", {"uid"}) : id;
  }, partners::unlink);
}

http::Response withdraw_partner_request(ApiContext& c) {
  return change(c, [](const Json& b) {
    auto id = top_text(b, "outgoingId");
    return id.empty() ? named(b, "receiver", {"uid"}) : id;
  }, partners::withdraw_request);
}

http::Response validate_shared_drivers(ApiContext& c) {
  return guarded("partner request", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    if (!body->is_object()) return http::error_response(400, "invalid-argument", "The body must be an object.");
    Json drivers = partners::shared_drivers(stores_of(c), actor_of(c), body->value("requestedUsers", Json::array()));
    return http::json_response(200, Json{{"drivers", std::move(drivers)}});
  });
}

http::Response partner_shared_info(ApiContext& c) {
  return guarded("partner request", [&] {
    // `requestedUser` is JSON text naming the partner; `claimer` is the caller and is not read.
    Json requested = parse_json(c.request.query_param("requestedUser"));
    std::string uid;
    if (requested.is_object() && requested.contains("uid") && requested["uid"].is_string())
      uid = requested["uid"].get<std::string>();
    if (uid.empty()) return http::error_response(400, "invalid-argument", "The request does not name a partner.");
    auto info = partners::shared_info(stores_of(c), actor_of(c), uid);
    if (!info.ok()) return http::error_response(info.error());
    return http::json_response(200, Json{{"sharedInfo", std::move(info.value())}});
  });
}

}  // namespace tessaro::api
