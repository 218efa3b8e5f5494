#pragma once
// Commercial partner and docs library fixtures: the second company's application awaiting correction,
// and the demo company's docs library (nested folders, a PDF, two images, their stored files).
#include <string>
#include <vector>

#include "app/backend.h"
#include "seed/seed.h"

namespace tessaro::seed {

// The second company (its account is made with the partners) and its application.
inline constexpr const char* kSecondCompanyUid = "demo-partner";
inline constexpr const char* kSecondCompanyProfileId = "cp-harbor";

// Stores the library's files and answers the documents; runs inside the seed's transaction.
std::vector<SeedDocument> demo_commercial_documents(app::Backend& backend, const std::string& admin_uid, int64_t now);

}  // namespace tessaro::seed
