#pragma once
// The demo company of a fresh data folder (idempotent): accounts, shared reference collections and the
// company's own documents. Nothing secret is compiled in: the password comes from the caller.
#include <optional>
#include <string>
#include <vector>

#include "app/backend.h"
#include "common/json.h"

namespace tessaro::seed {

struct SeedOptions {
  std::string admin_email = "admin@demo.tessaro.test";
  std::optional<std::string> password;  // generated when absent
};

struct SeedResult {
  bool created = false;                     // false: the demo company already existed
  std::optional<std::string> generated_password;
  std::string admin_uid;
};

SeedResult seed_demo(app::Backend& backend, const SeedOptions& options);

// Document writes of the demo company's own collections under users/{uid}/ (clients, service types,
// vehicle types, company profiles, linked users, notifications, ...).
struct SeedDocument {
  std::string path;
  Json data;
};
std::vector<SeedDocument> demo_company_documents(const std::string& admin_uid, const std::string& admin_email,
                                                 const std::string& driver_uid);
// The demo company's reservations (res-1001 ... res-1400) and the Chicago and kilometre company profiles;
// dates relative to `now` (Unix seconds).
std::vector<SeedDocument> demo_reservation_documents(const std::string& admin_uid, const std::string& admin_email,
                                                     int64_t now);
int64_t last_demo_reservation_number();
// Generated reservations numbered first ... first + count - 1 (for benchmarks).
std::vector<SeedDocument> bulk_reservation_documents(const std::string& admin_uid, const std::string& admin_email,
                                                     int64_t first, int64_t count, int64_t now);
// Adds generated reservations to the company until it holds `count`; answers how many were added.
int64_t fill_reservations(app::Backend& backend, const std::string& uid, const std::string& email, int64_t count);
// Driver-assignment fixtures: linked drivers, communities, licence rows, offers; puts some of the
// generated reservations already in `docs` into each assignment state.
void add_demo_assignment(std::vector<SeedDocument>& docs, const std::string& admin_uid, int64_t now);
// Payments of the demo company: merchant accounts, saved cards and the money of a few generated
// reservations (patched in `docs`, which must already hold them).
void add_demo_payments(std::vector<SeedDocument>& docs, const std::string& admin_uid, int64_t now);
// Shared collections: statuses, job-types, vehicle-types.
std::vector<SeedDocument> shared_reference_documents();

}  // namespace tessaro::seed
