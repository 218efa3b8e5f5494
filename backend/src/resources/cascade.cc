/*
 * Expands a batch of writes with the passenger deletes that a client delete implies: for each
 * delete of exactly users/{uid}/clients/{id}, it queries that client's passengers and appends one
 * delete per passenger after the original writes.
 */
#include "resources/cascade.h"

namespace tessaro::resources {

void add_cascade_deletes(documents::DocumentStore& store, std::vector<documents::Write>& writes) {
  std::vector<documents::Write> more;
  for (const auto& w : writes) {
    const auto& s = w.path.segments;
    if (w.kind != documents::Write::Kind::Delete || s.size() != 4 || s[0] != "users" || s[2] != "clients") continue;
    documents::Query q;
    q.collection = documents::Path{{s[0], s[1], s[2], s[3], "passengers"}};
    auto docs = store.query(q);
    // A failed query adds no deletes for that client.
    if (!docs.ok()) continue;
    for (const auto& d : *docs) {
      documents::Write del;
      del.kind = documents::Write::Kind::Delete;
      del.path = documents::Path{{s[0], s[1], s[2], s[3], "passengers", d.id}};
      more.push_back(std::move(del));
    }
  }
  for (auto& w : more) writes.push_back(std::move(w));
}

}  // namespace tessaro::resources
