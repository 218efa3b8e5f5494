#include "access/rules.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "documents/value.h"

namespace tessaro::access {

namespace {

enum class ClientWrite {
  None,    // server only: the company API, the seed and the `user` command write it
  Whole,   // set, merge set, update and delete of whole documents
  Fields,  // update or merge set of existing documents, touching only the listed top-level fields
};

struct CollectionRule {
  std::string_view collection;  // below users/{uid}, "*" for each document id; "" is users/{uid} itself
  bool client_reads;
  ClientWrite client_writes;
  std::vector<std::string_view> fields;  // for ClientWrite::Fields
  bool client_deletes = false;           // a delete is allowed even where other writes are not
};

// What a client may do in each collection of its own tree. To add a collection, add one row: its path
// below users/{uid} with "*" for document ids (subcollections are rows of their own), whether the
// console reads it, and how it writes it; keep docs/local-backend.md "Access rules" in step. A
// collection without a row is readable and refuses every client write.
const std::vector<CollectionRule>& collection_table() {
  using W = ClientWrite;
  static const std::vector<CollectionRule> rows = {
      // collection                    read  client write  fields
      {"",                             true, W::None,      {}},  // the account: code, role, claims
      // Reservations are never written directly: the company API changes them.
      {"reservations",                 true, W::None,      {}},
      {"reservations/*/offers",        true, W::None,      {}},
      {"reservations/*/job-logs",      true, W::None,      {}},
      {"reservations/*/mails",         true, W::None,      {}},  // mail history, written with the outbox
      // Records the company API writes. The console still deletes clients and merchant accounts,
      // reorders profiles and merchant accounts (`order`), and keeps a profile's covered areas.
      {"clients",                      true, W::None,      {},        true},
      {"clients/*/passengers",         true, W::None,      {}},
      {"company-profiles",             true, W::Fields,    {"order"}},
      {"company-profiles/*/areas",     true, W::Whole,     {}},
      {"merchant-accounts",            true, W::Fields,    {"order"}, true},
      // Change feeds and relationships belong to the server; the console only marks requests read.
      {"live-api-changes",             true, W::None,      {}},
      {"linked-users",                 true, W::None,      {}},
      {"incoming-user-requests",       true, W::Fields,    {"readed", "readed_at"}},
      {"outgoing-user-requests",       true, W::None,      {}},
      {"notifications",                true, W::Fields,    {"readed", "readed_at", "dismissed", "dismissed_at"}},
      // What the console keeps itself.
      {"reports",                      true, W::Whole,     {}},  // saved report presets
      {"docs-library",                 true, W::Whole,     {}},
      // Company resources the console edits directly (rate sheets are the `rates` of vehicle types).
      {"add-ons",                      true, W::Whole,     {}},
      {"bonuses",                      true, W::Whole,     {}},
      {"communities",                  true, W::Whole,     {}},
      {"communities/*/group",          true, W::Whole,     {}},  // community members
      {"fleet",                        true, W::Whole,     {}},
      {"geofences",                    true, W::Whole,     {}},
      {"overrides",                    true, W::Whole,     {}},
      {"service-types",                true, W::Whole,     {}},
      {"taxes",                        true, W::Whole,     {}},
      {"vehicle-types",                true, W::Whole,     {}},
  };
  return rows;
}

bool own_tree(const auth::Principal& who, const documents::Path& path) {
  return path.segments.size() >= 2 && path.segments[0] == "users" && path.segments[1] == who.uid && !who.uid.empty();
}

bool shared_collection(const documents::Path& path) {
  const std::string& top = path.segments[0];
  return top == "statuses" || top == "job-types" || top == "vehicle-types";
}

Error denied(const documents::Path& path, const std::string& why = "") {
  std::string message = "Missing or insufficient permissions for " + path.str() + ".";
  return permission_denied(why.empty() ? message : message + " " + why);
}

// The row of a path in the caller's own tree: "users/U/reservations/R/offers/O" and the collection
// "users/U/reservations/R/offers" both look up "reservations/*/offers"; "users/U" looks up "".
const CollectionRule* rule_for(const documents::Path& path) {
  size_t end = path.is_document() ? path.segments.size() - 1 : path.segments.size();
  std::string key;
  for (size_t i = 2; i < end; ++i) {
    if (i > 2) key += '/';
    key += i % 2 == 1 ? std::string("*") : path.segments[i];
  }
  for (const auto& row : collection_table())
    if (row.collection == key) return &row;
  return nullptr;
}

// The top-level fields a write changes: "a" for an update of "a.b", the keys of a merge set's data.
std::vector<std::string> touched_fields(const documents::Write& write) {
  std::vector<std::string> names;
  const Json* fields = write.kind == documents::Write::Kind::Update ? &write.fields : documents::map_fields(write.data);
  if (!fields) return names;
  for (auto it = fields->begin(); it != fields->end(); ++it) names.push_back(it.key().substr(0, it.key().find('.')));
  return names;
}

}  // namespace

std::optional<Error> check_documents(const auth::Principal& who, const documents::Path& path, Mode mode) {
  if (path.segments.empty()) return denied(path);
  if (own_tree(who, path)) {
    const CollectionRule* rule = rule_for(path);
    if (mode == Mode::Read) return !rule || rule->client_reads ? std::nullopt : std::optional<Error>(denied(path));
    if (rule && rule->client_writes == ClientWrite::Whole) return std::nullopt;
    return denied(path);
  }
  if (mode == Mode::Read && shared_collection(path)) return std::nullopt;
  return denied(path);
}

std::optional<Error> check_write(const auth::Principal& who, const documents::Write& write,
                                 const DocumentExists& exists) {
  const documents::Path& path = write.path;
  if (!own_tree(who, path)) return denied(path);
  const CollectionRule* rule = rule_for(path);
  using Kind = documents::Write::Kind;
  if (rule && rule->client_deletes && write.kind == Kind::Delete) return std::nullopt;
  if (!rule || rule->client_writes == ClientWrite::None) return denied(path, "It is written by the server.");
  if (rule->client_writes == ClientWrite::Whole) return std::nullopt;

  bool partial = write.kind == Kind::Update || (write.kind == Kind::Set && write.merge);
  if (!partial) return denied(path, "Only some of its fields can be changed, with an update.");
  for (const auto& name : touched_fields(write)) {
    bool listed = false;
    for (auto allowed : rule->fields) listed = listed || allowed == name;
    if (!listed) return denied(path, "The field \"" + name + "\" is written by the server.");
  }
  // An update of a missing document fails in the store; a merge set would create one.
  if (write.kind == Kind::Set && !exists(path)) return denied(path, "The document does not exist.");
  return std::nullopt;
}

std::string email_folder(std::string_view email) {
  std::string folder(text::trim(email));
  for (char& c : folder) {
    if (c == '/' || c == '\\') c = '-';
    else c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folder;
}

std::optional<Error> check_files(const auth::Principal& who, const documents::Path& path, Mode) {
  if (own_tree(who, path)) return std::nullopt;
  // The console files logos, vehicle files and agreements under the signed-in e-mail; only the
  // account that has verified that e-mail owns the folder.
  if (who.email_verified && path.segments.size() >= 2 && path.segments[0] == "users" && !who.email.empty() &&
      path.segments[1] == email_folder(who.email))
    return std::nullopt;
  return Error{"storage/unauthorized", "Missing or insufficient permissions for " + path.str() + "."};
}

}  // namespace tessaro::access
