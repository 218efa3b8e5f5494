#pragma once
// Pricing rules of the demo company, and the seeded reservations' fares calculated by the fare engine.
#include <string>
#include <vector>

#include "seed/seed.h"

namespace tessaro::seed {

// Adds overrides, promo codes, taxes, a geofence and flat rates to the demo documents, gives the New York
// profile dispatch authority when no profile has it, and replaces each calculated reservation's fare
// (and the money that depends on it) by the engine's. Fixtures whose figures are fixed keep theirs.
void apply_demo_fares(std::vector<SeedDocument>& docs, const std::string& admin_uid);

}  // namespace tessaro::seed
