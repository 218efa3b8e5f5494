#pragma once
// The official TLC trip-record file of a licensed base and the submissions prepared from it.
// A submission keeps the exact bytes it was prepared with, in a table of its own that no client
// reaches, so that its download never changes.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "db/sqlite.h"
#include "documents/store.h"

namespace tessaro::reports {

constexpr int64_t kMaxPeriodSeconds = 400LL * 86400;  // a file covers at most about a year

// The company's base: the TLC base licence of its default profile (an operator account may name
// its own through TESSARO_OPERATOR_BASE_LICENSE), as "B" and five digits.
struct Base {
  std::string number;  // "" when missing or malformed
  std::string zone;    // the default profile's time zone (UTC when none)
  std::vector<std::string> missing;
  std::string message;
};
Base company_base(documents::DocumentStore& store, const std::string& uid, bool operator_account);
bool valid_base_number(const std::string& number);

struct Trip {
  std::string reservation_id;
  Json readable_id;  // number or null
  Json row;          // the 26 members
  std::vector<std::string> errors;
};

// The range's non-cancelled reservations dispatched under `base`, by pickup day then id.
std::vector<Trip> file_trips(documents::DocumentStore& store, const std::string& uid, const std::string& base,
                             int64_t from, int64_t to);
// {readableId, reservationId, errors} of the trips a file cannot carry.
Json invalid_trips(const std::vector<Trip>& trips);

// Header of the 26 labels and one record per trip; RFC 4180 quoting, CRLF, UTF-8 without BOM.
std::string trip_record_csv(const std::vector<Trip>& trips);
// "{base}_{yyyymmdd}-{yyyymmdd}.csv", the dates in the company zone.
std::string file_name(const std::string& base, int64_t from, int64_t to, const std::string& zone);
// attachment; filename="..."; filename*=UTF-8''...
std::string content_disposition(const std::string& name);

// --- submissions (users/{uid} only; newest first) ------------------------------------------------

struct Actor {
  std::string uid, email;
};

struct PrepareRequest {
  int64_t from = 0, to = 0;
  std::string base_licence;   // as typed; trimmed and upper-cased here
  std::string affirmation;    // trip_records | no_vehicles_dispatched
  bool no_vehicles_confirmed = false;
};

// The failure bodies the console reads: {error, message, invalidTrips | missing} with their status.
struct Refusal {
  int status;
  Json body;
};

// Prepares and stores a submission; answers it, or the refusal.
std::variant<Json, Refusal> prepare(documents::DocumentStore& store, db::Database& db, const Actor& actor,
                                    bool operator_account, const PrepareRequest& request, int64_t now_ms);
Json list_submissions(db::Database& db, const std::string& uid, int limit);
// The stored record and bytes of one submission.
struct StoredSubmission {
  Json record;
  std::optional<std::string> csv;
};
std::optional<StoredSubmission> find_submission(db::Database& db, const std::string& uid, const std::string& id);

struct Handoff {
  std::string method, submitter, reference;
  bool uploaded = false, affirmed = false;
};
std::variant<Json, Refusal> record_handoff(db::Database& db, const Actor& actor, const std::string& id,
                                           const Handoff& handoff, int64_t now_ms);

}  // namespace tessaro::reports
