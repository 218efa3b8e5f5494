#pragma once
// Partner accounts of the demo company and both sides of its relationships with them.
#include <string>
#include <vector>

#include "app/backend.h"
#include "seed/seed.h"

namespace tessaro::seed {

struct DemoCompany {
  std::string uid, email, code, name;
  std::string driver_uid;  // the company's own driver account (already linked on the company's side)
};

// Creates the partner accounts (with `password`) and their stored files, and answers the documents of
// both sides: the partners' users/{uid} documents and fleets, the company's incoming and outgoing
// requests, and the partners' mirrors of the company's links and requests. Runs inside the seed's
// transaction.
std::vector<SeedDocument> demo_partner_documents(app::Backend& backend, const DemoCompany& company,
                                                 const std::string& password);

// Default origin of download addresses written by the seed (the port `./run` and the desktop use).
inline constexpr const char* kSeedStorageOrigin = "http://127.0.0.1:47800";

}  // namespace tessaro::seed
