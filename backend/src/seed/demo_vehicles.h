#pragma once
// Fleet vehicles and a vehicle-type gallery of the demo company, with their stored files.
#include <string>
#include <vector>

#include "app/backend.h"
#include "seed/seed.h"

namespace tessaro::seed {

// Stores the files (small PDFs and PNGs made here) and adds the fleet documents; gives the vehicle
// type "vt-sedan" (already in `docs`) two pictures. `other_uid` is a second company whose folder one
// vehicle wrongly points into. Runs inside the seed's transaction.
void add_demo_vehicles(app::Backend& backend, std::vector<SeedDocument>& docs, const std::string& admin_uid,
                       const std::string& admin_email, const std::string& other_uid);

}  // namespace tessaro::seed
