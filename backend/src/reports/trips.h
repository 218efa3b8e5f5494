#pragma once
// A company's reservations of a day range as the reports read them: plain records with their assigned
// offer and job logs attached, and the server-made TLC row.
#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "documents/store.h"

namespace tessaro::reports {

struct RangeQuery {
  std::string uid;          // the company: users/{uid}/reservations
  int64_t from = 0, to = 0;  // Unix seconds, inclusive, on `day`
  bool details = false;      // keep `reportAssignedOffer` and `reportJobLogs` in the answer
};

// Ordered by `day`, then id. Each record has `id` and `reportTlcRow`.
std::vector<Json> load_range(documents::DocumentStore& store, const RangeQuery& query);

// The assigned offer among plain offers: those whose status names "Assigned" or "On hold" (else those
// `selected`), the one assigned last. `status_names` maps status ids to lower-case names.
Json assigned_offer(const std::vector<Json>& offers, const Json& status_names);

// Lower-case names of the shared statuses by id.
Json status_names(documents::DocumentStore& store);

// The company's default profile (plain, with `id`): the one marked `default`, else the first by order.
Json default_profile(documents::DocumentStore& store, const std::string& uid);

// The company's time zone as the console reads it: the first company profile in document order
// (`timeZone`, else `timezone`), else UTC. Period dates and file names are written in it, so they
// match the days the user picked.
std::string company_zone(documents::DocumentStore& store, const std::string& uid);

}  // namespace tessaro::reports
