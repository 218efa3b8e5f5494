/*
 * Reads and upserts merchant secrets in one SQLite table keyed by company, account and kind. Each
 * read and write first creates the table if it is absent, so no separate setup call is needed
 * before first use.
 */
#include "resources/secrets.h"

namespace tessaro::resources {

void ensure_secret_table(db::Database& db) {
  db.exec("CREATE TABLE IF NOT EXISTS merchant_secrets(company TEXT NOT NULL, account TEXT NOT NULL,"
          " kind TEXT NOT NULL, secret TEXT NOT NULL, PRIMARY KEY(company, account, kind)) WITHOUT ROWID");
}

std::optional<std::string> stored_secret(db::Database& db, const std::string& company, const std::string& account,
                                         const std::string& kind) {
  ensure_secret_table(db);
  auto st = db.prepare("SELECT secret FROM merchant_secrets WHERE company=?1 AND account=?2 AND kind=?3");
  st.bind(1, company).bind(2, account).bind(3, kind);
  // Only the first row is read; the primary key allows at most one.
  if (st.step()) return st.text(0);
  return std::nullopt;
}

void store_secret(db::Database& db, const std::string& company, const std::string& account, const std::string& kind,
                  const std::string& secret) {
  ensure_secret_table(db);
  // A repeated company, account and kind replaces that row's secret, so storing twice keeps one
  // row with the latest value.
  auto st = db.prepare("INSERT INTO merchant_secrets(company, account, kind, secret) VALUES(?1, ?2, ?3, ?4)"
                       " ON CONFLICT(company, account, kind) DO UPDATE SET secret=excluded.secret");
  st.bind(1, company).bind(2, account).bind(3, kind).bind(4, secret);
  st.run();
}

void seed_demo_secrets(db::Database& db, const std::string& company) {
  store_secret(db, company, "ma-stripe", "secret", "sk_test_demo_local_backend_4242");
  store_secret(db, company, "ma-payflow", "password", "demo-payflow-password");
}

}  // namespace tessaro::resources
