// The flight endpoints over the offline schedule: the schedule match around a pickup and the live
// status. Path segments arrive already split and then percent-decoded, so an address carrying "%2F"
// stays one segment.
#include "api/flight_routes.h"

#include <cmath>
#include <cstdlib>

#include "common/text.h"
#include "documents/path.h"
#include "flights/schedule.h"

namespace tessaro::api {

namespace {

constexpr size_t kMaxSegmentBytes = 1024;

http::Response invalid(const std::string& message) { return http::error_response(400, "invalid-argument", message); }

int64_t now_seconds(ApiContext& c) { return c.backend.config().clock() / 1000; }

// Unix seconds (decimals allowed; milliseconds when the number is that large) or ISO-8601 text.
std::optional<int64_t> instant_param(const std::string& text) {
  if (auto iso = flights::parse_instant(text)) return iso;
  std::string s = text::trim(text);
  if (s.empty() || s.size() > 24) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v) || v < 0) return std::nullopt;
  // strtod must consume the whole trimmed text, so "123abc" fails. NaN, infinity and negative
  // values are refused.
  if (v >= 1e11) v /= 1000;  // milliseconds
  // A value still at or above 1e11 after the division (input of 1e14 or more) is out of range.
  if (v >= 1e11) return std::nullopt;
  return static_cast<int64_t>(std::floor(v));
}

// The job type's name (its document's `name`, else `type`), else the given text itself.
std::string job_type_name(ApiContext& c, const std::string& given) {
  if (given.empty() || given.size() > 200) return given;
  auto path = documents::parse_document_path("job-types/" + given);
  if (!path.ok()) return given;
  auto data = c.backend.documents().get(*path);
  if (!data || !data->is_object()) return given;
  // `name` is preferred over `type`. An empty or non-string value moves on to the next key, and
  // the given text is the last fallback.
  for (const char* key : {"name", "type"}) {
    auto it = data->find(key);
    if (it != data->end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
  }
  return given;
}

}  // namespace

// GET flights-schedules/{from}/{to}/{code}/{icao}/{iata}/{number}/{limit}/{pickup}/{pickup address}/{drop-off address}
http::Response flight_schedule(ApiContext& c) {
  const auto& p = c.params;
  // Every segment is bounded by kMaxSegmentBytes and must be valid UTF-8 before any of them is
  // parsed.
  for (const std::string& segment : p)
    if (segment.size() > kMaxSegmentBytes || !text::valid_utf8(segment)) return invalid("A path segment is malformed.");
  // The search window accepts only ISO-8601, while the pickup also accepts Unix seconds or
  // milliseconds through instant_param.
  auto from = flights::parse_instant(p[0]);
  auto to = flights::parse_instant(p[1]);
  if (!from || !to) return invalid("The search window must be two ISO-8601 instants.");
  auto pickup = instant_param(p[7]);
  if (!pickup) return invalid("The pickup must be an instant in Unix seconds.");
  // The limit must be one to four decimal digits, so 0 to 9999.
  if (p[6].empty() || p[6].size() > 4 || p[6].find_first_not_of("0123456789") != std::string::npos)
    return invalid("The result limit must be a number.");
  // A segment counts as given unless it is empty or the word null in any case, so "NULL" in the
  // code slot counts as no code.
  auto given = [](const std::string& s) { return !s.empty() && text::lower(s) != "null"; };
  if (!given(p[2]) && !given(p[3]) && !given(p[4])) return invalid("Name the airline by its IATA or ICAO code.");
  if (!given(p[5])) return invalid("The flight number is missing.");

  flights::ScheduleQuery query;
  query.from = *from;
  query.to = *to;
  query.code = given(p[2]) ? p[2] : "";
  query.icao = given(p[3]) ? p[3] : "";
  query.iata = given(p[4]) ? p[4] : "";
  query.number = p[5];
  query.pickup = *pickup;
  // The jobType parameter is resolved to its job type's name. The departure side is chosen only
  // when that name contains "to airport" in any case, e.g. "Transfer To Airport".
  query.departure_side = text::lower(job_type_name(c, c.request.query_param("jobType"))).find("to airport") !=
                         std::string::npos;
  auto found = flights::match(query);
  if (!found.ok()) return http::error_response(found.error());
  // Finding no flight is still a 200, with `flight` set to JSON null.
  Json flight = found->has_value() ? flights::flight_pack(**found, now_seconds(c)) : Json(nullptr);
  return http::json_response(200, Json{{"flight", std::move(flight)}});
}

// GET get-flight-info/?flightNumber=DL420&departuretime=1765800000
http::Response flight_info(ApiContext& c) {
  std::string number = c.request.query_param("flightNumber");
  if (number.empty() || number.size() > 80) return invalid("The \"flightNumber\" parameter is missing.");
  auto departure = instant_param(c.request.query_param("departuretime"));
  if (!departure) return invalid("The \"departuretime\" parameter must be an instant.");
  auto found = flights::find_by_code(number, *departure);
  if (!found.ok()) return http::error_response(found.error());
  // A lookup that succeeds but finds nothing is a 404, while a lookup error keeps its own status.
  if (!found->has_value())
    return http::error_response(404, "not-found", "No flight " + text::trim(number) + " departs within 36 hours of that time.");
  // The single status is wrapped in a list with next_offset -1, then serialised so that `body`
  // carries it as a string, not as nested JSON.
  Json result{{"FlightInfoExResult", {{"next_offset", -1}, {"flights", Json::array({flights::live_status(**found, now_seconds(c))})}}}};
  return http::json_response(200, Json{{"body", to_text(result)}});
}

}  // namespace tessaro::api
