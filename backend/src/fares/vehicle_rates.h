#pragma once
// The `vehicle-rates` request: reads the company's profile, service type, vehicle types and pricing
// rules from the store and rates the trip for each vehicle the service type offers. Knows nothing of HTTP.
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "documents/store.h"

namespace tessaro::fares {

// `body` is {reservation, oldRate, vehicleIdForOld}; answers {ratesPack: [{vehicleTypeId, vehicle, fare}]}.
// Not-found for a profile the company does not have; invalid-argument for a malformed body.
Result<Json> rate_vehicles(documents::DocumentStore& store, const std::string& uid, const std::string& profile_id,
                           const Json& body);

}  // namespace tessaro::fares
