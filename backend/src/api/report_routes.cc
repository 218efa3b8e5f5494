// TLC trip-record endpoints; the file and the submissions live in reports/tlc_file.
#include "api/report_routes.h"

#include "platform/files.h"
#include "reports/tlc_file.h"

namespace tessaro::api {

namespace {

// Page size for list_tlc_submissions: 25 when the query names none, otherwise 1 to kMaxLimit.
constexpr int kDefaultLimit = 25;
constexpr int kMaxLimit = 100;

// Sends a refusal's own status and JSON body unchanged, unlike error_response, which builds the
// body from an Error.
http::Response refused(const reports::Refusal& r) { return http::json_response(r.status, r.body); }

struct Period {
  int64_t from = 0, to = 0;
};

// from/to in Unix seconds; both required, to not before from, at most about a year apart.
Result<Period> period_of(const std::optional<int64_t>& from, const std::optional<int64_t>& to) {
  // For example, from 1000 and to 900 are refused, while to equal to from passes as a zero-length
  // period. A span of exactly kMaxPeriodSeconds passes, since only a greater span is refused.
  if (!from || !to) return invalid_argument("Choose a valid reporting period (from and to in Unix seconds).");
  if (*to < *from) return invalid_argument("The reporting period ends before it starts.");
  if (*to - *from > reports::kMaxPeriodSeconds) return invalid_argument("A TLC reporting period covers at most 400 days.");
  return Period{*from, *to};
}

// Missing keys and non-digit text get different messages; only then does period_of check order and
// span.
Result<Period> query_period(const ApiContext& c) {
  auto from = c.request.query.find("from");
  auto to = c.request.query.find("to");
  if (from == c.request.query.end() || to == c.request.query.end())
    return invalid_argument("Choose a valid reporting period (from and to in Unix seconds).");
  auto f = parse_epoch_seconds(from->second);
  auto t = parse_epoch_seconds(to->second);
  if (!f || !t) return invalid_argument("from and to are Unix seconds.");
  return period_of(f, t);
}

// Accepts integers, whole floats and digit strings, so 1700000000, 1700000000.0 and "1700000000"
// give the same bound. Values such as 1.5, negative numbers, anything above 100000000000 and other
// JSON types give nullopt, which period_of then refuses. An absent key also gives nullopt.
std::optional<int64_t> body_seconds(const Json& body, const char* key) {
  if (!body.contains(key)) return std::nullopt;
  const Json& v = body[key];
  if (v.is_number_integer() || v.is_number_unsigned()) {
    // An unsigned value above the cap is rejected before it is converted to int64_t.
    if (v.is_number_unsigned() && v.get<uint64_t>() > 100000000000ULL) return std::nullopt;
    int64_t n = v.get<int64_t>();
    return n >= 0 && n <= 100000000000LL ? std::optional<int64_t>(n) : std::nullopt;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The round trip through int64_t keeps only whole numbers: 12.0 passes, but 12.5 truncates to
    // 12, compares unequal and is refused.
    if (d >= 0 && d <= 1e11 && d == static_cast<double>(static_cast<int64_t>(d))) return static_cast<int64_t>(d);
    return std::nullopt;
  }
  if (v.is_string()) return parse_epoch_seconds(v.get<std::string>());
  return std::nullopt;
}

reports::Actor actor_of(const ApiContext& c) { return {c.actor.uid, c.actor.email}; }

// Builds a CSV download. Access-Control-Expose-Headers lets cross-origin browser scripts read the
// file name from Content-Disposition, and no-store keeps the file out of caches.
http::Response csv_response(const std::string& bytes, const std::string& name) {
  http::Response r;
  r.status = 200;
  r.body = bytes;
  r.set_header("Content-Type", "text/csv; charset=utf-8");
  r.set_header("Content-Disposition", reports::content_disposition(name));
  r.set_header("Access-Control-Expose-Headers", "Content-Disposition");
  r.set_header("Cache-Control", "no-store");
  return r;
}

// The base and the range's trips, or the preflight refusal.
struct Checked {
  reports::Base base;
  std::vector<reports::Trip> trips;
};
// Shared by the preview and the download, so both see the same base and trips. A company without a
// base number gets 422 listing what is missing. Otherwise the period's trips are loaded, and any
// invalid trip blocks the whole file with 422, its count in the message and the trips listed.
std::variant<Checked, reports::Refusal> preflight(ApiContext& c, const Period& p) {
  Checked out;
  out.base = reports::company_base(c.backend.documents(), c.actor.uid, is_operator(c.actor));
  if (out.base.number.empty())
    return reports::Refusal{422, Json{{"error", "failed-precondition"}, {"message", out.base.message},
                                      {"missing", out.base.missing}}};
  out.trips = reports::file_trips(c.backend.documents(), c.actor.uid, out.base.number, p.from, p.to);
  Json invalid = reports::invalid_trips(out.trips);
  if (!invalid.empty())
    return reports::Refusal{422, Json{{"error", "failed-precondition"},
                                      {"message", "Preflight blocked " + std::to_string(invalid.size()) + " trip(s)."},
                                      {"invalidTrips", invalid}}};
  return out;
}

std::string trimmed_text(const Json& body, const char* key) {
  if (!body.contains(key) || !body[key].is_string()) return "";
  std::string s = body[key].get<std::string>();
  // Trims spaces, tabs and line breaks at both ends, so "  B123 \n" becomes "B123". All-whitespace
  // text gives an empty string.
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// True only for a JSON true; the string "true" or the number 1 count as false.
bool body_flag(const Json& body, const char* key) {
  return body.contains(key) && body[key].is_boolean() && body[key].get<bool>();
}

}  // namespace

// Accepts 1 to 12 ASCII digits and nothing else: no sign, spaces or decimal point. Twelve digits
// cannot overflow int64_t, and values above 100000000000 are refused. For example, "0042" gives
// 42, while "-5" and "" give nullopt.
std::optional<int64_t> parse_epoch_seconds(const std::string& text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > 100000000000LL) return std::nullopt;
  return n;
}

// Operator status comes only from an operator claim that is the boolean true.
bool is_operator(const auth::Principal& actor) {
  auto it = actor.claims.find("operator");
  return it != actor.claims.end() && it->is_boolean() && it->get<bool>();
}

// Preview of the download: same period parsing and preflight, answering the base number, the trip
// count and the file name without building the CSV.
http::Response validate_tlc_trip_records(ApiContext& c) {
  return guarded("TLC preflight", [&] {
    auto p = query_period(c);
    if (!p.ok()) return http::error_response(p.error());
    auto checked = preflight(c, *p);
    if (auto* r = std::get_if<reports::Refusal>(&checked)) return refused(*r);
    auto& ok = std::get<Checked>(checked);
    return http::json_response(
        200, Json{{"ok", true},
                  {"baseLicenseNumber", ok.base.number},
                  {"recordCount", ok.trips.size()},
                  {"filename", reports::file_name(ok.base.number, p->from, p->to, ok.base.zone)}});
  });
}

// Any preflight refusal here sends no file at all; the CSV holds exactly the trips that passed.
http::Response download_tlc_trip_records(ApiContext& c) {
  return guarded("TLC trip-record file", [&] {
    auto p = query_period(c);
    if (!p.ok()) return http::error_response(p.error());
    auto checked = preflight(c, *p);
    if (auto* r = std::get_if<reports::Refusal>(&checked)) return refused(*r);
    auto& ok = std::get<Checked>(checked);
    return csv_response(reports::trip_record_csv(ok.trips),
                        reports::file_name(ok.base.number, p->from, p->to, ok.base.zone));
  });
}

http::Response list_tlc_submissions(ApiContext& c) {
  return guarded("TLC submission list", [&] {
    int limit = kDefaultLimit;
    // limit goes through the digit parser, so "10" works but "+10" or " 10" are refused. A value
    // outside 1 to 100 answers 400 instead of being clamped.
    if (auto it = c.request.query.find("limit"); it != c.request.query.end()) {
      auto n = parse_epoch_seconds(it->second);
      if (!n || *n < 1 || *n > kMaxLimit) return http::error_response(400, "invalid-argument", "limit is 1 to 100.");
      limit = static_cast<int>(*n);
    }
    return http::json_response(200, Json{{"submissions", reports::list_submissions(c.backend.database(), c.actor.uid, limit)}});
  });
}

http::Response prepare_tlc_submission(ApiContext& c) {
  return guarded("TLC submission", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    // Unlike the GET endpoints, the period comes from the body, where numbers as well as digit
    // strings are accepted.
    auto p = period_of(body_seconds(*body, "from"), body_seconds(*body, "to"));
    if (!p.ok()) return http::error_response(p.error());
    reports::PrepareRequest req;
    req.from = p->from;
    req.to = p->to;
    req.base_licence = trimmed_text(*body, "baseLicenseNumber");
    req.affirmation = trimmed_text(*body, "affirmationType");
    // An absent, non-text or blank affirmationType becomes trip_records.
    if (req.affirmation.empty()) req.affirmation = "trip_records";
    req.no_vehicles_confirmed = body_flag(*body, "noVehiclesDispatchedAcrossAllSystemsConfirmed");
    // The current time is taken here and handed to prepare along with the operator status and the
    // request.
    auto result = reports::prepare(c.backend.documents(), c.backend.database(), actor_of(c), is_operator(c.actor), req,
                                   platform::now_millis());
    if (auto* r = std::get_if<reports::Refusal>(&result)) return refused(*r);
    return http::json_response(200, Json{{"submission", std::get<Json>(result)}});
  });
}

http::Response download_tlc_submission(ApiContext& c) {
  return guarded("TLC submission file", [&] {
    // The lookup is scoped to the caller's uid, so another company's submission id answers 404
    // just like an unknown one.
    auto found = reports::find_submission(c.backend.database(), c.actor.uid, c.params.at(0));
    if (!found) return http::error_response(404, "not-found", "This TLC submission does not exist.");
    // A stored submission may carry no CSV; that case answers 404 with its own message.
    if (!found->csv) return http::error_response(404, "not-found", "This submission has no CSV (no vehicles were dispatched).");
    // The stored artifact's filename names the download. Without an artifact object or a filename
    // in it, trip-records.csv is used.
    std::string name = found->record.contains("artifact") && found->record["artifact"].is_object()
                           ? found->record["artifact"].value("filename", "trip-records.csv")
                           : "trip-records.csv";
    return csv_response(*found->csv, name);
  });
}

http::Response record_tlc_handoff(ApiContext& c) {
  return guarded("TLC handoff", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    reports::Handoff h;
    h.method = trimmed_text(*body, "submissionMethod");
    h.submitter = trimmed_text(*body, "submitterName");
    h.reference = trimmed_text(*body, "confirmationReference");
    h.uploaded = body_flag(*body, "uploadedByAuthorizedSubmitter");
    h.affirmed = body_flag(*body, "affirmationCompletedInTlcUp");
    // The path's submission id and the trimmed handoff fields go to record_handoff; its refusal is
    // sent with its own status and body.
    auto result = reports::record_handoff(c.backend.database(), actor_of(c), c.params.at(0), h, platform::now_millis());
    if (auto* r = std::get_if<reports::Refusal>(&result)) return refused(*r);
    return http::json_response(200, Json{{"submission", std::get<Json>(result)}});
  });
}

}  // namespace tessaro::api
