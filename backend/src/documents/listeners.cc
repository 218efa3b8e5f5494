#include "documents/listeners.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace tessaro::documents {

using Entry = ListenerHub::Entry;
using EntryRef = ListenerHub::EntryRef;

namespace {

// Messages are written as text with the members in the order Json::dump gives them (sorted by name),
// so they are the same bytes a serialised Json message would be.

const std::string& wire_text(const Entry& entry) {
  if (entry.text.empty()) entry.text = to_text(document_json(entry.doc));
  return entry.text;
}

std::string document_text(const Path& path, const std::optional<Json>& data) {
  return to_text(data ? document_json({path.str(), path.id(), *data}) : missing_document_json(path));
}

std::string document_message(const std::string& client_id, const std::string& document) {
  std::string m;
  m.reserve(document.size() + client_id.size() + 48);
  m.append("{\"document\":").append(document).append(",\"id\":").append(client_id);
  m.append(",\"type\":\"snapshot\"}");
  return m;
}

std::string query_message(const std::string& client_id, bool initial, const std::string& changes) {
  std::string m;
  m.reserve(changes.size() + client_id.size() + 64);
  m.append("{\"changes\":[").append(changes).append("],\"id\":").append(client_id);
  m.append(initial ? ",\"initial\":true" : ",\"initial\":false").append(",\"type\":\"snapshot\"}");
  return m;
}

// Appends one member of a snapshot's "changes" list.
void append_change(std::string& out, const char* type, const Entry& entry, int64_t old_index,
                   int64_t new_index) {
  const std::string& doc = wire_text(entry);
  if (!out.empty()) out.push_back(',');
  out.append("{\"doc\":").append(doc);
  out.append(",\"newIndex\":").append(std::to_string(new_index));
  out.append(",\"oldIndex\":").append(std::to_string(old_index));
  out.append(",\"type\":\"").append(type).append("\"}");
}

EntryRef make_entry(Document doc) { return std::make_shared<const Entry>(Entry{std::move(doc), {}}); }

bool entry_less(const Query& q, const EntryRef& a, const EntryRef& b) { return query_less(q, a->doc, b->doc); }

// Changes that turn `before` into `after` (both in query order), as Firestore reports them: removals
// first, then additions and modifications in query order. Each index refers to the sorted list as it
// stands when that change is applied, so a client replaying them in order ends with `after`.
// Documents whose data did not change are never reported.
std::string diff(const Query& q, const std::vector<EntryRef>& before, const std::vector<EntryRef>& after) {
  std::unordered_map<std::string_view, const EntryRef*> old_by_path, new_by_path;
  for (const auto& d : before) old_by_path[d->doc.path] = &d;
  for (const auto& d : after) new_by_path[d->doc.path] = &d;
  std::vector<const Entry*> current;
  current.reserve(before.size() + after.size());
  for (const auto& d : before) current.push_back(d.get());
  auto index_of = [&](const std::string& path) {
    return std::find_if(current.begin(), current.end(), [&](const Entry* d) { return d->doc.path == path; }) -
           current.begin();
  };
  auto insert_sorted = [&](const Entry& d) {
    auto it = std::lower_bound(current.begin(), current.end(), &d,
                               [&](const Entry* a, const Entry* b) { return query_less(q, a->doc, b->doc); });
    int64_t index = it - current.begin();
    current.insert(it, &d);
    return index;
  };

  std::string changes;
  for (const auto& d : before) {
    if (new_by_path.count(d->doc.path)) continue;
    int64_t index = index_of(d->doc.path);
    current.erase(current.begin() + index);
    append_change(changes, "removed", *d, index, -1);
  }
  for (const auto& d : after) {
    auto old = old_by_path.find(d->doc.path);
    if (old == old_by_path.end()) {
      int64_t index = insert_sorted(*d);
      append_change(changes, "added", *d, -1, index);
    } else if ((*old->second)->doc.data != d->doc.data) {
      int64_t old_index = index_of(d->doc.path);
      current.erase(current.begin() + old_index);
      int64_t new_index = insert_sorted(*d);
      append_change(changes, "modified", *d, old_index, new_index);
    }
  }
  return changes;
}

bool same_result(const std::vector<EntryRef>& kept, const std::vector<Document>& fresh) {
  if (kept.size() != fresh.size()) return false;
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i]->doc.path != fresh[i].path || kept[i]->doc.data != fresh[i].data) return false;
  return true;
}

// Equal for targets that see the same documents in the same order. A value that cannot be written as
// JSON text gives a key of its own, so such a target is never shared.
std::string target_key(const ListenTarget& t, ListenerHub::Handle unique) {
  if (t.document) return "document " + t.document->str();
  const Query& q = *t.query;
  Json where = Json::array();
  for (const auto& f : q.where) where.push_back(Json::array({f.field, static_cast<int>(f.op), f.value}));
  Json key = Json::array({q.collection.str(), std::move(where), q.order_field ? Json(*q.order_field) : Json(),
                          q.descending, q.limit ? Json(*q.limit) : Json()});
  try {
    return "query " + key.dump();
  } catch (const Json::exception&) {
    return "unshared " + std::to_string(unique);
  }
}

// Where a document sits in a sorted result, looked up by its data before the commit.
std::optional<size_t> position_of(const Query& q, const std::vector<EntryRef>& list, const Document& probe) {
  auto it = std::lower_bound(list.begin(), list.end(), probe,
                             [&](const EntryRef& a, const Document& b) { return query_less(q, a->doc, b); });
  if (it == list.end() || (*it)->doc.path != probe.path) return std::nullopt;
  return static_cast<size_t>(it - list.begin());
}

size_t insert_sorted(const Query& q, std::vector<EntryRef>& list, EntryRef entry) {
  auto it = std::lower_bound(list.begin(), list.end(), entry,
                             [&](const EntryRef& a, const EntryRef& b) { return entry_less(q, a, b); });
  size_t index = static_cast<size_t>(it - list.begin());
  list.insert(it, std::move(entry));
  return index;
}

}  // namespace

// The documents a commit wrote, each made into an entry once, when a target first needs it.
class ListenerHub::CommitEntries {
 public:
  CommitEntries(ListenerHub& hub, const Commit& commit)
      : hub_(hub), commit_(commit), before_(commit.changes.size()), after_(commit.changes.size()) {}
  const Change& change(size_t i) const { return commit_.changes[i]; }
  const EntryRef& before(size_t i) { return made(before_[i], i, *commit_.changes[i].before); }
  const EntryRef& after(size_t i) { return made(after_[i], i, *commit_.changes[i].after); }

 private:
  const EntryRef& made(EntryRef& slot, size_t i, const Json& data) {
    if (!slot) slot = hub_.intern(Document{commit_.changes[i].path, commit_.changes[i].id, data});
    return slot;
  }
  ListenerHub& hub_;
  const Commit& commit_;
  std::vector<EntryRef> before_, after_;
};

EntryRef ListenerHub::intern(Document doc) {
  std::weak_ptr<const Entry>& slot = entries_[doc.path];
  EntryRef known = slot.lock();
  if (known && known->doc.data == doc.data) return known;
  EntryRef made = make_entry(std::move(doc));
  slot = made;
  return made;
}

std::vector<EntryRef> ListenerHub::intern_all(std::vector<Document> docs) {
  std::vector<EntryRef> out;
  out.reserve(docs.size());
  for (auto& d : docs) out.push_back(intern(std::move(d)));
  return out;
}

void ListenerHub::forget_unused(const std::string& path) {
  auto it = entries_.find(path);
  if (it != entries_.end() && it->second.expired()) entries_.erase(it);
}

void apply_changes(std::vector<Json>& docs, const Json& changes) {
  for (const Json& c : changes) {
    int64_t old_index = c["oldIndex"], new_index = c["newIndex"];
    if (old_index >= 0) docs.erase(docs.begin() + old_index);
    if (new_index >= 0) docs.insert(docs.begin() + new_index, c["doc"]);
  }
}

ListenerHub::ListenerHub(DocumentStore& store) : store_(store) {
  store_.set_commit_observer([this](const Commit& commit) { on_commit(commit); });
}

ListenerHub::~ListenerHub() {
  std::lock_guard lock(store_.mutex());
  store_.set_commit_observer(nullptr);
}

ListenerHub::Handle ListenerHub::add(ListenTarget target, Json client_id, SnapshotSink sink) {
  return add_text(std::move(target), std::move(client_id),
                  [sink = std::move(sink)](std::string message) { sink(parse_json(message)); });
}

ListenerHub::Handle ListenerHub::add_text(ListenTarget target, Json client_id, MessageSink sink) {
  std::lock_guard lock(store_.mutex());  // no commit can slip between the first snapshot and registration
  Handle h = next_++;
  std::string id = to_text(client_id);
  std::string key = target_key(target, h);
  auto joinable = joinable_.find(key);
  std::shared_ptr<Target> shared;
  std::string first;
  // The listener joins an existing target only when its own read finds what that target holds (a
  // write that no commit reported, such as another process's, leaves older targets behind).
  if (target.document) {
    std::optional<Json> data = store_.get(*target.document);
    if (joinable != joinable_.end() && joinable->second->document == data) {
      shared = joinable->second;
    } else {
      shared = std::make_shared<Target>();
      shared->watched = target.document->str();
      shared->document = std::move(data);
    }
    first = document_message(id, document_text(*target.document, shared->document));
  } else {
    std::vector<Document> fresh = store_.query(*target.query).value();
    if (joinable != joinable_.end() && same_result(joinable->second->results, fresh)) {
      shared = joinable->second;
    } else {
      shared = std::make_shared<Target>();
      shared->watched = target.query->collection.str();
      shared->results = intern_all(std::move(fresh));
    }
    first = query_message(id, true, diff(*target.query, {}, shared->results));
  }
  sink(std::move(first));
  if (shared->listeners.empty()) {
    shared->key = key;
    shared->target = std::move(target);
    (shared->target.document ? documents_ : queries_)[shared->watched].push_back(shared);
    joinable_[key] = shared;
  }
  shared->listeners.push_back(h);
  listeners_.emplace(h, Listener{std::move(shared), std::move(id), std::move(sink)});
  return h;
}

void ListenerHub::remove(Handle handle) {
  std::lock_guard lock(store_.mutex());
  auto it = listeners_.find(handle);
  if (it == listeners_.end()) return;
  std::shared_ptr<Target> target = std::move(it->second.target);
  listeners_.erase(it);
  auto& ls = target->listeners;
  ls.erase(std::find(ls.begin(), ls.end(), handle));
  if (!ls.empty()) return;
  auto& by_watched = target->target.document ? documents_ : queries_;
  auto watched = by_watched.find(target->watched);
  if (watched != by_watched.end()) {
    auto& list = watched->second;
    list.erase(std::find(list.begin(), list.end(), target));
    if (list.empty()) by_watched.erase(watched);
  }
  auto joinable = joinable_.find(target->key);
  if (joinable != joinable_.end() && joinable->second == target) joinable_.erase(joinable);
  std::vector<EntryRef> held;
  held.swap(target->results);
  target.reset();
  for (auto& entry : held) {
    std::string path = entry->doc.path;
    entry.reset();
    forget_unused(path);
  }
}

size_t ListenerHub::size() {
  std::lock_guard lock(store_.mutex());
  return listeners_.size();
}

void ListenerHub::on_commit(const Commit& commit) {
  // Only collections and documents that some target watches.
  ChangesByWatched by_collection, by_document;  // a document's last change only
  for (size_t i = 0; i < commit.changes.size(); ++i) {
    const Change& c = commit.changes[i];
    if (queries_.count(c.parent)) by_collection[c.parent].push_back(i);
    if (documents_.count(c.path)) by_document[c.path] = {i};
  }
  if (by_collection.empty() && by_document.empty()) return;
  deliver(commit, by_collection, by_document);
  // Entries of documents that this commit removed from every target.
  for (const Change& c : commit.changes) forget_unused(c.path);
}

void ListenerHub::deliver(const Commit& commit, const ChangesByWatched& by_collection,
                          const ChangesByWatched& by_document) {
  // Each changed target's part of the message, made once for all its listeners.
  struct Update {
    std::shared_ptr<Target> target;
    std::string text;
  };
  std::vector<Update> updates;
  CommitEntries entries(*this, commit);
  for (const auto& [collection, changes] : by_collection)
    for (const auto& target : queries_.find(std::string(collection))->second)
      if (auto text = update_query(*target, changes, entries)) updates.push_back({target, std::move(*text)});
  for (const auto& [path, last] : by_document) {
    const Change& c = commit.changes[last.back()];
    std::optional<std::string> text;
    for (const auto& target : documents_.find(std::string(path))->second) {
      if (c.after == target->document) continue;
      target->document = c.after;
      if (!text) text = document_text(*target->target.document, c.after);
      updates.push_back({target, *text});
    }
  }

  // Delivered in the order the listeners were added, whichever targets they share.
  std::vector<std::pair<Handle, const Update*>> deliveries;
  for (const auto& u : updates)
    for (Handle h : u.target->listeners) deliveries.emplace_back(h, &u);
  std::sort(deliveries.begin(), deliveries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [handle, update] : deliveries) {
    auto it = listeners_.find(handle);
    if (it == listeners_.end()) continue;  // removed by an earlier sink
    const Listener& l = it->second;
    l.sink(update->target->target.document ? document_message(l.client_id, update->text)
                                           : query_message(l.client_id, false, update->text));
  }
}

std::optional<std::string> ListenerHub::update_query(Target& t, const std::vector<size_t>& changes,
                                                     CommitEntries& entries) {
  const Query& q = *t.target.query;
  struct Step {
    EntryRef before;  // set when the document was in the result
    EntryRef after;   // set when it is in the result now (ignoring a limit)
  };
  std::vector<Step> steps;
  for (size_t i : changes) {
    const Change& c = entries.change(i);
    Step step;
    if (c.before && query_matches(q, *c.before)) {
      const EntryRef& probe = entries.before(i);
      if (position_of(q, t.results, probe->doc)) step.before = probe;
    }
    if (c.after && query_matches(q, *c.after)) step.after = entries.after(i);
    if (step.before || step.after) steps.push_back(std::move(step));
  }
  if (steps.empty()) return std::nullopt;  // nothing this target shows changed

  std::string delta;
  if (q.limit) {
    // A removal can pull in a document from beyond the limit, an addition push one out: when a
    // change can touch the visible window, ask the index again.
    bool touches = false;
    for (const auto& step : steps)
      touches = touches || step.before || static_cast<int64_t>(t.results.size()) < *q.limit ||
                entry_less(q, step.after, t.results.back());
    if (!touches) return std::nullopt;
    std::vector<EntryRef> next = intern_all(store_.query(q).value());
    delta = diff(q, t.results, next);
    t.results = std::move(next);
  } else {
    // Removals first (in the old order), then additions and modifications in the new order.
    std::vector<const Step*> leaving, arriving;
    for (const auto& step : steps) {
      if (step.before && !step.after) leaving.push_back(&step);
      if (step.after) arriving.push_back(&step);
    }
    auto by_before = [&](const Step* a, const Step* b) { return entry_less(q, a->before, b->before); };
    auto by_after = [&](const Step* a, const Step* b) { return entry_less(q, a->after, b->after); };
    std::sort(leaving.begin(), leaving.end(), by_before);
    std::sort(arriving.begin(), arriving.end(), by_after);
    for (const Step* step : leaving) {
      size_t index = *position_of(q, t.results, step->before->doc);
      t.results.erase(t.results.begin() + static_cast<std::ptrdiff_t>(index));
      append_change(delta, "removed", *step->before, static_cast<int64_t>(index), -1);
    }
    for (const Step* step : arriving) {
      int64_t old_index = -1;
      if (step->before) {
        size_t index = *position_of(q, t.results, step->before->doc);
        t.results.erase(t.results.begin() + static_cast<std::ptrdiff_t>(index));
        old_index = static_cast<int64_t>(index);
      }
      size_t new_index = insert_sorted(q, t.results, step->after);
      append_change(delta, step->before ? "modified" : "added", *step->after, old_index,
                    static_cast<int64_t>(new_index));
    }
  }
  if (delta.empty()) return std::nullopt;
  return delta;
}

}  // namespace tessaro::documents
