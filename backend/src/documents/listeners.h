#pragma once
// Live listeners on a document or a query. Each commit is turned into per-listener snapshot messages:
// the first snapshot is complete, later ones carry only what changed (added/modified/removed with
// indexes), in commit order; a commit that leaves a listener's result unchanged sends nothing.
//
// Listeners of the same target (the same document, or the same query) whose first read found the same
// data share one copy of it: each commit updates it and serialises its delta once, and only the
// envelope with the listener's id is written per listener. Targets hold their documents as shared,
// immutable entries (one per version of a document, serialised at most once), and a commit visits only
// the targets of the collections and documents it wrote.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json.h"
#include "documents/store.h"

namespace tessaro::documents {

struct ListenTarget {
  std::optional<Path> document;
  std::optional<Query> query;
};

// Receives each snapshot message as JSON text, ready for a socket. Called with the store lock held,
// so it must only queue it.
using MessageSink = std::function<void(std::string message)>;
// The same messages parsed, for callers in this process.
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
  Handle add_text(ListenTarget target, Json client_id, MessageSink sink);
  Handle add(ListenTarget target, Json client_id, SnapshotSink sink);
  void remove(Handle handle);
  size_t size();

  // A document of a result with its wire form, made once when first sent and shared by every target
  // that holds the document.
  struct Entry {
    Document doc;
    mutable std::string text;
  };
  using EntryRef = std::shared_ptr<const Entry>;

 private:
  // What the listeners of one target share, kept current by each commit.
  struct Target {
    ListenTarget target;
    std::string key;      // equal for equal targets
    std::string watched;  // the document path, or the query's collection path
    std::optional<Json> document;  // document target: current data
    std::vector<EntryRef> results;  // query target: current result in order
    std::vector<Handle> listeners;
  };
  struct Listener {
    std::shared_ptr<Target> target;
    std::string client_id;  // as JSON text
    MessageSink sink;
  };
  class CommitEntries;

  // The entry for this version of a document: the one some target already holds, or a new one.
  EntryRef intern(Document doc);
  std::vector<EntryRef> intern_all(std::vector<Document> docs);
  void forget_unused(const std::string& path);

  void on_commit(const Commit& commit);
  // Indexes of a commit's changes by the collection or document path they touch.
  using ChangesByWatched = std::unordered_map<std::string_view, std::vector<size_t>>;
  void deliver(const Commit& commit, const ChangesByWatched& by_collection, const ChangesByWatched& by_document);
  // The target's changes as the JSON text of a list's members, or nothing when its result is unchanged.
  std::optional<std::string> update_query(Target& target, const std::vector<size_t>& changes,
                                          CommitEntries& entries);

  DocumentStore& store_;
  std::map<Handle, Listener> listeners_;
  // Targets by what a commit names: document targets by document path, query targets by collection.
  std::unordered_map<std::string, std::vector<std::shared_ptr<Target>>> documents_, queries_;
  // The newest target of each key: a new listener joins it when its own first read finds the same.
  std::unordered_map<std::string, std::shared_ptr<Target>> joinable_;
  // The newest entry of each document that a target holds, so that targets share one copy of it.
  std::unordered_map<std::string, std::weak_ptr<const Entry>> entries_;
  Handle next_ = 1;
};

}  // namespace tessaro::documents
