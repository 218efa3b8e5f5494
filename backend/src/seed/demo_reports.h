#pragma once
// Report and TLC fixtures: TLC material on the demo company's recent New York trips (one trip two
// months back without a driver licence), the operator's reservations of every booking source over
// six calendar years, approved partner and booker applications, a saved report preset, and a
// prepared and a recorded TLC submission. Runs inside the seed's transaction, after its documents
// are written (it reads them back).
#include <cstdint>
#include <string>

#include "app/backend.h"

namespace tessaro::seed {

inline constexpr const char* kDemoTlcBase = "B09999";
inline constexpr const char* kOperatorTlcBase = "B00001";
inline constexpr const char* kBrokenTlcTripFixture = "tlc-missing-driver-licence";

void seed_demo_reports(app::Backend& backend, const std::string& admin_uid, const std::string& admin_email, int64_t now);

}  // namespace tessaro::seed
