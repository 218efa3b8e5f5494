#pragma once
// Rate sheets of the demo company's further vehicle types: one per state the rate generator shows.
#include <string>
#include <vector>

#include "seed/seed.h"

namespace tessaro::seed {

// Adds the Newark airport geofence, an add-on that no sheet prices yet, and vehicle types whose sheets
// are complete in kilometres, partly filled, in request-quote mode only, and hourly without prices.
void add_demo_rates(std::vector<SeedDocument>& docs, const std::string& admin_uid);

}  // namespace tessaro::seed
