#pragma once
// Documents in SQLite: one row per document under an integer row key (unique by collection id +
// document id, data as JSON text) and one key row per top-level scalar field (collection id, field id,
// order-preserving binary key, document id, and the document's row key for the join), so that
// equality and range queries ordered by a field are range scans over compact rows followed by row-key
// lookups. Geo points, arrays and maps have no key rows, only a count per collection and field.
// Collection paths and field names get numeric ids in tables of their own.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "db/sqlite.h"
#include "documents/path.h"
#include "documents/query.h"
#include "documents/writes.h"

namespace tessaro::documents {

struct Change {
  std::string path;
  std::string parent;
  std::string id;
  std::optional<Json> before;
  std::optional<Json> after;
};

struct Commit {
  Json commit_time;  // timestamp value
  std::vector<Change> changes;  // documents whose existence or data changed, in write order
};

class DocumentStore {
 public:
  explicit DocumentStore(db::Database& db);

  std::optional<Json> get(const Path& path);
  Result<std::vector<Document>> query(const Query& query);
  // All or nothing. Runs the commit observer before returning, still holding the store lock, so that
  // observers see commits one at a time and in commit order. `in_transaction` runs inside the SQLite
  // transaction after the documents are written (for rows kept beside them, such as counters); an
  // error from it rolls the whole commit back.
  using TransactionStep = std::function<Status(db::Database&)>;
  Result<Commit> commit(const std::vector<Write>& writes, const TransactionStep& in_transaction = {});
  // The same, taking the writes' data instead of copying every document.
  Result<Commit> commit(std::vector<Write>&& writes, const TransactionStep& in_transaction = {});

  using CommitObserver = std::function<void(const Commit&)>;
  void set_commit_observer(CommitObserver observer) { observer_ = std::move(observer); }

  // The lock that orders commits; listeners take it to register without missing a commit.
  std::recursive_mutex& mutex() { return db_.mutex(); }

  // Every document of a collection as (id, time of its last write in microseconds), in id order:
  // lets callers keep data derived from documents current without reading them all again.
  std::vector<std::pair<std::string, int64_t>> versions(const Path& collection);
  // Time of this store's last commit (microseconds; 0 before the first). Unchanged means nothing was
  // written through this store since; read it under mutex().
  int64_t last_commit_micros() const { return last_commit_us_; }

  // How the last query found its documents ("index-range", "index-equality" or "scan"); for tests.
  const std::string& last_plan() const { return last_plan_; }

  // Every document of a collection in id order as (id, stored JSON text, time of its last write in
  // microseconds), read in one pass without parsing; the views last for one call of `each`. For
  // callers that rebuild data derived from many documents at once.
  void scan_texts(const Path& collection,
                  const std::function<void(std::string_view id, std::string_view data, int64_t update_us)>& each);

 private:
  // `doc` receives the document's row key when it exists.
  std::optional<Json> load(const std::string& parent, const std::string& id, int64_t* doc = nullptr);
  // A key row waiting to be inserted; `id` points at the document id, which outlives the insert.
  struct KeyRow {
    int64_t cid, fid;
    std::string key;
    const std::string* id;
    int64_t doc;
  };
  // Per (collection id, field id): documents that gained (+) or lost (-) a geo point, array or map in
  // that field; such values have no key rows, only a count.
  using ComplexCounts = std::map<std::pair<int64_t, int64_t>, int64_t>;
  void write_keys(int64_t cid, int64_t doc, const std::string& id, const Json* before, const Json* after,
                  std::vector<KeyRow>& added, ComplexCounts& counts);
  void insert_key_rows(std::vector<KeyRow>& rows);
  // Adds a transaction's count changes to the stored counts.
  void save_complex_counts(const ComplexCounts& counts);
  bool has_complex_values(int64_t cid, int64_t fid);
  std::vector<Document> run_query(const Query& query);
  void migrate_from_text_index();
  void migrate_from_document_keys();

  // Ids of collection paths and field names: found, or made (inside the caller's transaction).
  std::optional<int64_t> find_collection(std::string_view path);
  int64_t collection_id(std::string_view path);
  std::optional<int64_t> find_field(std::string_view name);
  int64_t field_id(std::string_view name);
  void forget_ids_after_rollback();
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using IdCache = std::unordered_map<std::string, int64_t, TextHash, std::equal_to<>>;
  IdCache collection_ids_, field_ids_;
  uint64_t rollbacks_seen_ = 0;

  db::Database& db_;
  CommitObserver observer_;
  int64_t last_commit_us_ = 0;
  std::string last_plan_;
};

}  // namespace tessaro::documents
