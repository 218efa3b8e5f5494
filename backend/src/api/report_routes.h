#pragma once
// The TLC trip-record endpoints: preflight, the file, and the submissions prepared from it, over the
// caller's own trips (the token's company).
#include "api/api_routes.h"

namespace tessaro::api {

http::Response validate_tlc_trip_records(ApiContext& context);
http::Response download_tlc_trip_records(ApiContext& context);
http::Response list_tlc_submissions(ApiContext& context);
http::Response prepare_tlc_submission(ApiContext& context);
http::Response download_tlc_submission(ApiContext& context);
http::Response record_tlc_handoff(ApiContext& context);

// Shared with the operator's endpoints: a Unix-seconds bound from the query ("" when missing).
std::optional<int64_t> parse_epoch_seconds(const std::string& text);
bool is_operator(const auth::Principal& actor);

}  // namespace tessaro::api
