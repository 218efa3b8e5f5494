#pragma once
// Live driver positions of the demo company for the dashboard: linked drivers in every sharing state
// around New York, one on a trip under way, and near-term reservations in every assignment state.
#include <cstdint>
#include <string>
#include <vector>

#include "app/backend.h"
#include "seed/seed.h"

namespace tessaro::seed {

// Creates the driver accounts that share (demo password), writes their last positions relative to
// `now_ms`, and adds the linked-user entries (both sides) and reservations to `docs`, which must
// already hold the generated reservations (one is the template of the new ones). Runs inside the
// seed's transaction.
void add_demo_live(app::Backend& backend, std::vector<SeedDocument>& docs, const std::string& admin_uid,
                   const std::string& admin_email, const std::string& password, int64_t now_ms);

}  // namespace tessaro::seed
