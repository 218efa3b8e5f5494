#include "documents/store.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "documents/value.h"
#include "platform/files.h"

namespace tessaro::documents {

namespace {

constexpr int64_t kFormat = 3;  // PRAGMA user_version of the current layout

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS collections(cid INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS fields(fid INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    // Rows of 1-5 KiB under an integer key: an index-ordered table would spill them to overflow pages
    // and join through a text key; here the key rows join by row key.
    "CREATE TABLE IF NOT EXISTS docs("
    // The write times come before the text, so reading them alone stays on the row's first page.
    " doc INTEGER PRIMARY KEY, cid INTEGER NOT NULL, id TEXT NOT NULL,"
    " create_us INTEGER NOT NULL, update_us INTEGER NOT NULL, data TEXT NOT NULL, UNIQUE(cid, id));"
    "CREATE TABLE IF NOT EXISTS field_keys("
    " cid INTEGER NOT NULL, fid INTEGER NOT NULL, k BLOB NOT NULL, id TEXT NOT NULL, doc INTEGER NOT NULL,"
    " PRIMARY KEY(cid, fid, k, id)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS complex_fields("
    " cid INTEGER NOT NULL, fid INTEGER NOT NULL, n INTEGER NOT NULL, PRIMARY KEY(cid, fid)) WITHOUT ROWID;";

// Keys of geo points, arrays and maps are their rank byte alone; every scalar key sorts below them.
constexpr const char* kFirstComplexKey = "x'06'";

bool top_level(const std::string& field) { return field.find('.') == std::string::npos; }

// The rank byte alone, and the first key past every key of that rank.
std::string rank_floor(int rank) { return std::string(1, static_cast<char>(rank)); }
std::string rank_ceiling(int rank) { return std::string(1, static_cast<char>(rank + 1)); }

// Bounds on the order field that an index scan can apply: all filters on that field with a scalar value.
struct Bounds {
  std::optional<int> rank;
  std::optional<std::string> lower, upper, equal;
  bool lower_inclusive = true, upper_inclusive = true;
  bool empty = false;  // contradictory ranks: nothing can match
};

Bounds bounds_for(const Query& q, const std::string& field) {
  Bounds b;
  for (const auto& f : q.where) {
    if (f.field != field || f.op == Op::NotEqual || f.op == Op::In || f.op == Op::ArrayContains) continue;
    std::string key = index_key(f.value);
    int rank = key_rank(key);
    if (is_complex_rank(rank)) continue;
    if (b.rank && *b.rank != rank) b.empty = true;
    b.rank = rank;
    switch (f.op) {
      case Op::Equal: b.equal = std::move(key); break;
      case Op::Greater: b.lower = std::move(key); b.lower_inclusive = false; break;
      case Op::GreaterEqual: b.lower = std::move(key); b.lower_inclusive = true; break;
      case Op::Less: b.upper = std::move(key); b.upper_inclusive = false; break;
      case Op::LessEqual: b.upper = std::move(key); b.upper_inclusive = true; break;
      default: break;
    }
  }
  return b;
}

// A top-level field whose key row goes (added false) or comes (added true) between two versions of a
// document; fields whose value is unchanged have none.
struct KeyChange {
  const std::string* field;
  std::string key;
  bool added;
};

std::vector<KeyChange> key_changes(const Json* before, const Json* after) {
  std::vector<KeyChange> out;
  const Json* old_fields = before ? map_fields(*before) : nullptr;
  const Json* new_fields = after ? map_fields(*after) : nullptr;
  auto changed = [](const Json* other, const std::string& name, const Json& value) {
    if (!other) return true;
    auto same = other->find(name);
    return same == other->end() || *same != value;
  };
  if (old_fields)
    for (auto it = old_fields->begin(); it != old_fields->end(); ++it)
      if (changed(new_fields, it.key(), it.value())) out.push_back({&it.key(), index_key(it.value()), false});
  if (new_fields)
    for (auto it = new_fields->begin(); it != new_fields->end(); ++it)
      if (changed(old_fields, it.key(), it.value())) out.push_back({&it.key(), index_key(it.value()), true});
  return out;
}

// Key rows go in by statements of a power of two rows, at most this many.
constexpr size_t kKeyRowsPerInsert = 64;

const std::string& insert_key_rows_sql(size_t rows) {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (size_t n = 1; n <= kKeyRowsPerInsert; n *= 2) {
      std::string sql = "INSERT OR REPLACE INTO field_keys(cid, fid, k, id, doc) VALUES";
      for (size_t i = 0; i < n; ++i) sql += i ? ",(?,?,?,?,?)" : "(?,?,?,?,?)";
      out.push_back(std::move(sql));
    }
    return out;
  }();
  size_t index = 0;
  while ((size_t{1} << index) < rows) ++index;
  return texts[index];
}

bool table_exists(db::Database& db, const char* name) {
  auto st = db.prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1");
  st.bind(1, name);
  return st.step();
}

}  // namespace

DocumentStore::DocumentStore(db::Database& db) : db_(db) {
  std::lock_guard lock(db_.mutex());
  db::Transaction tx(db_);
  int64_t format = 0;
  {
    auto version = db_.prepare("PRAGMA user_version");
    if (version.step()) format = version.int64(0);
  }
  if (format == 2) db_.exec("ALTER TABLE docs RENAME TO docs_v2; ALTER TABLE field_keys RENAME TO field_keys_v2;");
  db_.exec(kSchema);
  if (format == 2) migrate_from_document_keys();
  if (format < 2 && table_exists(db_, "documents")) migrate_from_text_index();
  if (format < kFormat) db_.exec(("PRAGMA user_version = " + std::to_string(kFormat)).c_str());
  tx.commit();
}

// The second layout keyed documents by (collection id, document id) in an index-ordered table and
// kept key rows for geo points, arrays and maps too. Row keys follow the old order.
void DocumentStore::migrate_from_document_keys() {
  db_.exec(
      "INSERT INTO docs(cid, id, data, create_us, update_us)"
      " SELECT cid, id, data, create_us, update_us FROM docs_v2 ORDER BY cid, id;");
  std::string keys =
      std::string("INSERT INTO field_keys(cid, fid, k, id, doc)"
                  " SELECT f.cid, f.fid, f.k, f.id, d.doc FROM field_keys_v2 f JOIN docs d ON d.cid=f.cid AND d.id=f.id"
                  " WHERE f.k < ") + kFirstComplexKey + ";" +
      "INSERT INTO complex_fields(cid, fid, n) SELECT cid, fid, count(*) FROM field_keys_v2 WHERE k >= " +
      kFirstComplexKey + " GROUP BY cid, fid;";
  db_.exec(keys.c_str());
  db_.exec("DROP TABLE field_keys_v2; DROP TABLE docs_v2;");
}

// The first layout kept the collection path and the field name in every row and SQLite values as
// keys. Documents move over with their times; their keys are made again from the data.
void DocumentStore::migrate_from_text_index() {
  ComplexCounts counts;
  {
    std::vector<KeyRow> rows;
    auto st = db_.prepare("SELECT parent, id, data, create_us, update_us FROM documents ORDER BY parent, id");
    while (st.step()) {
      int64_t cid = collection_id(st.text_view(0));
      std::string id = st.text(1);
      auto insert = db_.prepare("INSERT INTO docs(cid, id, data, create_us, update_us) VALUES(?1,?2,?3,?4,?5)");
      insert.bind(1, cid).bind_ref(2, id).bind_ref(3, st.text_view(2)).bind(4, st.int64(3)).bind(5, st.int64(4)).run();
      Json data = Json::parse(st.text_view(2));
      write_keys(cid, db_.last_insert_rowid(), id, nullptr, &data, rows, counts);
      insert_key_rows(rows);  // before `id` goes
    }
  }
  save_complex_counts(counts);
  db_.exec("DROP TABLE documents; DROP TABLE IF EXISTS field_index;");
}

void DocumentStore::forget_ids_after_rollback() {
  if (db_.rollbacks() == rollbacks_seen_) return;
  // A rolled-back transaction may have taken ids with it; look them up again.
  collection_ids_.clear();
  field_ids_.clear();
  rollbacks_seen_ = db_.rollbacks();
}

std::optional<int64_t> DocumentStore::find_collection(std::string_view path) {
  forget_ids_after_rollback();
  if (auto it = collection_ids_.find(path); it != collection_ids_.end()) return it->second;
  auto st = db_.prepare("SELECT cid FROM collections WHERE path=?1");
  st.bind_ref(1, path);
  if (!st.step()) return std::nullopt;
  int64_t cid = st.int64(0);
  collection_ids_.emplace(std::string(path), cid);
  return cid;
}

int64_t DocumentStore::collection_id(std::string_view path) {
  if (auto cid = find_collection(path)) return *cid;
  auto st = db_.prepare("INSERT INTO collections(path) VALUES(?1) RETURNING cid");
  st.bind_ref(1, path);
  st.step();
  int64_t cid = st.int64(0);
  st.run();
  collection_ids_.emplace(std::string(path), cid);
  return cid;
}

std::optional<int64_t> DocumentStore::find_field(std::string_view name) {
  forget_ids_after_rollback();
  if (auto it = field_ids_.find(name); it != field_ids_.end()) return it->second;
  auto st = db_.prepare("SELECT fid FROM fields WHERE name=?1");
  st.bind_ref(1, name);
  if (!st.step()) return std::nullopt;
  int64_t fid = st.int64(0);
  field_ids_.emplace(std::string(name), fid);
  return fid;
}

int64_t DocumentStore::field_id(std::string_view name) {
  if (auto fid = find_field(name)) return *fid;
  auto st = db_.prepare("INSERT INTO fields(name) VALUES(?1) RETURNING fid");
  st.bind_ref(1, name);
  st.step();
  int64_t fid = st.int64(0);
  st.run();
  field_ids_.emplace(std::string(name), fid);
  return fid;
}

std::optional<Json> DocumentStore::load(const std::string& parent, const std::string& id, int64_t* doc) {
  auto cid = find_collection(parent);
  if (!cid) return std::nullopt;
  auto st = db_.prepare("SELECT doc, data FROM docs WHERE cid=?1 AND id=?2");
  st.bind(1, *cid).bind_ref(2, id);
  if (!st.step()) return std::nullopt;
  if (doc) *doc = st.int64(0);
  return Json::parse(st.text_view(1));
}

std::optional<Json> DocumentStore::get(const Path& path) {
  std::lock_guard lock(db_.mutex());
  return load(path.parent(), path.id());
}

// One key row per top-level scalar field; on an update only the fields whose value changed are
// touched. Geo points, arrays and maps only count per field (ordering by one scans the collection):
// a reservation holds several of them, and nothing ranges over them. Removed key rows go at once,
// new ones into `added` for insert_key_rows.
void DocumentStore::write_keys(int64_t cid, int64_t doc, const std::string& id, const Json* before, const Json* after,
                               std::vector<KeyRow>& added, ComplexCounts& counts) {
  for (auto& change : key_changes(before, after)) {
    int64_t fid = field_id(*change.field);
    if (is_complex_rank(key_rank(change.key))) {
      counts[{cid, fid}] += change.added ? 1 : -1;
    } else if (change.added) {
      added.push_back({cid, fid, std::move(change.key), &id, doc});
    } else {
      auto st = db_.prepare("DELETE FROM field_keys WHERE cid=?1 AND fid=?2 AND k=?3 AND id=?4");
      st.bind(1, cid).bind(2, fid).bind_blob(3, change.key).bind_ref(4, id).run();
    }
  }
}

// In key order, so that consecutive inserts land on the same index pages instead of 10-15 places
// per document, and many rows per statement: one statement step per key row cost about as much as
// the row itself.
void DocumentStore::insert_key_rows(std::vector<KeyRow>& rows) {
  std::sort(rows.begin(), rows.end(), [](const KeyRow& a, const KeyRow& b) {
    return std::tie(a.cid, a.fid, a.key, *a.id) < std::tie(b.cid, b.fid, b.key, *b.id);
  });
  for (size_t first = 0; first < rows.size();) {
    size_t n = 1;
    while (n * 2 <= std::min<size_t>(rows.size() - first, kKeyRowsPerInsert)) n *= 2;
    auto st = db_.prepare(insert_key_rows_sql(n));
    for (size_t i = 0; i < n; ++i) {
      const KeyRow& row = rows[first + i];
      int at = static_cast<int>(i * 5);
      st.bind(at + 1, row.cid).bind(at + 2, row.fid).bind_blob(at + 3, row.key).bind_ref(at + 4, *row.id).bind(at + 5, row.doc);
    }
    st.run();
    first += n;
  }
  rows.clear();
}

void DocumentStore::save_complex_counts(const ComplexCounts& counts) {
  for (const auto& [field, change] : counts) {
    if (change == 0) continue;
    auto st = db_.prepare(
        "INSERT INTO complex_fields(cid, fid, n) VALUES(?1,?2,?3)"
        " ON CONFLICT(cid, fid) DO UPDATE SET n=n+excluded.n");
    st.bind(1, field.first).bind(2, field.second).bind(3, change).run();
  }
}

bool DocumentStore::has_complex_values(int64_t cid, int64_t fid) {
  auto st = db_.prepare("SELECT n FROM complex_fields WHERE cid=?1 AND fid=?2");
  st.bind(1, cid).bind(2, fid);
  return st.step() && st.int64(0) > 0;
}

Result<Commit> DocumentStore::commit(const std::vector<Write>& writes, const TransactionStep& in_transaction) {
  if (writes.size() > kMaxWritesPerCommit) return invalid_argument("a batch holds at most 500 writes");
  return commit(std::vector<Write>(writes), in_transaction);
}

Result<Commit> DocumentStore::commit(std::vector<Write>&& writes, const TransactionStep& in_transaction) {
  if (writes.size() > kMaxWritesPerCommit) return invalid_argument("a batch holds at most 500 writes");
  std::lock_guard lock(db_.mutex());
  int64_t now_us = std::max(platform::now_micros(), last_commit_us_ + 1);
  Json now = make_timestamp({now_us / 1000000, static_cast<int32_t>(now_us % 1000000) * 1000});

  // Apply every write in memory first; later writes to the same document see earlier ones.
  struct Pending {
    Path path;
    std::optional<Json> before, after;
    int64_t doc = 0;  // row key of an existing document
  };
  // Sized up front: growing these large vectors freed blocks that made malloc consolidate its
  // free lists several times per batch.
  std::vector<Pending> pending;
  pending.reserve(writes.size());
  std::map<std::string, size_t> by_path;
  for (auto& w : writes) {
    std::string key = w.path.str();
    auto found = by_path.find(key);
    if (found == by_path.end()) {
      int64_t doc = 0;
      auto before = load(w.path.parent(), w.path.id(), &doc);
      found = by_path.emplace(key, pending.size()).first;
      pending.push_back({w.path, before, std::move(before), doc});
    }
    Pending& p = pending[found->second];
    auto next = apply_write(std::move(w), std::move(p.after), now);
    if (!next.ok()) return next.error();
    p.after = std::move(next.value());
  }

  Commit commit;
  commit.commit_time = now;
  {
    db::Transaction tx(db_);
    std::vector<KeyRow> new_keys;
    new_keys.reserve(pending.size() * 16);
    ComplexCounts counts;
    commit.changes.reserve(pending.size());
    for (auto& p : pending) {
      if (p.before == p.after) continue;
      std::string parent = p.path.parent();
      const std::string& id = p.path.id();
      int64_t cid = collection_id(parent);
      if (p.after) {
        std::string text = p.after->dump();
        if (text.size() > kMaxDocumentBytes) return invalid_argument("document exceeds 1 MiB: " + p.path.str());
        if (p.before) {
          auto st = db_.prepare("UPDATE docs SET data=?2, update_us=?3 WHERE doc=?1");
          st.bind(1, p.doc).bind_ref(2, text).bind(3, now_us).run();
        } else {
          auto st = db_.prepare("INSERT INTO docs(cid, id, data, create_us, update_us) VALUES(?1,?2,?3,?4,?4)");
          st.bind(1, cid).bind_ref(2, id).bind_ref(3, text).bind(4, now_us).run();
          p.doc = db_.last_insert_rowid();
        }
      } else {
        auto st = db_.prepare("DELETE FROM docs WHERE doc=?1");
        st.bind(1, p.doc).run();
      }
      // `id` lives in `pending` until the rows are in.
      write_keys(cid, p.doc, id, p.before ? &*p.before : nullptr, p.after ? &*p.after : nullptr, new_keys, counts);
      commit.changes.push_back({p.path.str(), std::move(parent), id, std::move(p.before), std::move(p.after)});
    }
    insert_key_rows(new_keys);
    save_complex_counts(counts);
    if (in_transaction) {
      auto step = in_transaction(db_);
      if (!step.ok()) return step.error();
    }
    tx.commit();
  }
  last_commit_us_ = now_us;
  if (observer_ && !commit.changes.empty()) observer_(commit);
  return commit;
}

std::vector<std::pair<std::string, int64_t>> DocumentStore::versions(const Path& collection) {
  std::lock_guard lock(db_.mutex());
  std::vector<std::pair<std::string, int64_t>> out;
  auto cid = find_collection(collection.str());
  if (!cid) return out;
  auto st = db_.prepare("SELECT id, update_us FROM docs WHERE cid=?1 ORDER BY id");
  st.bind(1, *cid);
  while (st.step()) out.emplace_back(st.text(0), st.int64(1));
  return out;
}

Result<std::vector<Document>> DocumentStore::query(const Query& q) {
  std::lock_guard lock(db_.mutex());
  return run_query(q);
}

std::vector<Document> DocumentStore::run_query(const Query& q) {
  const std::string parent = q.collection.str();
  std::vector<Document> out;
  auto limit_reached = [&] { return q.limit && static_cast<int64_t>(out.size()) >= *q.limit; };
  auto consider = [&](const std::string& id, Json data) {
    if (!query_matches(q, data)) return;
    out.push_back({parent + "/" + id, id, std::move(data)});
  };
  auto order = q.effective_order();
  auto cid = find_collection(parent);

  if (order && top_level(*order)) {
    // Walk the order field's keys in query order; filters on the same field become key bounds.
    Bounds b = bounds_for(q, *order);
    last_plan_ = "index-range";
    auto fid = find_field(*order);
    if (b.empty || !cid || !fid) return out;
    // One lower and one upper bound on the key, so that SQLite scans exactly that range: a value
    // bound lies inside its rank's range (a key starts with its rank), so it replaces the rank bound.
    std::optional<std::string> lower, upper;
    bool lower_inclusive = true, upper_inclusive = false;
    if (b.equal) {
      lower = upper = *b.equal;
      upper_inclusive = true;
    } else if (b.rank) {
      lower = b.lower ? *b.lower : rank_floor(*b.rank);
      lower_inclusive = b.lower ? b.lower_inclusive : true;
      upper = b.upper ? *b.upper : rank_ceiling(*b.rank);
      upper_inclusive = b.upper ? b.upper_inclusive : false;
    }
    // The key bounds already hold the filters they came from (same rank, values in range) and a key
    // row means the document has the field: only the other filters are checked per document.
    std::vector<const Filter*> rest;
    for (const auto& f : q.where) {
      bool bound = b.rank && f.field == *order && f.op != Op::NotEqual && f.op != Op::In &&
                   f.op != Op::ArrayContains && !is_complex_rank(key_rank(index_key(f.value)));
      if (!bound) rest.push_back(&f);
    }
    auto add = [&](std::string_view id, Json data) {
      for (const Filter* f : rest)
        if (!filter_matches(*f, data)) return;
      std::string path;
      path.reserve(parent.size() + 1 + id.size());
      path.append(parent).append(1, '/').append(id);
      out.push_back({std::move(path), std::string(id), std::move(data)});
    };
    // Geo points, arrays and maps have no key rows: when no scalar bound leaves them out and the
    // field holds any, they are found by a scan and ordered in memory; their ranks come last.
    auto complex_values = [&] {
      std::vector<Document> found;
      auto st = db_.prepare("SELECT id, data FROM docs WHERE cid=?1");
      st.bind(1, *cid);
      while (st.step()) {
        Json data = Json::parse(st.text_view(1));
        const Json* v = get_field(data, *order);
        if (v && is_complex_rank(type_rank(value_type(*v)))) found.push_back({"", st.text(0), std::move(data)});
      }
      std::sort(found.begin(), found.end(), [&](const Document& a, const Document& c) { return query_less(q, a, c); });
      for (auto& d : found) {
        if (limit_reached()) break;
        add(d.id, std::move(d.data));
      }
    };
    bool with_complex = !b.rank && has_complex_values(*cid, *fid);
    if (with_complex && q.descending) complex_values();

    std::string sql =
        "SELECT f.id, d.data FROM field_keys f JOIN docs d ON d.doc=f.doc"
        " WHERE f.cid=?1 AND f.fid=?2";
    if (lower) sql += lower_inclusive ? " AND f.k>=?3" : " AND f.k>?3";
    if (upper) sql += upper_inclusive ? " AND f.k<=?4" : " AND f.k<?4";
    sql += q.descending ? " ORDER BY f.k DESC, f.id DESC" : " ORDER BY f.k, f.id";
    {
      auto st = db_.prepare(sql);
      st.bind(1, *cid).bind(2, *fid);
      if (lower) st.bind_blob(3, *lower);
      if (upper) st.bind_blob(4, *upper);
      while (!limit_reached() && st.step()) add(st.text_view(0), Json::parse(st.text_view(1)));
    }
    if (with_complex && !q.descending && !limit_reached()) complex_values();
    return out;
  }

  // Without a usable order index: an equality filter on a top-level scalar narrows by its keys,
  // otherwise the collection is read in id order.
  const Filter* equality = nullptr;
  for (const auto& f : q.where)
    if (f.op == Op::Equal && top_level(f.field) && !is_complex_rank(key_rank(index_key(f.value)))) {
      equality = &f;
      break;
    }
  bool sort_after = order.has_value();  // a dotted order field
  if (equality) {
    last_plan_ = "index-equality";
    auto fid = find_field(equality->field);
    if (!cid || !fid) return out;
    std::string key = index_key(equality->value);
    auto st = db_.prepare(
        "SELECT f.id, d.data FROM field_keys f JOIN docs d ON d.doc=f.doc"
        " WHERE f.cid=?1 AND f.fid=?2 AND f.k=?3 ORDER BY f.id");
    st.bind(1, *cid).bind(2, *fid).bind_blob(3, key);
    while ((sort_after || !limit_reached()) && st.step()) consider(st.text(0), Json::parse(st.text_view(1)));
  } else {
    last_plan_ = "scan";
    if (!cid) return out;
    auto st = db_.prepare("SELECT id, data FROM docs WHERE cid=?1 ORDER BY id");
    st.bind(1, *cid);
    while ((sort_after || !limit_reached()) && st.step()) consider(st.text(0), Json::parse(st.text_view(1)));
  }
  if (sort_after || q.descending) {
    std::sort(out.begin(), out.end(), [&](const Document& a, const Document& c) { return query_less(q, a, c); });
    if (q.limit && static_cast<int64_t>(out.size()) > *q.limit) out.resize(static_cast<size_t>(*q.limit));
  }
  return out;
}

void DocumentStore::scan_texts(
    const Path& collection, const std::function<void(std::string_view id, std::string_view data, int64_t update_us)>& each) {
  std::lock_guard lock(db_.mutex());
  auto cid = find_collection(collection.str());
  if (!cid) return;
  auto st = db_.prepare("SELECT id, data, update_us FROM docs WHERE cid=?1 ORDER BY id");
  st.bind(1, *cid);
  while (st.step()) each(st.text_view(0), st.text_view(1), st.int64(2));
}

}  // namespace tessaro::documents
