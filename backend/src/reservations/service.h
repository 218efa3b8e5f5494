#pragma once
// A company's reservations under users/{uid}/reservations: the filter behind the list, and every
// mutation the company API offers. Each mutation is one commit (the reservation, its change-feed
// document and the pruning of old feed documents), so listeners see one consistent delta; the
// reservation number counter is written in the same SQLite transaction. Knows nothing of HTTP.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "documents/store.h"
#include "documents/writes.h"

namespace tessaro::reservations {

constexpr int64_t kFirstReadableId = 1001;
constexpr int kMaxPageSize = 10000;
constexpr size_t kChangeFeedKeep = 200;  // newest change-feed documents kept per company

// --- the filter -------------------------------------------------------------------------------

enum class SortField { Day, ReadableId, CreatedAt, GeneratedPrice };

struct FilterQuery {
  int page = 1;
  int page_size = 25;
  SortField sort = SortField::Day;
  bool descending = false;
  std::string search;  // lower-cased, trimmed, without a leading "#"
  std::string company_profile_id, reservation_status, payment_status;
  std::optional<double> from, to;  // Unix seconds, inclusive, on `day`
};

// From the URL query; unknown parameters (user, resOwnerUid, requester*) are ignored.
Result<FilterQuery> parse_filter(const std::map<std::string, std::string>& params);

struct FilterPage {
  Json results = Json::array();  // plain records with `id`
  int64_t total = 0;
};
// `db` is the store's database: the filter's rows are kept beside the documents (filter_rows.h).
FilterPage filter(documents::DocumentStore& store, db::Database& db, const std::string& uid, const FilterQuery& query);

// --- mutations ----------------------------------------------------------------------------------

struct Actor {
  std::string uid;  // the company
  std::string email, role, display_name;
};

// The stored record of a reservation (plain, with `id`), or not-found.
Result<Json> load(documents::DocumentStore& store, const std::string& uid, const std::string& id);

// Stores a new reservation from the console's record; answers {id, readableId, reservation}.
// `db` is the store's database: the counter lives beside the documents. `extra` writes (a new client)
// go into the same commit.
Result<Json> create(documents::DocumentStore& store, db::Database& db, const Actor& actor, const Json& record,
                    std::vector<documents::Write> extra = {});
// Replaces the console-owned fields named in `record`; server-owned fields keep their stored values.
// Answers the stored record.
Result<Json> update(documents::DocumentStore& store, const std::string& uid, const std::string& id,
                    const Json& record, std::vector<documents::Write> extra = {});

// A record whose `client` has `new` true: refuses (already-exists) an e-mail a company client already
// uses, adds to `writes` the client document and its registered passengers (an individual client
// without any gets its default passenger), and points the record at the stored client (`client` with
// its `id`, `clientId`, passenger ids). Anything else is left alone. Hold the store's lock from this
// call through the commit of `writes`.
Status take_new_client(documents::DocumentStore& store, const std::string& uid, Json& record,
                       std::vector<documents::Write>& writes);

// The reservation status a sent quote sets: the one named "Quoted", else the platform's fixed id.
std::string quoted_status_id(documents::DocumentStore& store);

// A driver-app event: a job log users/{uid}/reservations/{id}/job-logs/{logId} ({tripStatus,
// createdAt (ms), unixTimestamp, lat, lng, actualLocation, note, ...}) and a change-feed document with
// scope "locations", in one commit. Answers {id, jobLog}.
Result<Json> add_job_log(documents::DocumentStore& store, const std::string& uid, const std::string& id,
                         const Json& event);

struct CancelAddress {
  std::string owner_uid, company_profile_id, client_id, reservation_id;
};
// Sets the status named Cancelled; answers its id. An address that is not the caller's own
// reservation, profile and client is not-found.
Result<std::string> cancel(documents::DocumentStore& store, const std::string& uid, const CancelAddress& address);
// Removes the reservation with its offers and job logs; refused (failed-precondition) when it is paid
// or partially paid.
Status remove(documents::DocumentStore& store, const std::string& uid, const std::string& id);

// Adds to `writes` a new change-feed document (`createdAt` = commit time) and the deletes of the
// oldest ones beyond kChangeFeedKeep, for a server module's own commit.
void append_change(documents::DocumentStore& store, const std::string& uid, Json change,
                   std::vector<documents::Write>& writes);

// For server modules that change a reservation (payments): writes `fields` ({"a.b": value}, stored
// encoding) together with a change-feed document named `action`, in one commit. The caller holds the
// store's lock when it read what it changes. Answers the stored record.
Result<Json> write_fields(documents::DocumentStore& store, const std::string& uid, const std::string& id,
                          Json fields, const std::string& action);

// Test hooks: a change-feed document as a server process would add it, and a field change of a
// reservation as another client would make it (typed-value fields {"a.b": value}, no feed document).
Status add_change(documents::DocumentStore& store, const std::string& uid, const Json& change);
Result<Json> change_fields(documents::DocumentStore& store, const std::string& uid, const std::string& id,
                           const Json& fields);

// The number the next created reservation gets.
int64_t next_readable_id(documents::DocumentStore& store, db::Database& db, const std::string& uid);
// Makes the company's counter hand out numbers above `last` (for seeded reservations).
void reserve_numbers_through(db::Database& db, const std::string& uid, int64_t last);

// The reservation error texts that tests and the console compare against.
inline constexpr const char* kNotFoundMessage = "This reservation no longer exists or is unavailable to this company.";
inline constexpr const char* kPaidMessage = "Paid or partially paid reservations cannot be deleted.";

}  // namespace tessaro::reservations
