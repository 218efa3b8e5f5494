#include "documents/listeners.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace tessaro::documents {

namespace {

Json document_message(const Json& client_id, const Path& path, const std::optional<Json>& data) {
  Json doc = data ? document_json({path.str(), path.id(), *data}) : missing_document_json(path);
  return Json{{"type", "snapshot"}, {"id", client_id}, {"document", std::move(doc)}};
}

Json change_json(const char* type, const Document& doc, int64_t old_index, int64_t new_index) {
  return Json{{"type", type}, {"doc", document_json(doc)}, {"oldIndex", old_index}, {"newIndex", new_index}};
}

// Changes that turn `before` into `after` (both in query order), as Firestore reports them: removals
// first, then additions and modifications in query order. Each index refers to the sorted list as it
// stands when that change is applied, so a client replaying them in order ends with `after`.
// Documents whose data did not change are never reported.
Json diff(const Query& q, const std::vector<Document>& before, const std::vector<Document>& after) {
  std::unordered_map<std::string, const Document*> old_by_path, new_by_path;
  for (const auto& d : before) old_by_path[d.path] = &d;
  for (const auto& d : after) new_by_path[d.path] = &d;
  std::vector<const Document*> current;
  for (const auto& d : before) current.push_back(&d);
  auto index_of = [&](const std::string& path) {
    return std::find_if(current.begin(), current.end(), [&](const Document* d) { return d->path == path; }) -
           current.begin();
  };
  auto insert_sorted = [&](const Document& d) {
    auto it = std::lower_bound(current.begin(), current.end(), &d,
                               [&](const Document* a, const Document* b) { return query_less(q, *a, *b); });
    int64_t index = it - current.begin();
    current.insert(it, &d);
    return index;
  };

  Json changes = Json::array();
  for (const auto& d : before) {
    if (new_by_path.count(d.path)) continue;
    int64_t index = index_of(d.path);
    current.erase(current.begin() + index);
    changes.push_back(change_json("removed", d, index, -1));
  }
  for (const auto& d : after) {
    auto old = old_by_path.find(d.path);
    if (old == old_by_path.end()) {
      int64_t index = insert_sorted(d);
      changes.push_back(change_json("added", d, -1, index));
    } else if (old->second->data != d.data) {
      int64_t old_index = index_of(d.path);
      current.erase(current.begin() + old_index);
      int64_t new_index = insert_sorted(d);
      changes.push_back(change_json("modified", d, old_index, new_index));
    }
  }
  return changes;
}

}  // namespace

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
  std::lock_guard lock(store_.mutex());  // no commit can slip between the first snapshot and registration
  Listener l{std::move(target), std::move(client_id), std::move(sink), std::nullopt, {}};
  if (l.target.document) {
    l.document = store_.get(*l.target.document);
    l.sink(document_message(l.client_id, *l.target.document, l.document));
  } else {
    auto results = store_.query(*l.target.query);
    l.results = std::move(results.value());
    l.sink(Json{{"type", "snapshot"}, {"id", l.client_id}, {"initial", true},
                {"changes", diff(*l.target.query, {}, l.results)}});
  }
  Handle h = next_++;
  listeners_.emplace(h, std::move(l));
  return h;
}

void ListenerHub::remove(Handle handle) {
  std::lock_guard lock(store_.mutex());
  listeners_.erase(handle);
}

size_t ListenerHub::size() {
  std::lock_guard lock(store_.mutex());
  return listeners_.size();
}

void ListenerHub::on_commit(const Commit& commit) {
  std::unordered_map<std::string, std::vector<const Change*>> by_parent;
  std::unordered_map<std::string, const Change*> by_path;
  for (const auto& c : commit.changes) {
    by_parent[c.parent].push_back(&c);
    by_path[c.path] = &c;
  }
  for (auto& [handle, l] : listeners_) {
    if (l.target.document) {
      auto it = by_path.find(l.target.document->str());
      if (it == by_path.end() || it->second->after == l.document) continue;
      l.document = it->second->after;
      l.sink(document_message(l.client_id, *l.target.document, l.document));
    } else {
      auto it = by_parent.find(l.target.query->collection.str());
      if (it != by_parent.end()) update_query(l, it->second);
    }
  }
}

// Where a document sits in a sorted result, looked up by its data before the commit.
static std::optional<size_t> position_of(const Query& q, const std::vector<Document>& list, const Document& probe) {
  auto it = std::lower_bound(list.begin(), list.end(), probe,
                             [&](const Document& a, const Document& b) { return query_less(q, a, b); });
  if (it == list.end() || it->path != probe.path) return std::nullopt;
  return static_cast<size_t>(it - list.begin());
}

static size_t insert_sorted(const Query& q, std::vector<Document>& list, Document doc) {
  auto it = std::lower_bound(list.begin(), list.end(), doc,
                             [&](const Document& a, const Document& b) { return query_less(q, a, b); });
  size_t index = static_cast<size_t>(it - list.begin());
  list.insert(it, std::move(doc));
  return index;
}

void ListenerHub::update_query(Listener& l, const std::vector<const Change*>& changes) {
  const Query& q = *l.target.query;
  struct Step {
    const Change* change;
    std::optional<Document> before;  // set when the document was in the result
    std::optional<Document> after;   // set when it is in the result now (ignoring a limit)
  };
  std::vector<Step> steps;
  for (const Change* c : changes) {
    Step step{c, std::nullopt, std::nullopt};
    if (c->before && query_matches(q, *c->before)) {
      Document probe{c->path, c->id, *c->before};
      if (position_of(q, l.results, probe)) step.before = std::move(probe);
    }
    if (c->after && query_matches(q, *c->after)) step.after = Document{c->path, c->id, *c->after};
    if (step.before || step.after) steps.push_back(std::move(step));
  }
  if (steps.empty()) return;  // nothing this listener shows changed

  Json delta;
  if (q.limit) {
    // A removal can pull in a document from beyond the limit, an addition push one out: when a
    // change can touch the visible window, ask the index again.
    bool touches = false;
    for (const auto& step : steps)
      touches = touches || step.before ||
                static_cast<int64_t>(l.results.size()) < *q.limit || query_less(q, *step.after, l.results.back());
    if (!touches) return;
    std::vector<Document> next = store_.query(q).value();
    delta = diff(q, l.results, next);
    l.results = std::move(next);
  } else {
    // Removals first (in the old order), then additions and modifications in the new order.
    delta = Json::array();
    std::vector<const Step*> leaving, arriving;
    for (const auto& step : steps) {
      if (step.before && !step.after) leaving.push_back(&step);
      if (step.after) arriving.push_back(&step);
    }
    auto by_before = [&](const Step* a, const Step* b) { return query_less(q, *a->before, *b->before); };
    auto by_after = [&](const Step* a, const Step* b) { return query_less(q, *a->after, *b->after); };
    std::sort(leaving.begin(), leaving.end(), by_before);
    std::sort(arriving.begin(), arriving.end(), by_after);
    for (const Step* step : leaving) {
      size_t index = *position_of(q, l.results, *step->before);
      l.results.erase(l.results.begin() + static_cast<std::ptrdiff_t>(index));
      delta.push_back(change_json("removed", *step->before, static_cast<int64_t>(index), -1));
    }
    for (const Step* step : arriving) {
      int64_t old_index = -1;
      if (step->before) {
        size_t index = *position_of(q, l.results, *step->before);
        l.results.erase(l.results.begin() + static_cast<std::ptrdiff_t>(index));
        old_index = static_cast<int64_t>(index);
      }
      size_t new_index = insert_sorted(q, l.results, *step->after);
      delta.push_back(change_json(step->before ? "modified" : "added", *step->after, old_index,
                                  static_cast<int64_t>(new_index)));
    }
  }
  if (delta.empty()) return;
  l.sink(Json{{"type", "snapshot"}, {"id", l.client_id}, {"initial", false}, {"changes", std::move(delta)}});
}

}  // namespace tessaro::documents
