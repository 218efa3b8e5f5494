#pragma once
// The fare engine: rates one trip for one vehicle type, deterministically, from the vehicle's rate
// sheet and the company's rules. Pure: everything it reads is passed in. The steps and their order are
// written out in docs/fare-engine.md.
#include <map>
#include <string>
#include <vector>

#include "common/json.h"
#include "fares/geo.h"

namespace tessaro::fares {

struct FareRules {
  Json profile = Json::object();       // the company profile record (with `id`)
  Json service_type = Json::object();  // the reservation's service type record, or empty
  std::vector<Json> overrides;         // enabled or not; the engine filters
  std::vector<Json> bonuses;
  std::vector<Json> taxes;
  std::map<std::string, Fence> fences;  // the company's geofences by id
  bool dispatch_authority = false;      // adds the platform's system charges
};

// The calculated fare (every field the console reads), or a quote answer (price 0) for a vehicle whose
// sheet asks for quotes. `vehicle` is the vehicle type record with `id` and `rates`.
Json compute_fare(const Json& reservation, const Json& vehicle, const FareRules& rules);

// Dispatch authority of a company profile from its own record (approved and enabled base claim, or an
// approved, enabled and funded commercial-partner application).
bool has_dispatch_authority(const Json& profile);

// The platform's bundled fences (NYS congestion zone, MTA congestion relief zone, the three airports).
const Fence& congestion_zone_fence();
const Fence& relief_zone_fence();

// Money in integer cents: half away from zero, with a guard against binary fractions (2.675 -> 268).
int64_t to_cents(double amount);

}  // namespace tessaro::fares
