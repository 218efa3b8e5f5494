/*
 * Seeds a demo company into an empty data folder, or returns at once with the existing admin uid
 * when the admin account is already there. seed_demo takes the database mutex, opens one
 * transaction and creates the driver and unverified accounts first. It then collects every
 * document into one vector: shared reference collections, the company's documents, and builder
 * steps that patch entries already in the vector, so their order matters. The vector is written in
 * batches by commit_all, and the admin account is created last, just before the commit.
 * fill_reservations tops up a company's reservations in chunks outside that flow.
 */
#include "seed/seed.h"

#include <algorithm>

#include "db/sqlite.h"
#include "documents/writes.h"
#include "platform/crypto.h"
#include "platform/fault.h"
#include "platform/files.h"
#include "reservations/service.h"
#include "seed/demo_partners.h"
#include "resources/secrets.h"
#include "seed/demo_fares.h"
#include "seed/demo_mail.h"
#include "seed/demo_income.h"
#include "seed/demo_commercial.h"
#include "seed/demo_rates.h"
#include "seed/demo_vehicles.h"
#include "seed/demo_people.h"
#include "seed/demo_reports.h"
#include "seed/demo_live.h"

namespace tessaro::seed {

namespace {

constexpr const char* kDriverEmail = "driver@demo.tessaro.test";
constexpr const char* kUnverifiedEmail = "unverified@demo.tessaro.test";

// Puts the same role in both the active and the plain role fields, leaves both subroles empty and
// gives a one-entry roles array, so each seeded account starts with exactly one role.
Json role_claims(const std::string& role, const std::string& code) {
  return Json{{"activeRole", role}, {"role", role}, {"activeSubrole", ""}, {"subrole", ""},
              {"roles", Json::array({Json{{"slug", role}}})}, {"code", code}};
}

std::string user_code() {
  // Unique platform codes: "TS-" and 6 characters.
  std::string id = crypto::random_id(6);
  // Letters are upper-cased whatever case random_id returns, so the code part always reads as
  // capitals, as in "TS-" followed by six characters.
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "TS-" + id;
}

// Turns every SeedDocument into a Set write and commits them in batches no larger than
// documents::kMaxWritesPerCommit. Were the limit 500, 1200 documents would go as commits of 500,
// 500 and 200. An empty vector makes no commit. A malformed path or a failed commit throws, which
// aborts the caller's transaction.
void commit_all(app::Backend& b, const std::vector<SeedDocument>& docs) {
  std::vector<documents::Write> batch;
  auto flush = [&] {
    if (batch.empty()) return;
    auto done = b.documents().commit(batch);
    if (!done.ok()) throw std::runtime_error("seeding failed: " + done.error().message);
    batch.clear();
  };
  for (const auto& d : docs) {
    documents::Write w;
    w.kind = documents::Write::Kind::Set;
    auto path = documents::parse_document_path(d.path);
    if (!path.ok()) throw std::runtime_error("bad seed path " + d.path);
    w.path = std::move(path.value());
    w.data = d.data;
    batch.push_back(std::move(w));
    // Flushing at exactly the limit keeps every batch within it; the last, partial batch is sent
    // by the flush after the loop.
    if (batch.size() == documents::kMaxWritesPerCommit) flush();
  }
  flush();
}

// Every account gets the same phone number. With no uid given, upsert_account chooses the uid; the
// admin passes its pre-generated one so the account matches documents written earlier under that
// uid.
auth::Account create_account(app::Backend& b, const std::string& email, const std::string& password,
                             const std::string& name, bool verified, Json claims,
                             std::optional<std::string> uid = std::nullopt) {
  auth::AuthService::AccountChange change;
  change.email = email;
  change.uid = std::move(uid);
  change.password = password;
  change.email_verified = verified;
  change.display_name = name;
  change.phone_number = "+12125550100";
  change.claims = std::move(claims);
  auto account = b.auth().upsert_account(change);
  if (!account.ok()) throw std::runtime_error("seeding failed: " + account.error().message);
  return account.value();
}

}  // namespace

SeedResult seed_demo(app::Backend& b, const SeedOptions& options) {
  SeedResult result;
  std::string admin_email = auth::normalize_email(options.admin_email);
  // Idempotent: the admin account marks a seeded folder.
  if (auto existing = b.auth().find_account(admin_email)) {
    result.admin_uid = existing->uid;
    return result;
  }
  // An empty password is treated like an absent one: a random token is used and handed back once
  // in the result, the only place the caller can learn it.
  std::string password = options.password.value_or("");
  if (password.empty()) {
    password = crypto::random_token(12);
    result.generated_password = password;
  }

  // One transaction, and the admin account, the mark of a seeded folder, made last: a seed cut short
  // (a crash, a full disk) leaves nothing behind, and the next run starts over.
  std::lock_guard lock(b.database().mutex());
  // The transaction is opened while the lock is held, so no other database work can interleave
  // with the seed until it commits or the guard and transaction unwind.
  db::Transaction tx(b.database());
  // The uid is chosen up front because staff claims and the company's documents must name the
  // admin before its account exists; the account is made with this same uid at the end.
  const std::string admin_uid = crypto::random_id(28);
  const std::string admin_name = "Demo Admin";
  const std::string phone = "+12125550100";
  Json admin_claims = role_claims("company-admin", user_code());
  // Company staff point back to their company.
  Json driver_claims = role_claims("driver", user_code());
  // Both fields are set before the driver account is created, so they are stored with its claims.
  driver_claims["ownerUid"] = admin_uid;
  driver_claims["ownerEmail"] = admin_email;
  auto driver = create_account(b, kDriverEmail, password, "Dana Driver", true, driver_claims);
  auto unverified = create_account(b, kUnverifiedEmail, password, "Una Verified", false,
                                   role_claims("company-admin", user_code()));

  std::vector<SeedDocument> docs = shared_reference_documents();
  auto user_doc = [&](const std::string& uid, const std::string& email, const std::string& name, const Json& claims,
                      const std::string& role) {
    return Json{{"uid", uid}, {"email", email}, {"displayName", name}, {"role", role},
                {"code", claims.value("code", "")}, {"phone", phone}};
  };
  // docs.back() is the document just pushed, so the companyName lands on the admin's user
  // document; the same holds for the unverified company below.
  docs.push_back({"users/" + admin_uid, user_doc(admin_uid, admin_email, admin_name, admin_claims, "company-admin")});
  docs.back().data["companyName"] = "Tessaro Demo Limousine";
  docs.push_back({"users/" + driver.uid, user_doc(driver.uid, driver.email, driver.display_name, driver.claims, "driver")});
  docs.push_back({"users/" + unverified.uid, user_doc(unverified.uid, unverified.email, unverified.display_name,
                                                      unverified.claims, "company-admin")});
  docs.back().data["companyName"] = "Unverified Demo Limo";
  for (auto& d : demo_company_documents(admin_uid, admin_email, driver.uid)) docs.push_back(std::move(d));
  // The partner builder gets the admin's code from the claims built above, so partner documents
  // carry the same code as the admin account.
  for (auto& d : demo_partner_documents(b, {admin_uid, admin_email, admin_claims["code"], "Tessaro Demo Limousine", driver.uid}, password)) docs.push_back(std::move(d));
  for (auto& d : demo_reservation_documents(admin_uid, admin_email, platform::now_millis() / 1000))
    docs.push_back(std::move(d));
  // Prices first: assignment amounts and the payment fixtures follow the engine's fares.
  apply_demo_fares(docs, admin_uid);
  // These steps patch documents already in the vector: the reservation and company documents must
  // be added before them, and add_demo_vehicles expects "vt-sedan" to be present.
  add_demo_rates(docs, admin_uid);
  add_demo_assignment(docs, admin_uid, platform::now_millis() / 1000);
  add_demo_payments(docs, admin_uid, platform::now_millis() / 1000);
  add_demo_mail(b, docs, admin_uid, admin_email, password, platform::now_millis() / 1000);
  add_demo_income(docs, admin_uid, platform::now_millis() / 1000);
  for (auto& d : demo_commercial_documents(b, admin_uid, platform::now_millis() / 1000)) docs.push_back(std::move(d));
  // The unverified account's uid serves as the second company for the vehicle fixtures.
  add_demo_vehicles(b, docs, admin_uid, admin_email, unverified.uid);
  add_demo_people(b, docs, admin_uid, password, platform::now_millis() / 1000);
  add_demo_live(b, docs, admin_uid, admin_email, password, platform::now_millis());
  platform::crash_point("seed-midway");
  // Nothing reaches the document store before this point, apart from the two staff accounts inside
  // the same transaction.
  commit_all(b, docs);
  // Records the demo reservation numbers as taken, as fill_reservations does for each chunk it
  // writes.
  reservations::reserve_numbers_through(b.database(), admin_uid, last_demo_reservation_number());
  seed_demo_reports(b, admin_uid, admin_email, platform::now_millis() / 1000);
  resources::seed_demo_secrets(b.database(), admin_uid);
  // Creating the admin last means a run that fails earlier leaves no admin account, and the check
  // at the top lets the next run start over.
  auto admin = create_account(b, admin_email, password, admin_name, true, admin_claims, admin_uid);
  tx.commit();

  result.created = true;
  // The uid comes from the upsert's answer, which was created with admin_uid.
  result.admin_uid = admin.uid;
  return result;
}

// Counts the reservations already stored and adds only the difference, returning 0 when count is
// at or below it. With 400 stored and count 12000, 11600 are added in chunks of 5000, 5000 and
// 1600, numbered first through first + 11599.
int64_t fill_reservations(app::Backend& b, const std::string& uid, const std::string& email, int64_t count) {
  documents::Query q;
  q.collection.segments = {"users", uid, "reservations"};
  auto existing = b.documents().query(q);
  if (!existing.ok()) throw std::runtime_error("seeding failed: " + existing.error().message);
  int64_t missing = count - static_cast<int64_t>(existing->size());
  if (missing <= 0) return 0;
  int64_t first = reservations::next_readable_id(b.documents(), b.database(), uid);
  const int64_t chunk = 5000;  // keeps memory flat for large fills
  for (int64_t done = 0; done < missing; done += chunk) {
    int64_t n = std::min(chunk, missing - done);
    commit_all(b, bulk_reservation_documents(uid, email, first + done, n, platform::now_millis() / 1000));
    // Each chunk's numbers are recorded right after its documents commit, so the last number taken
    // tracks what has been written.
    reservations::reserve_numbers_through(b.database(), uid, first + done + n - 1);
  }
  return missing;
}

// Builds the collections shared by all companies: reservation, payment, trip and driver statuses,
// job types, and base vehicle types. The ids given as literals are kept exactly as they are, since
// other parts look these records up by id.
std::vector<SeedDocument> shared_reference_documents() {
  std::vector<SeedDocument> docs;
  auto status = [&](const std::string& id, const std::string& type, const std::string& name) {
    // Name and label hold the same text; the type field groups statuses so one id set can hold
    // several kinds.
    docs.push_back({"statuses/" + id, Json{{"name", name}, {"type", type}, {"label", name}}});
  };
  // Reservation statuses; "Quoted" and "Quote Requested" keep the ids the console falls back to.
  status("reservation-pending", "reservation", "Pending");
  status("reservation-confirmed", "reservation", "Confirmed");
  status("quoteRequested", "reservation", "Quote Requested");
  status("Eni0aM7IqPYqG7ZYCPBn", "reservation", "Quoted");
  status("reservation-completed", "reservation", "Completed");
  status("reservation-cancelled", "reservation", "Cancelled");
  status("reservation-no-show", "reservation", "No show");
  // Payment statuses.
  status("payment-unpaid", "payment", "Unpaid");
  status("payment-partially-paid", "payment", "Partially paid");
  status("payment-paid", "payment", "Paid");
  status("payment-refunded", "payment", "Refunded");
  // Trip statuses: the driver app reports these by id.
  status("b2UwM5EsIfoOvt9clkoA", "trip", "Unassigned");
  status("atIamyJfP8XDbTfNuPNP", "trip", "On the way");
  status("ppoEFhV1VL98AQhUBInf", "trip", "On location");
  status("GyMszTAcBIYXgbsv3eLQ", "trip", "Picked up");
  status("EjzXPazPlo7b2WO1LvdH", "trip", "Dropped off");
  // Driver (assignment) statuses.
  status("driver-unassigned", "driver", "Unassigned");
  status("driver-offered", "driver", "Offered");
  status("driver-accepted", "driver", "Accepted");
  status("driver-pre-assigned", "driver", "Pre assigned");
  status("driver-assigned", "driver", "Assigned");
  status("driver-on-hold", "driver", "On hold");
  status("driver-taken", "driver", "Taken");

  auto job = [&](const std::string& id, int order, const std::string& name, const std::string& type) {
    docs.push_back({"job-types/" + id, Json{{"order", order}, {"name", name}, {"type", type}, {"displayName", name}}});
  };
  job("point-to-point", 1, "Point to point", "transfer");
  // The flight lookup and the trip-record rules key on these two names.
  job("kdX0cDgqGrijDqZvHXQ2", 2, "From airport", "airport");
  job("WKvPZgD64U1JISyKjTi6", 3, "To airport", "airport");
  job("hourly", 4, "Hourly", "hourly");

  auto base_vehicle = [&](const std::string& id, int order, const std::string& name, const std::string& type,
                          int passengers, int luggage) {
    // The description is derived from the name and capacity, e.g. "Sedan for up to 3 passengers"
    // for the first entry; order sets the listing position.
    docs.push_back({"vehicle-types/" + id, Json{{"order", order}, {"name", name}, {"type", type},
                                                {"passengers", passengers}, {"luggage", luggage},
                                                {"description", name + " for up to " + std::to_string(passengers) +
                                                                    " passengers"}}});
  };
  base_vehicle("sedan", 1, "Sedan", "Sedan", 3, 3);
  base_vehicle("suv", 2, "SUV", "SUV", 6, 6);
  base_vehicle("sprinter", 3, "Sprinter Van", "Van", 14, 14);
  base_vehicle("stretch-limousine", 4, "Stretch Limousine", "Limousine", 10, 4);
  return docs;
}

}  // namespace tessaro::seed
