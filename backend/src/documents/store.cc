#include "documents/store.h"

#include <algorithm>
#include <map>

#include "documents/value.h"
#include "platform/files.h"

namespace tessaro::documents {

namespace {

// `key` must outlive the statement's use (its text is bound without a copy).
void bind_key(db::Statement& st, int index, const IndexKey& key) {
  switch (key.kind) {
    case IndexKey::Kind::Real: st.bind(index, key.real); break;
    case IndexKey::Kind::Text: st.bind_ref(index, key.text); break;
    default: st.bind(index, key.integer); break;
  }
}

bool top_level(const std::string& field) { return field.find('.') == std::string::npos; }

// Bounds on the order field that an index scan can apply: all filters on that field with a scalar value.
struct Bounds {
  std::optional<int> rank;
  std::optional<IndexKey> lower, upper, equal;
  bool lower_inclusive = true, upper_inclusive = true;
  bool empty = false;  // contradictory ranks: nothing can match
};

Bounds bounds_for(const Query& q, const std::string& field) {
  Bounds b;
  for (const auto& f : q.where) {
    if (f.field != field || f.op == Op::NotEqual || f.op == Op::In || f.op == Op::ArrayContains) continue;
    auto key = index_key(f.value);
    if (!key) continue;
    if (b.rank && *b.rank != key->rank) b.empty = true;
    b.rank = key->rank;
    switch (f.op) {
      case Op::Equal: b.equal = key; break;
      case Op::Greater: b.lower = key; b.lower_inclusive = false; break;
      case Op::GreaterEqual: b.lower = key; b.lower_inclusive = true; break;
      case Op::Less: b.upper = key; b.upper_inclusive = false; break;
      case Op::LessEqual: b.upper = key; b.upper_inclusive = true; break;
      default: break;
    }
  }
  return b;
}

}  // namespace

DocumentStore::DocumentStore(db::Database& db) : db_(db) {
  std::lock_guard lock(db_.mutex());
  db_.exec(
      "CREATE TABLE IF NOT EXISTS documents("
      " parent TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL,"
      " create_us INTEGER NOT NULL, update_us INTEGER NOT NULL,"
      " PRIMARY KEY(parent, id)) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS field_index("
      " parent TEXT NOT NULL, field TEXT NOT NULL, rank INTEGER NOT NULL, v NOT NULL, id TEXT NOT NULL,"
      " PRIMARY KEY(parent, field, rank, v, id)) WITHOUT ROWID;");
}

std::optional<Json> DocumentStore::load(const std::string& parent, const std::string& id) {
  auto st = db_.prepare("SELECT data FROM documents WHERE parent=?1 AND id=?2");
  st.bind(1, parent).bind(2, id);
  if (!st.step()) return std::nullopt;
  return Json::parse(st.text_view(0));
}

std::optional<Json> DocumentStore::get(const Path& path) {
  std::lock_guard lock(db_.mutex());
  return load(path.parent(), path.id());
}

void DocumentStore::write_index(const std::string& parent, const std::string& id, const Json* before,
                                const Json* after) {
  const Json* old_fields = before ? map_fields(*before) : nullptr;
  const Json* new_fields = after ? map_fields(*after) : nullptr;
  auto key_of = [](const Json& v) -> IndexKey {
    if (auto k = index_key(v)) return *k;
    IndexKey complex;  // geo points, arrays and maps: ranked, ordered in memory
    complex.rank = type_rank(value_type(v));
    complex.kind = IndexKey::Kind::Integer;
    return complex;
  };
  if (old_fields) {
    for (auto it = old_fields->begin(); it != old_fields->end(); ++it) {
      if (new_fields) {
        auto same = new_fields->find(it.key());
        if (same != new_fields->end() && *same == it.value()) continue;
      }
      IndexKey key = key_of(it.value());
      auto st = db_.prepare("DELETE FROM field_index WHERE parent=?1 AND field=?2 AND rank=?3 AND v=?4 AND id=?5");
      st.bind_ref(1, parent).bind_ref(2, it.key()).bind(3, key.rank);
      bind_key(st, 4, key);
      st.bind_ref(5, id).run();
    }
  }
  if (new_fields) {
    for (auto it = new_fields->begin(); it != new_fields->end(); ++it) {
      if (old_fields) {
        auto same = old_fields->find(it.key());
        if (same != old_fields->end() && *same == it.value()) continue;
      }
      IndexKey key = key_of(it.value());
      auto st = db_.prepare("INSERT OR REPLACE INTO field_index(parent, field, rank, v, id) VALUES(?1,?2,?3,?4,?5)");
      st.bind_ref(1, parent).bind_ref(2, it.key()).bind(3, key.rank);
      bind_key(st, 4, key);
      st.bind_ref(5, id).run();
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
      if (p.after) {
        std::string text = p.after->dump();
        if (text.size() > kMaxDocumentBytes) return invalid_argument("document exceeds 1 MiB: " + p.path.str());
        auto st = db_.prepare(
            "INSERT INTO documents(parent, id, data, create_us, update_us) VALUES(?1,?2,?3,?4,?4)"
            " ON CONFLICT(parent, id) DO UPDATE SET data=excluded.data, update_us=excluded.update_us");
        st.bind_ref(1, parent).bind_ref(2, id).bind_ref(3, text).bind(4, now_us).run();
      } else {
        auto st = db_.prepare("DELETE FROM documents WHERE parent=?1 AND id=?2");
        st.bind(1, parent).bind(2, id).run();
      }
      write_index(parent, id, p.before ? &*p.before : nullptr, p.after ? &*p.after : nullptr);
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
  auto st = db_.prepare("SELECT id, update_us FROM documents WHERE parent=?1 ORDER BY id");
  std::string parent = collection.str();
  st.bind_ref(1, parent);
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

  if (order && top_level(*order)) {
    // Walk the order field's index in query order; filters on the same field become index bounds.
    Bounds b = bounds_for(q, *order);
    last_plan_ = "index-range";
    if (b.empty) return out;
    std::string sql =
        "SELECT f.rank, f.id, d.data FROM field_index f JOIN documents d ON d.parent=f.parent AND d.id=f.id"
        " WHERE f.parent=?1 AND f.field=?2";
    if (b.rank) sql += " AND f.rank=?3";
    if (b.equal) sql += " AND f.v=?4";
    if (b.lower) sql += b.lower_inclusive ? " AND f.v>=?5" : " AND f.v>?5";
    if (b.upper) sql += b.upper_inclusive ? " AND f.v<=?6" : " AND f.v<?6";
    sql += q.descending ? " ORDER BY f.rank DESC, f.v DESC, f.id DESC" : " ORDER BY f.rank, f.v, f.id";
    auto st = db_.prepare(sql);
    st.bind(1, parent).bind(2, *order);
    if (b.rank) st.bind(3, *b.rank);
    if (b.equal) bind_key(st, 4, *b.equal);
    if (b.lower) bind_key(st, 5, *b.lower);
    if (b.upper) bind_key(st, 6, *b.upper);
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
      int rank = static_cast<int>(st.int64(0));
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

  // Without a usable order index: an equality filter on a top-level scalar narrows by index,
  // otherwise the collection is read in id order.
  const Filter* equality = nullptr;
  for (const auto& f : q.where)
    if (f.op == Op::Equal && top_level(f.field) && index_key(f.value)) {
      equality = &f;
      break;
    }
  bool sort_after = order.has_value();  // a dotted order field
  if (equality) {
    last_plan_ = "index-equality";
    IndexKey key = *index_key(equality->value);
    auto st = db_.prepare("SELECT id FROM field_index WHERE parent=?1 AND field=?2 AND rank=?3 AND v=?4 ORDER BY id");
    st.bind(1, parent).bind(2, equality->field).bind(3, key.rank);
    bind_key(st, 4, key);
    while ((sort_after || !limit_reached()) && st.step()) {
      std::string id = st.text(0);
      if (auto data = load(parent, id)) consider(id, std::move(*data));
    }
  } else {
    last_plan_ = "scan";
    auto st = db_.prepare("SELECT id, data FROM documents WHERE parent=?1 ORDER BY id");
    st.bind(1, parent);
    while ((sort_after || !limit_reached()) && st.step()) consider(st.text(0), Json::parse(st.text_view(1)));
  }
  if (sort_after || q.descending) {
    std::sort(out.begin(), out.end(), [&](const Document& a, const Document& c) { return query_less(q, a, c); });
    if (q.limit && static_cast<int64_t>(out.size()) > *q.limit) out.resize(static_cast<size_t>(*q.limit));
  }
  return out;
}

}  // namespace tessaro::documents
