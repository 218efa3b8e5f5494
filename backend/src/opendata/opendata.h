#pragma once
// Offline stand-ins for the two public NYC Open Data resources the console reads for TLC checks:
// driver licences (xjfq-wh2d) and TLC-licensed vehicles (8wbx-tsch). Rows live in the top-level
// collections below, written only by the seed (clients cannot read or write them directly).
#include <string>

#include "common/json.h"
#include "documents/store.h"

namespace tessaro::opendata {

inline constexpr const char* kDriverLicences = "opendata-driver-licences";
inline constexpr const char* kVehicles = "opendata-vehicles";

// Rows whose `license_number` (or `dmv_license_plate_number`) equals the value exactly; [] when none.
Json driver_licences(documents::DocumentStore& store, const std::string& license_number);
Json vehicles(documents::DocumentStore& store, const std::string& plate);

// True when the row's `expiration_date` (ISO date text) lies before `today` ("YYYY-MM-DD").
bool expired(const Json& licence_row, const std::string& today);
// True when the vehicle row's `active` reads yes.
bool active(const Json& vehicle_row);
std::string today_utc();

// Test switch: while on for a company, its opendata requests answer 500.
void set_failing(const std::string& uid, bool failing);
bool failing(const std::string& uid);

}  // namespace tessaro::opendata
