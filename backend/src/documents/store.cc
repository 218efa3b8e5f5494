#include "documents/store.h"

#include <algorithm>
#include <map>

#include "documents/value.h"
#include "platform/files.h"

namespace tessaro::documents {

namespace {

constexpr int64_t kFormat = 2;  // PRAGMA user_version of the current layout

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

bool table_exists(db::Database& db, const char* name) {
  auto st = db.prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1");
  st.bind(1, name);
  return st.step();
}

}  // namespace

DocumentStore::DocumentStore(db::Database& db) : db_(db) {
  std::lock_guard lock(db_.mutex());
  db::Transaction tx(db_);
  db_.exec(
      "CREATE TABLE IF NOT EXISTS collections(cid INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE);"
      "CREATE TABLE IF NOT EXISTS fields(fid INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
      "CREATE TABLE IF NOT EXISTS docs("
      " cid INTEGER NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL,"
      " create_us INTEGER NOT NULL, update_us INTEGER NOT NULL,"
      " PRIMARY KEY(cid, id)) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS field_keys("
      " cid INTEGER NOT NULL, fid INTEGER NOT NULL, k BLOB NOT NULL, id TEXT NOT NULL,"
      " PRIMARY KEY(cid, fid, k, id)) WITHOUT ROWID;");
  auto version = db_.prepare("PRAGMA user_version");
  int64_t format = version.step() ? version.int64(0) : 0;
  version.run();
  if (format < kFormat && table_exists(db_, "documents")) migrate_from_text_index();
  if (format < kFormat) db_.exec("PRAGMA user_version = 2");
  tx.commit();
}

// The first layout kept the collection path and the field name in every row and SQLite values as
// keys. Documents move over with their times; their keys are made again from the data.
void DocumentStore::migrate_from_text_index() {
  {
    auto st = db_.prepare("SELECT parent, id, data, create_us, update_us FROM documents ORDER BY parent, id");
    while (st.step()) {
      int64_t cid = collection_id(st.text_view(0));
      std::string id = st.text(1);
      auto insert = db_.prepare("INSERT INTO docs(cid, id, data, create_us, update_us) VALUES(?1,?2,?3,?4,?5)");
      insert.bind(1, cid).bind_ref(2, id).bind_ref(3, st.text_view(2)).bind(4, st.int64(3)).bind(5, st.int64(4)).run();
      Json data = Json::parse(st.text_view(2));
      write_keys(cid, id, nullptr, &data);
    }
  }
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

std::optional<Json> DocumentStore::load(const std::string& parent, const std::string& id) {
  auto cid = find_collection(parent);
  if (!cid) return std::nullopt;
  auto st = db_.prepare("SELECT data FROM docs WHERE cid=?1 AND id=?2");
  st.bind(1, *cid).bind_ref(2, id);
  if (!st.step()) return std::nullopt;
  return Json::parse(st.text_view(0));
}

std::optional<Json> DocumentStore::get(const Path& path) {
  std::lock_guard lock(db_.mutex());
  return load(path.parent(), path.id());
}

// One key row per top-level field; on an update only the fields whose value changed are touched.
// Geo points, arrays and maps get a row too (their rank alone), so ordering by such a field finds them.
void DocumentStore::write_keys(int64_t cid, const std::string& id, const Json* before, const Json* after) {
  const Json* old_fields = before ? map_fields(*before) : nullptr;
  const Json* new_fields = after ? map_fields(*after) : nullptr;
  if (old_fields) {
    for (auto it = old_fields->begin(); it != old_fields->end(); ++it) {
      if (new_fields) {
        auto same = new_fields->find(it.key());
        if (same != new_fields->end() && *same == it.value()) continue;
      }
      std::string key = index_key(it.value());
      auto st = db_.prepare("DELETE FROM field_keys WHERE cid=?1 AND fid=?2 AND k=?3 AND id=?4");
      st.bind(1, cid).bind(2, field_id(it.key())).bind_blob(3, key).bind_ref(4, id).run();
    }
  }
  if (new_fields) {
    for (auto it = new_fields->begin(); it != new_fields->end(); ++it) {
      if (old_fields) {
        auto same = old_fields->find(it.key());
        if (same != old_fields->end() && *same == it.value()) continue;
      }
      std::string key = index_key(it.value());
      auto st = db_.prepare("INSERT OR REPLACE INTO field_keys(cid, fid, k, id) VALUES(?1,?2,?3,?4)");
      st.bind(1, cid).bind(2, field_id(it.key())).bind_blob(3, key).bind_ref(4, id).run();
    }
  }
}

Result<Commit> DocumentStore::commit(const std::vector<Write>& writes, const TransactionStep& in_transaction) {
  if (writes.size() > kMaxWritesPerCommit) return invalid_argument("a batch holds at most 500 writes");
  std::lock_guard lock(db_.mutex());
  int64_t now_us = std::max(platform::now_micros(), last_commit_us_ + 1);
  Json now = make_timestamp({now_us / 1000000, static_cast<int32_t>(now_us % 1000000) * 1000});

  // Apply every write in memory first; later writes to the same document see earlier ones.
  struct Pending {
    Path path;
    std::optional<Json> before, after;
  };
  std::vector<Pending> pending;
  std::map<std::string, size_t> by_path;
  for (const auto& w : writes) {
    std::string key = w.path.str();
    auto found = by_path.find(key);
    if (found == by_path.end()) {
      auto before = load(w.path.parent(), w.path.id());
      found = by_path.emplace(key, pending.size()).first;
      pending.push_back({w.path, before, before});
    }
    Pending& p = pending[found->second];
    auto next = apply_write(w, p.after, now);
    if (!next.ok()) return next.error();
    p.after = std::move(next.value());
  }

  Commit commit;
  commit.commit_time = now;
  {
    db::Transaction tx(db_);
    for (auto& p : pending) {
      if (p.before == p.after) continue;
      std::string parent = p.path.parent();
      const std::string& id = p.path.id();
      int64_t cid = collection_id(parent);
      if (p.after) {
        std::string text = p.after->dump();
        if (text.size() > kMaxDocumentBytes) return invalid_argument("document exceeds 1 MiB: " + p.path.str());
        auto st = db_.prepare(
            "INSERT INTO docs(cid, id, data, create_us, update_us) VALUES(?1,?2,?3,?4,?4)"
            " ON CONFLICT(cid, id) DO UPDATE SET data=excluded.data, update_us=excluded.update_us");
        st.bind(1, cid).bind_ref(2, id).bind_ref(3, text).bind(4, now_us).run();
      } else {
        auto st = db_.prepare("DELETE FROM docs WHERE cid=?1 AND id=?2");
        st.bind(1, cid).bind_ref(2, id).run();
      }
      write_keys(cid, id, p.before ? &*p.before : nullptr, p.after ? &*p.after : nullptr);
      commit.changes.push_back({p.path.str(), std::move(parent), id, std::move(p.before), std::move(p.after)});
    }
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
    std::string sql =
        "SELECT f.k, f.id, d.data FROM field_keys f JOIN docs d ON d.cid=f.cid AND d.id=f.id"
        " WHERE f.cid=?1 AND f.fid=?2";
    if (lower) sql += lower_inclusive ? " AND f.k>=?3" : " AND f.k>?3";
    if (upper) sql += upper_inclusive ? " AND f.k<=?4" : " AND f.k<?4";
    sql += q.descending ? " ORDER BY f.k DESC, f.id DESC" : " ORDER BY f.k, f.id";
    auto st = db_.prepare(sql);
    st.bind(1, *cid).bind(2, *fid);
    if (lower) st.bind_blob(3, *lower);
    if (upper) st.bind_blob(4, *upper);
    std::vector<Document> complex_group;  // rows of a geo/array/map rank, sorted in memory
    int complex_rank = -1;
    auto flush_complex = [&] {
      std::sort(complex_group.begin(), complex_group.end(),
                [&](const Document& a, const Document& c) { return query_less(q, a, c); });
      for (auto& d : complex_group) {
        if (limit_reached()) break;
        consider(d.id, std::move(d.data));
      }
      complex_group.clear();
    };
    while (!limit_reached() && st.step()) {
      int rank = key_rank(st.text_view(0));
      std::string id = st.text(1);
      if (complex_rank != -1 && rank != complex_rank) flush_complex();
      Json data = Json::parse(st.text_view(2));
      if (is_complex_rank(rank)) {
        complex_rank = rank;
        complex_group.push_back({"", id, std::move(data)});
      } else {
        consider(id, std::move(data));
      }
    }
    if (!complex_group.empty()) flush_complex();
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
        "SELECT f.id, d.data FROM field_keys f JOIN docs d ON d.cid=f.cid AND d.id=f.id"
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
