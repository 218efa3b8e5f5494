#pragma once
// Income fixtures: two company profiles of their own (USD and EUR) with reservations on days 1-5 of the
// seeding month whose money figures are fixed (listed in docs/seed.md).
#include <cstdint>
#include <string>
#include <vector>

#include "seed/seed.h"

namespace tessaro::seed {

void add_demo_income(std::vector<SeedDocument>& docs, const std::string& admin_uid, int64_t now);

}  // namespace tessaro::seed
