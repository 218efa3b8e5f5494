/*
 * Reads, filters, creates, changes and deletes reservation documents under
 * users/{uid}/reservations, and keeps a per-company counter of reservation numbers in a database
 * table beside the document store. Each changing operation takes the store's mutex, loads the
 * reservation to confirm it exists, builds a list of writes and commits them together. Most of
 * those lists also carry one live-api-changes feed document from append_change, which prunes the
 * oldest feed entries in the same commit; change_fields writes none. A create reads the next
 * number before committing, and claim_number moves the counter inside the commit's transaction so
 * two creates can't both keep the same number. The filter works on precomputed rows from
 * current_filter_rows and reads full documents only for the page it returns.
 */
#include "reservations/service.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "common/text.h"
#include "documents/value.h"
#include "platform/crypto.h"
#include "reservations/filter_rows.h"
#include "reservations/record.h"

namespace tessaro::reservations {

namespace {

using documents::Write;

// Fields the server owns: the body of an update never changes them, a create never takes them.
const char* const kServerOwned[] = {
    "id", "readableId", "user", "creator", "createdAt", "creationDate", "updatedAt", "lastUpdate", "transactions",
    "acceptedOffers", "offerAssigned", "directAssignmentPreviousState", "flashAssignment",
    "dispatchingBaseSnapshot", "tlcAssignmentSnapshot"};

// A linear scan of the fixed list; a key matches only on exact, case-sensitive equality.
bool server_owned(const std::string& key) {
  for (const char* k : kServerOwned)
    if (key == k) return true;
  return false;
}

documents::Path path_of(std::initializer_list<std::string> segments) { return documents::Path{segments}; }

documents::Path reservations_of(const std::string& uid) { return path_of({"users", uid, "reservations"}); }

Json server_time() { return Json{{"$serverTimestamp", true}}; }

Json plain_with_id(const Json& data, const std::string& id) {
  Json plain = documents::plain_value(data);
  plain["id"] = id;  // the document id wins over a stored `id`
  return plain;
}

Write set_write(documents::Path path, Json data) {
  Write w;
  w.kind = Write::Kind::Set;
  w.path = std::move(path);
  w.data = std::move(data);
  return w;
}

Write delete_write(documents::Path path) {
  Write w;
  w.kind = Write::Kind::Delete;
  w.path = std::move(path);
  return w;
}


// A null readable id stays null in the feed entry; any other value is copied as given.
Json change_of(const std::string& action, const std::string& id, const Json& readable_id) {
  return Json{{"scope", "reservations"}, {"action", action}, {"reservationId", id},
              {"readableId", readable_id.is_null() ? Json(nullptr) : readable_id}};
}

// Maps status document ids to names; a failed query gives an empty map, so callers fall back to
// the raw ids.
std::map<std::string, std::string> status_names(documents::DocumentStore& store) {
  documents::Query q;
  q.collection = path_of({"statuses"});
  std::map<std::string, std::string> names;
  auto docs = store.query(q);
  if (!docs.ok()) return names;
  for (const auto& d : *docs)
    if (const Json* name = documents::get_field(d.data, "name"); name && name->is_string())
      names[d.id] = name->get<std::string>();
  return names;
}

// --- the counter of reservation numbers ---

void ensure_counter_table(db::Database& db) {
  // One row per company; `next` is the number the next create will use.
  db.exec("CREATE TABLE IF NOT EXISTS reservation_numbers(company TEXT PRIMARY KEY, next INTEGER NOT NULL)"
          " WITHOUT ROWID");
}

// The next number: the stored counter, or for a company without one the first number above every
// numeric `readableId` it already has.
int64_t next_number(documents::DocumentStore& store, db::Database& db, const std::string& uid) {
  // The stored counter, when present, is returned as is; the scan of existing reservations runs
  // only for a company without a row.
  ensure_counter_table(db);
  {
    auto st = db.prepare("SELECT next FROM reservation_numbers WHERE company=?1");
    st.bind(1, uid);
    if (st.step()) return st.int64(0);
  }
  documents::Query q;
  q.collection = reservations_of(uid);
  q.where.push_back({"readableId", documents::Op::GreaterEqual, Json(0)});
  q.order_field = "readableId";
  q.descending = true;
  q.limit = 1;
  // The result is never below kFirstReadableId: when the highest numeric readableId is 1041.7 and
  // that floor is smaller, the next is floor(1041.7) + 1 = 1042.
  int64_t next = kFirstReadableId;
  if (auto top = store.query(q); top.ok() && !top->empty())
    if (auto n = number_of(*documents::get_field(top->front().data, "readableId")))
      next = std::max(next, static_cast<int64_t>(std::floor(*n)) + 1);
  return next;
}

// Inside the commit's transaction: moves the counter past `used`, refusing when another writer
// moved it since it was read.
Status claim_number(db::Database& db, const std::string& uid, int64_t used) {
  // Writes used + 1. A new company row is inserted; an existing row is updated only when it still
  // holds `used`, so when another writer already moved it from 1042 to 1043, a claim of 1042
  // changes no row and is refused.
  auto st = db.prepare(
      "INSERT INTO reservation_numbers(company, next) VALUES(?1, ?2)"
      " ON CONFLICT(company) DO UPDATE SET next=excluded.next WHERE next=?3");
  st.bind(1, uid).bind(2, used + 1).bind(3, used);
  st.run();
  // A change count other than one means the conditional update was skipped; the error aborts the
  // whole commit, including the reservation write.
  if (db.changes() != 1) return Error{"aborted", "Another reservation took this number; try again."};
  return Ok{};
}

// --- the filter ---

Result<int64_t> parse_integer(const std::string& name, const std::string& value, int64_t low, int64_t high) {
  std::string t = text::trim(value);
  size_t used = 0;
  int64_t n = 0;
  try {
    // stoll throws on text with no number and on values beyond int64; both fall through to the
    // range error below.
    n = std::stoll(t, &used);
  } catch (...) {
    used = 0;
  }
  // Requiring all of the text to be consumed refuses trailing text such as "12abc", which stoll
  // alone would read as 12.
  if (t.empty() || used != t.size() || n < low || n > high)
    return invalid_argument("\"" + name + "\" must be a whole number from " + std::to_string(low) + " to " +
                            std::to_string(high) + ".");
  return n;
}

Result<double> parse_seconds(const std::string& name, const std::string& value) {
  // Any finite number written as text is accepted, fractions and exponents included, e.g. "1.7e9".
  auto n = number_of(Json(value));
  if (!n) return invalid_argument("\"" + name + "\" must be Unix seconds.");
  return *n;
}

using Entry = std::map<std::string, FilterRow>::value_type;  // (document id, row)

// Returns a reference into the row itself, so the row must outlive the comparison; Day also covers
// any unlisted sort value.
const std::optional<double>& sort_key(const FilterRow& row, SortField sort) {
  switch (sort) {
    case SortField::ReadableId: return row.number;
    case SortField::CreatedAt: return row.created;
    case SortField::GeneratedPrice: return row.price;
    case SortField::Day: break;
  }
  return row.day;
}

// Missing values last in both directions; ties by reservation number (missing last), then by id,
// in the sort's direction.
bool row_before(const Entry& a_entry, const Entry& b_entry, SortField sort, bool descending) {
  const FilterRow& a = a_entry.second;
  const FilterRow& b = b_entry.second;
  // The flip by `descending` reverses only present values: ascending 5 before 7 gives -1,
  // descending gives 1; a present value before a missing one gives -1 either way.
  auto compare = [&](const std::optional<double>& x, const std::optional<double>& y) -> int {
    if (x && y) {
      if (*x == *y) return 0;
      return (*x < *y) != descending ? -1 : 1;
    }
    if (x) return -1;
    if (y) return 1;
    return 0;
  };
  if (int c = compare(sort_key(a, sort), sort_key(b, sort))) return c < 0;
  if (int c = compare(a.number, b.number)) return c < 0;
  // The document id is the final tie-break, so the order is total and a page never depends on
  // where rows happened to sit.
  return descending ? b_entry.first < a_entry.first : a_entry.first < b_entry.first;
}

bool matches_one(const std::vector<std::string>& candidates, const std::string& wanted) {
  return std::find(candidates.begin(), candidates.end(), wanted) != candidates.end();
}

}  // namespace

void append_change(documents::DocumentStore& store, const std::string& uid, Json change, std::vector<Write>& writes) {
  // The new feed document and the deletes of old ones go into the caller's writes, so they commit,
  // or fail, with the caller's change.
  documents::Path feed = path_of({"users", uid, "live-api-changes"});
  change["createdAt"] = server_time();
  documents::Path doc = feed;
  doc.segments.push_back(crypto::random_id(20));
  writes.push_back(set_write(std::move(doc), std::move(change)));

  documents::Query q;
  q.collection = feed;
  q.order_field = "createdAt";
  q.descending = true;
  // Newest first; only the first kChangeFeedKeep + 100 entries are read, so one call deletes at
  // most 101 old ones.
  q.limit = static_cast<int64_t>(kChangeFeedKeep + 100);
  auto existing = store.query(q);
  if (!existing.ok()) return;
  // Starting at kChangeFeedKeep - 1 leaves that many older entries which, with the one being
  // added, make kChangeFeedKeep; a failed query skips pruning and still keeps the new entry.
  for (size_t i = kChangeFeedKeep - 1; i < existing->size(); ++i) {
    documents::Path old = feed;
    old.segments.push_back((*existing)[i].id);
    writes.push_back(delete_write(std::move(old)));
  }
}

Result<FilterQuery> parse_filter(const std::map<std::string, std::string>& params) {
  FilterQuery q;
  // Missing and blank parameters both come back empty and leave the query's defaults unchanged.
  auto get = [&](const std::string& name) {
    auto it = params.find(name);
    return it == params.end() ? std::string() : text::trim(it->second);
  };
  if (auto v = get("page"); !v.empty()) {
    auto n = parse_integer("page", v, 1, 1000000000);
    if (!n.ok()) return n.error();
    q.page = static_cast<int>(*n);
  }
  if (auto v = get("pageSize"); !v.empty()) {
    auto n = parse_integer("pageSize", v, 1, kMaxPageSize);
    if (!n.ok()) return n.error();
    q.page_size = static_cast<int>(*n);
  }
  if (auto v = get("sort"); !v.empty()) {
    if (v == "day") q.sort = SortField::Day;
    else if (v == "readableId") q.sort = SortField::ReadableId;
    else if (v == "createdAt") q.sort = SortField::CreatedAt;
    else if (v == "generatedPrice") q.sort = SortField::GeneratedPrice;
    else return invalid_argument("\"sort\" must be day, readableId, createdAt or generatedPrice.");
  }
  if (auto v = get("sortOrder"); !v.empty()) {
    if (v != "asc" && v != "desc") return invalid_argument("\"sortOrder\" must be asc or desc.");
    q.descending = v == "desc";
  }
  q.search = text::lower(get("search"));
  // A leading '#' is dropped, so "#1042" searches for "1042" like the plain number.
  if (!q.search.empty() && q.search[0] == '#') q.search = text::trim(q.search.substr(1));
  q.company_profile_id = get("companyProfileId");
  q.reservation_status = get("reservationStatus");
  q.payment_status = get("paymentStatus");
  // The parameter is also read under the name with a leading dot when the plain name is missing or
  // blank.
  if (q.payment_status.empty()) q.payment_status = get(".paymentStatus");
  for (const char* name : {"fromDate", "toDate"}) {
    auto v = get(name);
    if (v.empty()) continue;
    auto n = parse_seconds(name, v);
    if (!n.ok()) return n.error();
    (std::string(name) == "fromDate" ? q.from : q.to) = *n;
  }
  return q;
}

// Every filter test runs on the cached rows; only the documents of the returned page are read from
// the store, all under one lock.
FilterPage filter(documents::DocumentStore& store, db::Database& db, const std::string& uid,
                  const FilterQuery& query) {
  std::lock_guard lock(store.mutex());
  const auto& rows = current_filter_rows(store, db, uid);
  std::map<std::string, std::string> statuses;
  std::string wanted_payment;
  // The wanted payment status may be a status id or a name; an id is turned into its lower-cased
  // name, and other text is lower-cased as given.
  if (!query.payment_status.empty()) {
    statuses = status_names(store);
    auto it = statuses.find(query.payment_status);
    wanted_payment = text::lower(it == statuses.end() ? query.payment_status : it->second);
  }
  auto label = [&](const FilterRow& row) {
    auto it = statuses.find(row.payment_derived);
    return text::lower(it == statuses.end() ? row.payment_derived : it->second);
  };
  std::vector<const Entry*> matches;
  for (const Entry& entry : rows) {
    const FilterRow& row = entry.second;
    // Once any date bound is given, rows without a pickup day are left out; both bounds are
    // inclusive.
    if ((query.from || query.to) &&
        (!row.day || (query.from && *row.day < *query.from) || (query.to && *row.day > *query.to)))
      continue;
    if (!query.company_profile_id.empty() && !matches_one(row.profiles, query.company_profile_id)) continue;
    if (!query.reservation_status.empty() && row.reservation_status != query.reservation_status) continue;
    // A row passes when its stored payment status equals the parameter exactly, or when its
    // derived label, with a status id turned into its name, equals the wanted name in lower case.
    if (!query.payment_status.empty() && row.payment_status != query.payment_status && label(row) != wanted_payment)
      continue;
    if (!query.search.empty() && row.search.find(query.search) == std::string::npos) continue;
    matches.push_back(&entry);
  }
  FilterPage page;
  page.total = static_cast<int64_t>(matches.size());
  // Page 3 of 20 gives first = 40 and last = min(matches, 60); a page starting past the end
  // returns no results but still reports the total.
  size_t first = static_cast<size_t>(query.page - 1) * static_cast<size_t>(query.page_size);
  if (first >= matches.size()) return page;
  size_t last = std::min(matches.size(), first + static_cast<size_t>(query.page_size));
  auto before = [&](const Entry* a, const Entry* b) { return row_before(*a, *b, query.sort, query.descending); };
  // Only the first `last` entries are put in order, which is all the page needs; entries past it
  // stay unordered.
  std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(last), matches.end(), before);
  documents::Path collection = reservations_of(uid);
  for (size_t i = first; i < last; ++i) {
    documents::Path path = collection;
    path.segments.push_back(matches[i]->first);
    // A row whose document is gone by now is skipped, so a page can hold fewer results than its
    // size while the total still counts it.
    if (auto data = store.get(path)) page.results.push_back(plain_with_id(*data, matches[i]->first));
  }
  return page;
}

Result<Json> load(documents::DocumentStore& store, const std::string& uid, const std::string& id) {
  documents::Path path = path_of({"users", uid, "reservations", id});
  // Empty, "." and ".." ids and any id with a slash are refused, so the id stays one path segment
  // under this company's reservations.
  if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos) return not_found(kNotFoundMessage);
  auto data = store.get(path);
  if (!data) return not_found(kNotFoundMessage);
  return plain_with_id(*data, id);
}

Result<Json> create(documents::DocumentStore& store, db::Database& db, const Actor& actor, const Json& record,
                    std::vector<Write> extra) {
  if (!record.is_object()) return invalid_argument("The body needs a \"reservation\" record.");
  if (auto err = documents::validate_document_data(record, documents::Sentinels::None))
    return invalid_argument("The reservation record is not valid: " + *err + ".");
  Json data = Json::object();
  // Only top-level keys are filtered: server-owned ones are dropped, and the owner, creator,
  // transactions and timestamps below are set by the server.
  for (auto it = record.begin(); it != record.end(); ++it)
    if (!server_owned(it.key())) data[it.key()] = it.value();
  data["user"] = actor.uid;
  data["creator"] = Json{{"email", actor.email}, {"role", actor.role}, {"displayName", actor.display_name}};
  data["transactions"] = Json::array();
  data["createdAt"] = server_time();
  data["updatedAt"] = server_time();

  std::lock_guard lock(store.mutex());
  // Read under the store's lock; claim_number still checks the counter inside the commit.
  int64_t number = next_number(store, db, actor.uid);
  data["readableId"] = number;
  std::string id = crypto::random_id(20);
  documents::Path path = path_of({"users", actor.uid, "reservations", id});
  std::vector<Write> writes = std::move(extra);
  writes.push_back(set_write(path, std::move(data)));
  append_change(store, actor.uid, change_of("create", id, Json(number)), writes);
  auto done = store.commit(writes, [&](db::Database& tx_db) { return claim_number(tx_db, actor.uid, number); });
  if (!done.ok()) return done.error();
  // Read back after the commit so the reply carries the stored document with its id, not the data
  // as it was written.
  auto stored = load(store, actor.uid, id);
  if (!stored.ok()) return stored.error();
  return Json{{"id", id}, {"readableId", number}, {"reservation", std::move(stored.value())}};
}

Result<Json> update(documents::DocumentStore& store, const std::string& uid, const std::string& id,
                    const Json& record, std::vector<Write> extra) {
  if (!record.is_object()) return invalid_argument("The body needs a \"reservation\" record.");
  if (auto err = documents::validate_document_data(record, documents::Sentinels::None))
    return invalid_argument("The reservation record is not valid: " + *err + ".");
  std::lock_guard lock(store.mutex());
  auto existing = load(store, uid, id);
  if (!existing.ok()) return existing.error();
  documents::Path path = path_of({"users", uid, "reservations", id});
  // The raw stored document, not the plain copy, is merged, so stored value types are kept for
  // fields the body doesn't name.
  Json data = *store.get(path);
  Json* fields = documents::map_fields(data);
  // A top-level key in the body replaces the stored field whole; nested maps are not merged.
  for (auto it = record.begin(); it != record.end(); ++it)
    if (!server_owned(it.key())) (*fields)[it.key()] = it.value();
  (*fields)["updatedAt"] = server_time();
  data = documents::canonical_map(std::move(*fields));
  Json readable = existing->value("readableId", Json());
  std::vector<Write> writes = std::move(extra);
  writes.push_back(set_write(path, std::move(data)));
  append_change(store, uid, change_of("update", id, readable), writes);
  auto done = store.commit(writes);
  if (!done.ok()) return done.error();
  return load(store, uid, id);
}

Result<std::string> cancel(documents::DocumentStore& store, const std::string& uid, const CancelAddress& address) {
  std::lock_guard lock(store.mutex());
  // An address for another company gets the same not-found reply as a missing reservation.
  if (address.owner_uid != uid) return not_found(kNotFoundMessage);
  auto existing = load(store, uid, address.reservation_id);
  if (!existing.ok()) return existing.error();
  auto owners = owner_ids(*existing);
  // The owner check applies only when the record names owners; the profile and client ids must
  // always match.
  if ((!owners.empty() && !matches_one(owners, address.owner_uid)) ||
      !matches_one(profile_ids(*existing), address.company_profile_id) ||
      !matches_one(client_ids(*existing), address.client_id))
    return not_found(kNotFoundMessage);

  // The status named Cancelled (or Canceled); a name that merely contains the word comes second.
  std::string cancelled, loose;
  documents::Query q;
  q.collection = path_of({"statuses"});
  q.where.push_back({"type", documents::Op::Equal, Json("reservation")});
  if (auto docs = store.query(q); docs.ok()) {
    for (const auto& d : *docs) {
      const Json* name = documents::get_field(d.data, "name");
      if (!name || !name->is_string()) continue;
      std::string n = text::lower(text::trim(name->get<std::string>()));
      // An exact name wins wherever it appears in the list; otherwise the first name containing
      // either spelling, e.g. "Cancelled by client", is used.
      if (cancelled.empty() && (n == "cancelled" || n == "canceled")) cancelled = d.id;
      if (loose.empty() && (n.find("cancelled") != std::string::npos || n.find("canceled") != std::string::npos))
        loose = d.id;
    }
  }
  if (cancelled.empty()) cancelled = loose;
  if (cancelled.empty()) return Error{"failed-precondition", "There is no Cancelled reservation status."};

  Write w;
  w.kind = Write::Kind::Update;
  w.path = path_of({"users", uid, "reservations", address.reservation_id});
  w.fields = Json{{"reservationStatus", cancelled}, {"updatedAt", server_time()}};
  std::vector<Write> writes{std::move(w)};
  append_change(store, uid, change_of("cancel", address.reservation_id, existing->value("readableId", Json())),
                writes);
  auto done = store.commit(writes);
  if (!done.ok()) return done.error();
  return cancelled;
}

Status remove(documents::DocumentStore& store, const std::string& uid, const std::string& id) {
  std::lock_guard lock(store.mutex());
  auto existing = load(store, uid, id);
  if (!existing.ok()) return existing.error();
  // A reservation that counts as paid is never deleted, and nothing below is written for it.
  if (counts_as_paid(payment_label(*existing, status_names(store))))
    return Error{"failed-precondition", kPaidMessage};

  std::vector<Write> children;
  for (const char* sub : {"offers", "job-logs", "mails"}) {
    documents::Query q;
    q.collection = path_of({"users", uid, "reservations", id, sub});
    auto docs = store.query(q);
    if (!docs.ok()) return docs.error();
    for (const auto& d : *docs) children.push_back(delete_write(path_of({"users", uid, "reservations", id, sub, d.id})));
  }
  std::vector<Write> writes;
  // Very large subcollections go first in batches; the reservation and its feed document go last, together.
  size_t room = documents::kMaxWritesPerCommit - 110;  // the reservation, its feed document and pruning
  while (children.size() > room) {
    // Batches are taken from the end of the list and committed on their own, so a failure part way
    // leaves the reservation and the rest of its children in place.
    std::vector<Write> batch(children.end() - static_cast<std::ptrdiff_t>(room), children.end());
    children.resize(children.size() - room);
    auto done = store.commit(batch);
    if (!done.ok()) return done.error();
  }
  writes = std::move(children);
  writes.push_back(delete_write(path_of({"users", uid, "reservations", id})));
  append_change(store, uid, change_of("delete", id, existing->value("readableId", Json())), writes);
  auto done = store.commit(writes);
  if (!done.ok()) return done.error();
  return Ok{};
}

Result<Json> write_fields(documents::DocumentStore& store, const std::string& uid, const std::string& id,
                          Json fields, const std::string& action) {
  std::lock_guard lock(store.mutex());
  auto existing = load(store, uid, id);
  if (!existing.ok()) return existing.error();
  // The caller's fields are written as one update with a fresh updatedAt and a feed entry naming
  // `action`.
  fields["updatedAt"] = server_time();
  Write w;
  w.kind = Write::Kind::Update;
  w.path = path_of({"users", uid, "reservations", id});
  w.fields = std::move(fields);
  std::vector<Write> writes{std::move(w)};
  append_change(store, uid, change_of(action, id, existing->value("readableId", Json())), writes);
  auto done = store.commit(writes);
  if (!done.ok()) return done.error();
  return load(store, uid, id);
}

Status add_change(documents::DocumentStore& store, const std::string& uid, const Json& change) {
  if (!change.is_object()) return invalid_argument("The body must be a change record.");
  Json data = Json::object();
  // Only these five keys are copied, each as null, text or a number; anything else in the body is
  // ignored.
  for (const char* key : {"scope", "reservationId", "id", "readableId", "action"}) {
    auto it = change.find(key);
    if (it == change.end()) continue;
    if (!it->is_null() && !it->is_string() && !it->is_number())
      return invalid_argument(std::string("\"") + key + "\" must be text or a number.");
    data[key] = *it;
  }
  std::lock_guard lock(store.mutex());
  std::vector<Write> writes;
  append_change(store, uid, std::move(data), writes);
  auto done = store.commit(writes);
  if (!done.ok()) return done.error();
  return Ok{};
}

Result<Json> change_fields(documents::DocumentStore& store, const std::string& uid, const std::string& id,
                           const Json& fields) {
  if (!fields.is_object() || fields.empty()) return invalid_argument("\"fields\" must be a map of field paths.");
  Write w;
  w.kind = Write::Kind::Update;
  w.fields = fields;
  // Each key is checked as a field path and each value may hold server-timestamp and delete
  // markers; all checks run before the lock.
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (auto err = documents::validate_field_path(it.key())) return invalid_argument(*err);
    if (auto err = documents::validate_value(it.value(), documents::Sentinels::ServerTimestampAndDelete))
      return invalid_argument(*err);
  }
  std::lock_guard lock(store.mutex());
  auto existing = load(store, uid, id);
  if (!existing.ok()) return existing.error();
  w.path = path_of({"users", uid, "reservations", id});
  // This commit writes no updatedAt and no feed entry, only the given fields.
  auto done = store.commit({w});
  if (!done.ok()) return done.error();
  return load(store, uid, id);
}

int64_t next_readable_id(documents::DocumentStore& store, db::Database& db, const std::string& uid) {
  // Taken because next_number reads reservation documents as well as the counter table.
  std::lock_guard lock(store.mutex());
  return next_number(store, db, uid);
}

void reserve_numbers_through(db::Database& db, const std::string& uid, int64_t last) {
  std::lock_guard lock(db.mutex());
  ensure_counter_table(db);
  // max() never moves the counter back: reserving through 1500 with 1200 stored gives 1501, while
  // 2000 stored stays 2000.
  auto st = db.prepare(
      "INSERT INTO reservation_numbers(company, next) VALUES(?1, ?2)"
      " ON CONFLICT(company) DO UPDATE SET next=max(next, excluded.next)");
  st.bind(1, uid).bind(2, last + 1);
  st.run();
}

}  // namespace tessaro::reservations
