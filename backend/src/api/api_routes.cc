/*
 * Routes each company API request. handle_api_route first authenticates the caller, then
 * percent-decodes the rest of the address into segments and walks the kRoutes table in order. For
 * each row, match compares segment counts and literal segments and collects the ':name' values as
 * params. The first row whose pattern and method both fit gets an ApiContext built from the
 * backend, the verified principal, the request and those params. If a pattern fits but no method
 * does, the answer is 405; if no pattern fits, it is 404. Authentication runs before any parsing,
 * so an unauthenticated caller gets 401 even at an unknown address.
 */
#include "api/api_routes.h"
#include "api/partner_routes.h"
#include "api/assignment_routes.h"

#include "api/payment_routes.h"
#include "api/flight_routes.h"
#include "api/geo_routes.h"
#include "api/mail_routes.h"
#include "api/commercial_routes.h"
#include "api/widget_routes.h"
#include "api/report_routes.h"
#include "api/admin_routes.h"
#include "api/live_location_routes.h"

#include "common/text.h"

namespace tessaro::api {

namespace {

// Add endpoints here, one line each.
const ApiRoute kRoutes[] = {
    {"GET", "drivers", list_drivers},
    {"GET", "dispatchers", list_dispatchers},
    {"GET", "reservations/filter", filter_reservations},
    {"POST", "reservation/create", create_reservation},
    {"PATCH", "reservation/update/:id", update_reservation},
    {"PATCH", "widget/:owner/:profile/:client/reservations/:id/cancel", cancel_reservation},
    {"DELETE", "reservations/:id", delete_reservation},
    {"GET", "users/search", search_partners},
    {"POST", "users/request", send_partner_request},
    {"PATCH", "users/request", withdraw_partner_request},
    {"POST", "users/request/accept", accept_partner_request},
    {"PATCH", "users/request/reject", reject_partner_request},
    {"PATCH", "users/unlink", unlink_partner},
    {"POST", "users/shared-drivers-validation", validate_shared_drivers},
    {"GET", "users/shared-info", partner_shared_info},
    {"POST", "clients", create_client},
    {"PATCH", "clients", update_client},
    {"POST", "company-profiles/create", create_company_profile},
    {"POST", "company-profiles/update", update_company_profile},
    {"POST", "company-profiles/delete-preflight", company_profile_delete_preflight},
    {"POST", "company-profiles/delete", delete_company_profile},
    {"POST", "create-merchant", create_merchant},
    {"PUT", "update-merchant/:id", update_merchant},
    {"PATCH", "users/:uid/flush-update", flush_user_update},
    {"POST", "test-hooks/live-api-changes", hook_add_change},
    {"PATCH", "test-hooks/reservations/:id", hook_change_reservation},
    {"PATCH", "reservations/offers/send", send_offers},
    {"PATCH", "reservations/offers/communities/send", send_community_offers},
    {"PATCH", "reservations/direct-assignation/send", send_direct_assignment},
    {"PATCH", "reservations/offers/update-terms", update_offer_terms},
    {"PATCH", "reservations/offers/assign-driver", assign_offer_driver},
    {"PATCH", "reservations/offers/delete", delete_offers},
    {"PATCH", "reservations/assignation/revoke", revoke_assignment},
    {"POST", "reservations/:id/tlc-assignment-preflight", tlc_assignment_preflight},
    {"POST", "reservations/:id/flash-assignment/preflight", flash_assignment_preflight},
    {"PATCH", "reservations/:id/flash-assignment", flash_assignment},
    {"GET", "opendata/resource/xjfq-wh2d.json", opendata_driver_licences},
    {"GET", "opendata/resource/8wbx-tsch.json", opendata_vehicles},
    {"POST", "test-hooks/offers/respond", hook_offer_response},
    {"PUT", "test-hooks/opendata", hook_opendata_failure},
    {"GET", "active-merchant-accounts/:uid", list_active_merchant_accounts},
    {"POST", "users/admin/client/payment-methods", list_client_payment_methods},
    {"POST", "payments/payment-methods", create_payment_method},
    {"POST", "submit-payment", submit_payment},
    {"POST", "refund-payment", refund_payment},
    {"POST", "delete-payment", delete_payment},
    {"POST", "widget/:uid/:profile/vehicle-rates", vehicle_rates},
    {"POST", "widget/terms-url/check", check_terms_url},
    {"POST", "widget/:uid/:profile/sync-payment-methods", sync_payment_methods},
    {"POST", "widget/:uid/:profile/save-test-payment-method", save_test_payment_method},
    {"GET", "geo/places/autocomplete", places_autocomplete},
    {"GET", "geo/places/details", place_details},
    {"GET", "geo/geocode", geocode_address},
    {"GET", "geo/directions", driving_directions},
    {"GET", "flights-schedules/:from/:to/:code/:icao/:iata/:number/:limit/:pickup/:pickup_address/:dropoff_address", flight_schedule},
    {"GET", "get-flight-info", flight_info},
    {"GET", "reservations/:id/mails", list_reservation_mails},
    {"GET", "reservations/:id/email-notifications", list_email_notifications},
    {"POST", "reservations/:id/email-notifications/preview", preview_email_notification},
    {"POST", "reservations/:id/email-notifications/send", send_email_notification},
    {"POST", "reservations/:id/preview", preview_email_notification},
    {"POST", "reservations/:id/send", send_email_notification},
    {"POST", "reservation/update/preview", preview_update_mails},
    {"GET", "users/check-existance/:email", check_user_existence},
    {"POST", "test-hooks/job-logs", hook_add_job_log},
    {"GET", "commercial-partners/applications", list_commercial_applications},
    {"POST", "commercial-partners/applications", submit_commercial_application},
    {"GET", "commercial-partners/drafts/:profile", get_commercial_draft},
    {"PUT", "commercial-partners/drafts/:profile", put_commercial_draft},
    {"GET", "admin/commercial-partner-reservations", admin_partner_reservations},
    {"GET", "admin/commercial-partners", admin_commercial_partners},
    {"GET", "reports/tlc-trip-records/validate", validate_tlc_trip_records},
    {"GET", "reports/tlc-trip-records", download_tlc_trip_records},
    {"GET", "reports/tlc-trip-record-submissions", list_tlc_submissions},
    {"POST", "reports/tlc-trip-record-submissions/prepare", prepare_tlc_submission},
    {"GET", "reports/tlc-trip-record-submissions/:id/csv", download_tlc_submission},
    {"POST", "reports/tlc-trip-record-submissions/:id/handoff", record_tlc_handoff},
    {"GET", "drivers/live-locations", list_live_locations},
    {"POST", "drivers/live-location", post_live_location},
};

// The pattern is split again on every call. A ':' segment accepts any decoded value, even an empty
// one, and every other segment must be equal exactly. Example: "reservations/:id/mails" against
// reservations, R7, mails gives params ["R7"].
bool match(const ApiRoute& route, const std::vector<std::string>& segments, std::vector<std::string>& params) {
  auto pattern = text::split(route.pattern, '/');
  if (pattern.size() != segments.size()) return false;
  // params is cleared for each candidate, so values left over from an earlier partial match are
  // dropped. The caller reads params only after a true return.
  params.clear();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The empty() test guards pattern[i][0]; an empty pattern segment can only match an empty
    // request segment.
    if (!pattern[i].empty() && pattern[i][0] == ':') {
      params.push_back(segments[i]);
    } else if (pattern[i] != segments[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

http::Response handle_api_route(app::Backend& backend, const http::Request& request, std::string_view rest) {
  // A failed authentication answers 401 with the error's message before the address is even
  // decoded.
  auto who = backend.authenticate(request);
  if (!who.ok()) return http::error_response(401, "unauthenticated", who.error().message);
  std::vector<std::string> segments;
  // The address is split before decoding, so an encoded %2F stays inside one segment and an id
  // containing '/' reaches the handler as a single param.
  for (const auto& raw : text::split(rest, '/')) {
    auto decoded = text::percent_decode(raw);
    // One segment that fails to decode refuses the whole request with 400, before any routing
    // happens.
    if (!decoded) return http::error_response(400, "invalid-argument", "The address is malformed.");
    segments.push_back(*decoded);
  }
  while (!segments.empty() && segments.back().empty()) segments.pop_back();  // "drivers/" == "drivers"
  bool path_known = false;
  std::vector<std::string> params;
  // One address can fit several patterns. reservations/offers/send fits both the PATCH offers row
  // and the POST reservations/:id/send row, so the method picks the handler, and a POST calls
  // send_email_notification with id "offers".
  for (const auto& route : kRoutes) {
    if (!match(route, segments, params)) continue;
    // path_known is set before the method test, so any fitting pattern turns a final miss into 405
    // instead of 404.
    path_known = true;
    if (request.method != route.method) continue;
    // The context holds references to who and request, which outlive the handler call; params is
    // copied into it.
    ApiContext context{backend, *who, request, params};
    return route.handler(context);
  }
  if (path_known) return http::error_response(405, "invalid-argument", "Method not allowed on this endpoint.");
  return http::error_response(404, "not-found", "Unknown company API endpoint.");
}

}  // namespace tessaro::api
