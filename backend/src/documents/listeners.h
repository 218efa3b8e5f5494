#pragma once
// Live listeners on a document or a query. Each commit is turned into per-listener snapshot messages:
// the first snapshot is complete, later ones carry only what changed (added/modified/removed with
// indexes), in commit order; a commit that leaves a listener's result unchanged sends nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "common/json.h"
#include "documents/store.h"

namespace tessaro::documents {

struct ListenTarget {
  std::optional<Path> document;
  std::optional<Query> query;
};

// Receives snapshot messages; called with the store lock held, so it must only queue them.
using SnapshotSink = std::function<void(Json message)>;

// Applies a query snapshot's changes to a list of documents, as a client does (used to check deltas).
void apply_changes(std::vector<Json>& docs, const Json& changes);

class ListenerHub {
 public:
  explicit ListenerHub(DocumentStore& store);
  ~ListenerHub();
  ListenerHub(const ListenerHub&) = delete;
  ListenerHub& operator=(const ListenerHub&) = delete;

  // Sends the first snapshot through `sink` before returning, then every change. `client_id` is echoed
  // as the message's "id".
  using Handle = uint64_t;
  Handle add(ListenTarget target, Json client_id, SnapshotSink sink);
  void remove(Handle handle);
  size_t size();

 private:
  struct Listener {
    ListenTarget target;
    Json client_id;
    SnapshotSink sink;
    std::optional<Json> document;  // document target: current data
    std::vector<Document> results;  // query target: current result in order
  };
  void on_commit(const Commit& commit);
  void update_query(Listener& listener, const std::vector<const Change*>& changes);

  DocumentStore& store_;
  std::map<Handle, Listener> listeners_;
  Handle next_ = 1;
};

}  // namespace tessaro::documents
