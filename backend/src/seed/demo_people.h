#pragma once
// People of the demo company for the profile, client and community editors, and the operator account
// (the dispatching company's own console account) with a company of its own.
#include <string>
#include <vector>

#include "app/backend.h"
#include "seed/seed.h"

namespace tessaro::seed {

inline constexpr const char* kOperatorEmail = "operator@korvane.test";

// Adds the documents to `docs`; creates the operator account when it does not exist yet. Runs inside
// the seed's transaction.
void add_demo_people(app::Backend& backend, std::vector<SeedDocument>& docs, const std::string& admin_uid,
                     const std::string& password, int64_t now);

}  // namespace tessaro::seed
