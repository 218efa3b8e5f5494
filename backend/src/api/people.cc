// GET drivers and GET dispatchers: the company's linked users with that role.
#include "api/api_routes.h"
#include "documents/value.h"

namespace tessaro::api {

namespace {

bool has_role(const Json& data, const std::string& role) {
  auto text_is = [&](const char* key) {
    auto it = data.find(key);
    return it != data.end() && it->is_string() && it->get<std::string>() == role;
  };
  if (text_is("role") || text_is("activeRole")) return true;
  if (auto roles = data.find("roles"); roles != data.end() && roles->is_array()) {
    for (const Json& r : *roles) {
      if (r.is_string() && r.get<std::string>() == role) return true;
      if (r.is_object() && r.value("slug", Json()).is_string() && r["slug"].get<std::string>() == role) return true;
    }
  }
  return false;
}

// The tenant comes from the token; ownerUid / ownerEmail in the query are ignored when they disagree.
http::Response linked_users_with_role(ApiContext& c, const std::string& role) {
  documents::Query q;
  q.collection.segments = {"users", c.actor.uid, "linked-users"};
  auto docs = c.backend.documents().query(q);
  if (!docs.ok()) return http::error_response(docs.error());
  Json users = Json::array();
  for (const auto& d : *docs) {
    Json plain = documents::plain_value(d.data);
    if (!has_role(plain, role)) continue;
    if (!plain.contains("id")) plain["id"] = d.id;  // a stored id wins, as the console reads it
    if (!plain.contains("uid")) plain["uid"] = d.id;
    users.push_back(std::move(plain));
  }
  return http::json_response(200, Json{{"users", std::move(users)}});
}

}  // namespace

http::Response list_drivers(ApiContext& c) { return linked_users_with_role(c, "driver"); }
http::Response list_dispatchers(ApiContext& c) { return linked_users_with_role(c, "dispatcher"); }

}  // namespace tessaro::api
