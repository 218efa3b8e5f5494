#include "reservations/filter_rows.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

#include "reservations/record.h"

namespace tessaro::reservations {

namespace {

// Bump whenever make_filter_row (or a reader it uses) changes what a row holds: stored rows of
// another format are thrown away and made again.
constexpr int64_t kRowFormat = 1;

// Every top-level field make_filter_row reads (through record.h's readers); the text form parses
// only these. Keys starting with "$" are kept too: a wrapped map ({"$map": ...}) is read whole.
constexpr std::string_view kRowFields[] = {
    "day", "pickupDate", "date", "readableId", "createdAt", "creationDate", "generatedPrice", "client",
    "passenger", "passengers", "pu", "pickup", "locations", "pickupLocation", "do", "dropoff",
    "dropoffLocation", "waypoints", "stops", "companyProfile", "companyProfileId", "reservationStatus",
    "paymentStatus", "transactions", "autoRate", "manualRatesPack", "rateData", "ratesPack", "price"};

bool row_field(std::string_view key) {
  if (!key.empty() && key[0] == '$') return true;
  return std::find(std::begin(kRowFields), std::end(kRowFields), key) != std::end(kRowFields);
}

// --- reading only the row's fields from a document's stored text ---

bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

size_t skip_blanks(std::string_view t, size_t i) {
  while (i < t.size() && blank(t[i])) ++i;
  return i;
}

// Past the closing quote of the text starting at t[i] == '"'; npos when it does not end.
size_t text_end(std::string_view t, size_t i) {
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\') ++i;
    else if (t[i] == '"') return i + 1;
  }
  return std::string_view::npos;
}

// Past the value starting at t[i] (a text, an object or array with everything inside, or a literal).
size_t value_end(std::string_view t, size_t i) {
  if (t[i] == '"') return text_end(t, i);
  if (t[i] != '{' && t[i] != '[') {
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !blank(t[i])) ++i;
    return i;
  }
  int depth = 0;
  while (i < t.size()) {
    char c = t[i];
    if (c == '"') {
      i = text_end(t, i);
      if (i == std::string_view::npos) return i;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    ++i;
  }
  return std::string_view::npos;
}

// The document's top-level fields that the row reads, each parsed on its own; the rest is only
// stepped over. Nothing when the text is not a plain object with unescaped keys (or a value does not
// parse alone): the caller parses it whole then.
std::optional<Json> row_fields(std::string_view t) {
  Json out = Json::object();
  size_t i = skip_blanks(t, 0);
  if (i >= t.size() || t[i] != '{') return std::nullopt;
  i = skip_blanks(t, i + 1);
  if (i < t.size() && t[i] == '}') return out;
  while (i < t.size() && t[i] == '"') {
    size_t key_end = text_end(t, i);
    if (key_end == std::string_view::npos) return std::nullopt;
    std::string_view key = t.substr(i + 1, key_end - i - 2);
    if (key.find('\\') != std::string_view::npos) return std::nullopt;
    i = skip_blanks(t, key_end);
    if (i >= t.size() || t[i] != ':') return std::nullopt;
    i = skip_blanks(t, i + 1);
    if (i >= t.size()) return std::nullopt;
    size_t end = value_end(t, i);
    if (end == std::string_view::npos || end == i) return std::nullopt;
    if (row_field(key)) out[std::string(key)] = Json::parse(t.substr(i, end - i));
    i = skip_blanks(t, end);
    if (i < t.size() && t[i] == '}') return out;
    if (i >= t.size() || t[i] != ',') return std::nullopt;
    i = skip_blanks(t, i + 1);
  }
  return std::nullopt;
}

std::optional<Json> row_fields_of(std::string_view text) {
  try {
    return row_fields(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

documents::Path reservations_of(const std::string& uid) { return documents::Path{{"users", uid, "reservations"}}; }

// Profiles as one text: each id as "{byte length}:{id}".
std::string join_profiles(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += std::to_string(id.size()) + ":" + id;
  return out;
}

std::optional<std::vector<std::string>> split_profiles(std::string_view text) {
  std::vector<std::string> ids;
  while (!text.empty()) {
    size_t colon = text.find(':');
    size_t n = 0;
    if (colon == std::string_view::npos) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + colon, n);
    if (ec != std::errc() || end != text.data() + colon || n > text.size() - colon - 1) return std::nullopt;
    ids.emplace_back(text.substr(colon + 1, n));
    text.remove_prefix(colon + 1 + n);
  }
  return ids;
}

// --- the table of rows ---

constexpr const char* kSelectRows =
    "SELECT id, version, day, number, created, price, search, profiles, reservation_status, payment_status,"
    " payment_derived FROM reservation_filter_rows WHERE company=?1 ORDER BY id";

// Creates the table, or empties it when its rows were made by another format. Inside a transaction.
void prepare_table(db::Database& db) {
  db.exec(
      "CREATE TABLE IF NOT EXISTS reservation_filter_rows("
      " company TEXT NOT NULL, id TEXT NOT NULL, version INTEGER NOT NULL,"
      " day REAL, number REAL, created REAL, price REAL, search TEXT NOT NULL, profiles TEXT NOT NULL,"
      " reservation_status TEXT NOT NULL, payment_status TEXT NOT NULL, payment_derived TEXT NOT NULL,"
      " PRIMARY KEY(company, id)) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS reservation_filter_format(format INTEGER NOT NULL);");
  auto st = db.prepare("SELECT format FROM reservation_filter_format");
  bool current = st.step() && st.int64(0) == kRowFormat;
  st.run();
  if (current) return;
  db.exec("DELETE FROM reservation_filter_rows; DELETE FROM reservation_filter_format;");
  db.prepare("INSERT INTO reservation_filter_format(format) VALUES(?1)").bind(1, kRowFormat).run();
}

std::optional<double> real_or_null(const db::Statement& st, int column) {
  if (st.is_null(column)) return std::nullopt;
  return st.real(column);
}

void bind_real(db::Statement& st, int index, const std::optional<double>& v) {
  if (v) st.bind(index, *v);
  else st.bind_null(index);
}

bool table_current(db::Database& db) {
  {
    auto st = db.prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name='reservation_filter_format'");
    if (!st.step()) return false;
  }
  auto st = db.prepare("SELECT format FROM reservation_filter_format");
  return st.step() && st.int64(0) == kRowFormat;
}

// Reads the company's stored rows into `rows` (empty before); a row that does not decode is left out
// and so made again.
void load_rows(db::Database& db, const std::string& uid, std::map<std::string, FilterRow>& rows) {
  if (!table_current(db)) return;
  auto st = db.prepare(kSelectRows);
  st.bind(1, uid);
  while (st.step()) {
    auto profiles = split_profiles(st.text_view(7));
    if (!profiles) continue;
    FilterRow row;
    row.version = st.int64(1);
    row.day = real_or_null(st, 2);
    row.number = real_or_null(st, 3);
    row.created = real_or_null(st, 4);
    row.price = real_or_null(st, 5);
    row.search = st.text(6);
    row.profiles = std::move(*profiles);
    row.reservation_status = st.text(8);
    row.payment_status = st.text(9);
    row.payment_derived = st.text(10);
    rows.emplace_hint(rows.end(), st.text(0), std::move(row));
  }
}

void store_rows(db::Database& db, const std::string& uid, const std::map<std::string, FilterRow>& rows,
                const std::vector<std::string>& changed, const std::vector<std::string>& gone) {
  db::Transaction tx(db);
  prepare_table(db);
  for (const auto& id : changed) {
    const FilterRow& row = rows.at(id);
    auto st = db.prepare(
        "INSERT OR REPLACE INTO reservation_filter_rows(company, id, version, day, number, created, price, search,"
        " profiles, reservation_status, payment_status, payment_derived) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)");
    st.bind_ref(1, uid).bind_ref(2, id).bind(3, row.version);
    bind_real(st, 4, row.day);
    bind_real(st, 5, row.number);
    bind_real(st, 6, row.created);
    bind_real(st, 7, row.price);
    std::string profiles = join_profiles(row.profiles);
    st.bind_ref(8, row.search).bind_ref(9, profiles).bind_ref(10, row.reservation_status);
    st.bind_ref(11, row.payment_status).bind_ref(12, row.payment_derived).run();
  }
  for (const auto& id : gone)
    db.prepare("DELETE FROM reservation_filter_rows WHERE company=?1 AND id=?2").bind_ref(1, uid).bind_ref(2, id).run();
  tx.commit();
}

// --- rows per company, in memory ---

struct CompanyRows {
  bool loaded = false;       // the stored rows were read (once per process)
  int64_t seen_commit = -1;  // the store's last commit when the rows were last brought up to date
  std::map<std::string, FilterRow> rows;
};

// Rows per (store, company). Guarded by the store's lock, which every caller holds.
using RowCache = std::map<std::pair<const void*, std::string>, CompanyRows>;
RowCache& row_cache() {
  static RowCache cache;
  return cache;
}

// True on the first call for a database connection, which it marks with a temporary table (it lives
// as long as the connection): rows remembered for an earlier store at the same address are then
// forgotten.
bool first_use_of_connection(db::Database& db) {
  try {
    {
      auto st = db.prepare("SELECT 1 FROM temp.sqlite_master WHERE name='reservation_filter_session'");
      if (st.step()) return false;
    }
    db.exec("CREATE TEMP TABLE IF NOT EXISTS reservation_filter_session(unused INTEGER)");
  } catch (const std::exception&) {  // unmarked: forget every time, which costs time, never correctness
  }
  return true;
}

// Reading one document costs about ten times its share of a pass over the whole collection's texts
// (measured with 4 KiB reservations): the pass wins once a tenth of them are to be read again.
bool scan_beats_lookups(size_t to_read, size_t documents) { return to_read > 100 && to_read * 10 > documents; }

}  // namespace

bool operator==(const FilterRow& a, const FilterRow& b) {
  return a.version == b.version && a.day == b.day && a.number == b.number && a.created == b.created &&
         a.price == b.price && a.search == b.search && a.profiles == b.profiles &&
         a.reservation_status == b.reservation_status && a.payment_status == b.payment_status &&
         a.payment_derived == b.payment_derived;
}

FilterRow make_filter_row(int64_t version, const Json& data) {
  FilterRow row;
  row.version = version;
  row.day = pickup_seconds(data);
  if (const Json* v = find_path(data, "readableId")) row.number = number_of(*v);
  for (const char* key : {"createdAt", "creationDate"})
    if (const Json* v = find_path(data, key); v && !v->is_null()) {
      row.created = instant_of(*v);
      break;
    }
  if (const Json* v = find_path(data, "generatedPrice")) row.price = number_of(*v);
  row.search = search_text(data);
  row.profiles = profile_ids(data);
  if (const Json* v = find_path(data, "reservationStatus")) row.reservation_status = status_id(*v);
  if (const Json* v = find_path(data, "paymentStatus")) row.payment_status = status_id(*v);
  row.payment_derived = derive_payment_status(data);
  return row;
}

FilterRow filter_row_from_text(int64_t version, std::string_view text) {
  if (auto fields = row_fields_of(text)) return make_filter_row(version, *fields);
  Json::parser_callback_t keep = [](int depth, Json::parse_event_t event, Json& parsed) {
    return depth != 1 || event != Json::parse_event_t::key || row_field(parsed.get_ref<const std::string&>());
  };
  return make_filter_row(version, Json::parse(text.begin(), text.end(), keep));
}

const std::map<std::string, FilterRow>& current_filter_rows(documents::DocumentStore& store, db::Database& db,
                                                            const std::string& uid, RowSources* sources) {
  RowSources counted;
  if (first_use_of_connection(db)) {
    auto& cache = row_cache();
    for (auto it = cache.begin(); it != cache.end();) it = it->first.first == &store ? cache.erase(it) : std::next(it);
  }
  auto& company = row_cache()[{&store, uid}];
  auto& rows = company.rows;
  const int64_t last_commit = store.last_commit_micros();
  // Inside a caller's transaction (the seed) the table is left alone: what it would read or write
  // may still be rolled back.
  const bool use_table = !db.in_transaction();
  if (company.loaded && company.seen_commit == last_commit) {  // nothing written since
    counted.kept = static_cast<int64_t>(rows.size());
    if (sources) *sources = counted;
    return rows;
  }
  if (!company.loaded && use_table) {
    try {
      load_rows(db, uid, rows);
    } catch (const std::exception&) {  // unreadable: every row is made again
      rows.clear();
    }
  }
  company.loaded = true;
  company.seen_commit = last_commit;

  // Both in id order: one merge pass finds the rows to drop and the documents to read again.
  const documents::Path collection = reservations_of(uid);
  std::vector<std::pair<std::string, int64_t>> stale;
  std::vector<std::string> gone;
  auto it = rows.begin();
  auto drop_before = [&](const std::string& id) {
    while (it != rows.end() && it->first < id) {
      gone.push_back(it->first);
      it = rows.erase(it);
    }
  };
  auto versions = store.versions(collection);
  for (auto& [id, version] : versions) {
    drop_before(id);
    if (it != rows.end() && it->first == id) {
      if (it->second.version == version) {
        ++counted.kept;
        ++it;
        continue;
      }
      it = rows.erase(it);  // never served again, even if its document cannot be read below
    }
    stale.emplace_back(std::move(id), version);
  }
  while (it != rows.end()) {
    gone.push_back(it->first);
    it = rows.erase(it);
  }

  std::vector<std::string> changed;
  auto put = [&](const std::string& id, FilterRow row) {
    rows.insert_or_assign(id, std::move(row));
    changed.push_back(id);
  };
  if (scan_beats_lookups(stale.size(), versions.size())) {
    size_t next = 0;  // stale is in id order, as the scan
    store.scan_texts(collection, [&](std::string_view id, std::string_view text, int64_t version) {
      while (next < stale.size() && stale[next].first < id) ++next;
      if (next == stale.size() || stale[next].first != id) return;
      put(stale[next].first, filter_row_from_text(version, text));
    });
  } else {
    for (const auto& [id, version] : stale) {
      documents::Path path = collection;
      path.segments.push_back(id);
      if (auto data = store.get(path)) put(id, make_filter_row(version, *data));
    }
  }
  counted.rebuilt = static_cast<int64_t>(changed.size());
  counted.dropped = static_cast<int64_t>(gone.size());
  if (use_table && (!changed.empty() || !gone.empty())) {
    try {
      store_rows(db, uid, rows, changed, gone);
    } catch (const std::exception&) {
      // The table is only a head start for the next process; the rows in memory stay right.
    }
  }
  if (sources) *sources = counted;
  return rows;
}

}  // namespace tessaro::reservations
