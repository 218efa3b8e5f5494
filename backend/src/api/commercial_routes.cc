// The company API's commercial partner endpoints; the checks live in commercial/applications.
#include "api/commercial_routes.h"

#include "commercial/applications.h"

namespace tessaro::api {

namespace {

// uid, e-mail and the verified flag come from the token, never from the body, and go to both the
// draft and the application calls.
commercial::Caller caller_of(const ApiContext& c) { return {c.actor.uid, c.actor.email, c.actor.email_verified}; }

http::Response answer(Result<Json> result) {
  if (!result.ok()) return http::error_response(result.error());
  return http::json_response(200, result.value());
}

}  // namespace

http::Response list_commercial_applications(ApiContext& c) {
  return guarded("application request", [&] {
    // Listing reads no body; the list_applications result is sent with 200 as it is.
    return http::json_response(200, commercial::list_applications(c.backend, c.actor.uid));
  });
}

http::Response get_commercial_draft(ApiContext& c) {
  return guarded("draft request", [&] {
    // at(0) throws if the route carries no parameter, and guarded turns that into a 500 answer.
    return http::json_response(200, commercial::get_draft(c.backend, c.actor.uid, c.params.at(0)));
  });
}

http::Response put_commercial_draft(ApiContext& c) {
  return guarded("draft", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    return answer(commercial::put_draft(c.backend, caller_of(c), c.params.at(0), *body));
  });
}

http::Response submit_commercial_application(ApiContext& c) {
  return guarded("application", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    return answer(commercial::submit_application(c.backend, caller_of(c), *body));
  });
}

}  // namespace tessaro::api
