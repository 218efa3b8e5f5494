#pragma once
// Merchant secrets (a Stripe secret key, a PayFlow password) in a table of their own beside the
// documents: no document read, query or listener reaches them. Callers hold the store's mutex.
#include <optional>
#include <string>

#include "db/sqlite.h"

namespace tessaro::resources {

void ensure_secret_table(db::Database& db);
std::optional<std::string> stored_secret(db::Database& db, const std::string& company, const std::string& account,
                                         const std::string& kind);
void store_secret(db::Database& db, const std::string& company, const std::string& account, const std::string& kind,
                  const std::string& secret);
// The demo company's Stripe test key (its document carries only the last four characters).
void seed_demo_secrets(db::Database& db, const std::string& company);

}  // namespace tessaro::resources
