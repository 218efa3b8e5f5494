/*
 * Manages partner relationships between accounts: searching for a counterpart, sending, accepting,
 * rejecting and withdrawing requests, unlinking, and reading what a counterpart shares. Each
 * mutating call holds the document store's mutex and checks the caller's collections with
 * find_entry. It gathers every affected document on both sides into one Write list and hands that
 * list to a single commit; delete_twins catches duplicates keyed by id or by `uid`. Entries
 * written about a counterpart come from party_card, built from its account claims and users/{uid}
 * document, and link_entry adds a driver's fleet.
 */
#include "partners/relations.h"

#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "common/text.h"
#include "documents/value.h"
#include "platform/crypto.h"

namespace tessaro::partners {

namespace {

using documents::Path;
using documents::Write;

const char* const kCollections[] = {kIncoming, kOutgoing, kLinked};

Path path_of(std::initializer_list<std::string> segments) { return Path{segments}; }

// An id from a request names one document: one valid path segment.
bool valid_id(const std::string& id) {
  // Caps ids at 256 characters and has the path parser read "x/<id>". Exactly two segments means
  // the id held no slash and was accepted as one document name, so a request id cannot reach
  // another collection or document.
  if (id.empty() || id.size() > 256) return false;
  auto path = documents::parse_document_path("x/" + id);
  return path.ok() && path->segments.size() == 2;
}

Json server_time() { return Json{{"$serverTimestamp", true}}; }

Write set_write(Path path, Json data) {
  Write w;
  w.kind = Write::Kind::Set;
  w.path = std::move(path);
  w.data = std::move(data);
  return w;
}

Write delete_write(Path path) {
  Write w;
  w.kind = Write::Kind::Delete;
  w.path = std::move(path);
  return w;
}

Write update_write(Path path, Json fields) {
  Write w;
  w.kind = Write::Kind::Update;
  w.path = std::move(path);
  w.fields = std::move(fields);
  return w;
}

// Absent or non-string values read as empty, so callers test for emptiness rather than type.
std::string text_of(const Json* value) {
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Tries each field path in order and returns the first whose trimmed text is non-empty. For
// example, {"general.phone", "phone"} prefers the nested phone and falls back to the top-level
// one.
std::string first_text(const Json& data, std::initializer_list<const char*> fields) {
  for (const char* f : fields)
    if (auto t = text::trim(text_of(documents::get_field(data, f))); !t.empty()) return t;
  return "";
}

std::string claim(const Json& claims, const char* key) {
  auto it = claims.find(key);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A role matches through `activeRole`, through `role`, or through any `roles` item that is either
// the role name itself or an object whose `slug` is that name.
bool claims_have_role(const Json& claims, const std::string& role) {
  if (claim(claims, "activeRole") == role || claim(claims, "role") == role) return true;
  if (auto roles = claims.find("roles"); roles != claims.end() && roles->is_array())
    for (const Json& r : *roles)
      if ((r.is_string() && r.get<std::string>() == role) ||
          (r.is_object() && r.contains("slug") && r["slug"].is_string() && r["slug"].get<std::string>() == role))
        return true;
  return false;
}

// An empty uid answers nullopt before the accounts table is touched.
std::optional<auth::Account> account_of(Stores s, const std::string& uid) {
  if (uid.empty()) return std::nullopt;
  auth::AccountStore accounts(s.db);
  return accounts.find_by_uid(uid);
}

// The stored users/{uid} document (typed values), or an empty map.
Json user_document(Stores s, const std::string& uid) {
  auto doc = s.documents.get(path_of({"users", uid}));
  return doc && doc->is_object() ? *doc : Json::object();
}

// A failed query reads as an empty collection, so callers cannot tell an error from a collection
// with no documents.
std::vector<documents::Document> collection(Stores s, std::initializer_list<std::string> segments) {
  documents::Query q;
  q.collection = path_of(segments);
  auto docs = s.documents.query(q);
  return docs.ok() ? std::move(docs.value()) : std::vector<documents::Document>{};
}

// The account's vehicles (typed values), each with its document id.
Json fleet_of(Stores s, const std::string& uid) {
  Json fleet = Json::array();
  for (auto& d : collection(s, {"users", uid, "fleet"})) {
    Json data = d.data;
    // The document id is added only when the data has no `id` of its own, so a stored `id` wins.
    if (!data.contains("id")) data["id"] = d.id;
    fleet.push_back(std::move(data));
  }
  return fleet;
}

// Company profiles a counterpart shows: the users document's own `profiles`, else its company
// profiles by name and phone.
Json profiles_of(Stores s, const std::string& uid, const Json& user_doc) {
  // A stored `profiles` array is returned as it is. Only when it is absent or not an array are the
  // company-profiles documents reduced to name and phone, each wrapped as {id, data}.
  if (const Json* own = documents::get_field(user_doc, "profiles"); own && own->is_array()) return *own;
  Json profiles = Json::array();
  for (auto& d : collection(s, {"users", uid, "company-profiles"})) {
    Json data = Json::object();
    if (auto name = first_text(d.data, {"name"}); !name.empty()) data["name"] = name;
    if (auto phone = first_text(d.data, {"general.phone", "phone"}); !phone.empty())
      data["general"] = Json{{"phone", phone}};
    profiles.push_back(Json{{"id", d.id}, {"data", std::move(data)}});
  }
  return profiles;
}

// What one account shows of itself to a counterpart, from its account and users/{uid} document.
// nullopt when neither exists.
std::optional<Json> party_card(Stores s, const std::string& uid) {
  auto account = account_of(s, uid);
  Json user_doc = user_document(s, uid);
  // Either source alone is enough: a counterpart with only an account gets a card from claims and
  // account fields, and one with only a users document gets it from that document.
  if (!account && user_doc.empty()) return std::nullopt;
  Json claims = account ? account->claims : Json::object();
  // Each field tries the active claim, then the plain claim, then the document field. For example,
  // role comes from `activeRole`, else from `role` in the claims, else from the document's `role`.
  auto from_claims_or_doc = [&](const char* active, const char* plain, const char* doc_field) {
    std::string v = claim(claims, active);
    if (v.empty()) v = claim(claims, plain);
    if (v.empty()) v = first_text(user_doc, {doc_field});
    return v;
  };
  Json card = Json::object();
  card["uid"] = uid;
  card["email"] = account ? account->email : first_text(user_doc, {"email", "general.email"});
  card["role"] = from_claims_or_doc("activeRole", "role", "role");
  card["subrole"] = from_claims_or_doc("activeSubrole", "subrole", "subrole");
  card["code"] = from_claims_or_doc("code", "code", "code");
  card["name"] = first_text(user_doc, {"general.name", "name", "companyName"});
  card["lastname"] = first_text(user_doc, {"general.lastname", "lastname"});
  std::string display = first_text(user_doc, {"general.displayName", "displayName", "companyName"});
  // The account's display name is used only when no document field gives one.
  if (display.empty() && account) display = account->display_name;
  card["displayName"] = display;
  Json phones = Json::array();
  // Phones come from a stored `phones` array if there is one, else the document's single phone,
  // else the account's phone number, else [].
  if (const Json* own = documents::get_field(user_doc, "phones"); own && own->is_array()) {
    phones = *own;
  } else if (auto phone = first_text(user_doc, {"general.phone", "phone"}); !phone.empty()) {
    phones.push_back(phone);
  } else if (account && !account->phone_number.empty()) {
    phones.push_back(account->phone_number);
  }
  card["phones"] = std::move(phones);
  const Json* areas = documents::get_field(user_doc, "areas");
  card["areas"] = areas && areas->is_array() ? *areas : Json::array();
  card["profiles"] = profiles_of(s, uid, user_doc);
  return card;
}

struct Entry {
  std::string id;
  Json data;  // typed values
  // The counterpart is the entry's `uid` field when it is set. Otherwise it is the document id,
  // which send_request writes as the counterpart's uid.
  std::string counterpart() const {
    auto uid = text_of(documents::get_field(data, "uid"));
    return uid.empty() ? id : uid;
  }
};

// The caller's entry by document id, or the one whose `uid` is that id.
std::optional<Entry> find_entry(Stores s, const std::string& owner, const char* name, const std::string& id) {
  // Invalid ids answer nullopt before any path is built. A direct get by id is tried first, and
  // only then is the collection queried for one entry whose `uid` equals the id, so callers may
  // name an entry either way.
  if (!valid_id(id)) return std::nullopt;
  if (auto doc = s.documents.get(path_of({"users", owner, name, id}))) return Entry{id, *doc};
  documents::Query q;
  q.collection = path_of({"users", owner, name});
  q.where.push_back({"uid", documents::Op::Equal, Json(id)});
  q.limit = 1;
  if (auto docs = s.documents.query(q); docs.ok() && !docs->empty()) return Entry{docs->front().id, docs->front().data};
  return std::nullopt;
}

// Deletes of every entry in users/{owner}/{name} that stands for `counterpart` (by id or by `uid`).
void delete_twins(Stores s, const std::string& owner, const char* name, const std::string& counterpart,
                  std::vector<Write>& writes) {
  std::set<std::string> ids;
  // Collecting ids in a set means a document found both by id and by `uid` is deleted once.
  if (s.documents.get(path_of({"users", owner, name, counterpart}))) ids.insert(counterpart);
  documents::Query q;
  q.collection = path_of({"users", owner, name});
  q.where.push_back({"uid", documents::Op::Equal, Json(counterpart)});
  if (auto docs = s.documents.query(q); docs.ok())
    for (const auto& d : *docs) ids.insert(d.id);
  for (const auto& id : ids) writes.push_back(delete_write(path_of({"users", owner, name, id})));
}

// True when any of the owner's three collections holds an entry for the counterpart, by id or by
// `uid`.
bool related(Stores s, const std::string& owner, const std::string& counterpart) {
  for (const char* name : kCollections)
    if (find_entry(s, owner, name, counterpart)) return true;
  return false;
}

// A link entry for `uid` as its counterpart sees it; a driver's carries its fleet and areas. Falls
// back to the stored request entry for a counterpart that has no account here.
Json link_entry(Stores s, const std::string& uid, const Json& stored_entry) {
  Json entry;
  if (auto card = party_card(s, uid)) {
    entry = std::move(*card);
    // Only a counterpart whose card role is exactly "driver" carries its fleet.
    if (text_of(documents::get_field(entry, "role")) == "driver") entry["fleet"] = fleet_of(s, uid);
  } else {
    // Without a card, the stored request entry is reused without its read and rejection markers,
    // and `uid` is set to the counterpart.
    entry = stored_entry.is_object() ? stored_entry : Json::object();
    entry.erase("readed");
    entry.erase("readed_at");
    entry.erase("rejected");
    entry["uid"] = uid;
  }
  // Both branches end with a fresh timestamp, which replaces any timestamp the stored entry
  // carried.
  entry["timestamp"] = server_time();
  return entry;
}

std::string display_name(const Json& card) {
  auto name = first_text(card, {"displayName"});
  // Falls back through displayName, then "name lastname" trimmed (so a missing lastname leaves no
  // trailing space), then e-mail, then the fixed text "A partner".
  if (name.empty()) name = text::trim(first_text(card, {"name"}) + " " + first_text(card, {"lastname"}));
  if (name.empty()) name = first_text(card, {"email"});
  return name.empty() ? "A partner" : name;
}

Status commit(Stores s, const std::vector<Write>& writes) {
  auto done = s.documents.commit(writes);
  if (!done.ok()) return done.error();
  return Ok{};
}

Error entry_missing() { return not_found("This partner entry no longer exists."); }

}  // namespace

Json presence_only(const Json& plain) {
  if (plain.is_null()) return plain;
  // Blank strings stay blank and nulls stay null, so a reader can still tell an absent value from
  // a present one. For example, {"phone": " ", "age": 0} becomes {"phone": " ", "age":
  // "provided"}.
  if (plain.is_string()) return text::trim(plain.get<std::string>()).empty() ? plain : Json(kPresenceMarker);
  if (plain.is_array()) {
    Json out = Json::array();
    for (const Json& item : plain) out.push_back(presence_only(item));
    return out;
  }
  if (plain.is_object()) {
    Json out = Json::object();
    for (auto it = plain.begin(); it != plain.end(); ++it) out[it.key()] = presence_only(it.value());
    return out;
  }
  return Json(kPresenceMarker);  // numbers (0 included) and booleans are present
}

Json search(Stores s, const Actor& actor, const std::string& raw_term) {
  Json users = Json::array();
  std::string term = text::trim(raw_term);
  if (term.empty()) return users;
  std::vector<auth::Account> found;
  auth::AccountStore accounts(s.db);
  // A term containing '@' is looked up as a normalised e-mail. Any other term is matched exactly
  // against the `code` claim in the accounts table, which can yield several accounts.
  if (term.find('@') != std::string::npos) {
    if (auto a = accounts.find_by_email(auth::normalize_email(term))) found.push_back(*a);
  } else {
    std::vector<std::string> uids;
    {
      // The database mutex is held only while the statement runs; the accounts are loaded after it
      // is released.
      std::lock_guard lock(s.db.mutex());
      auto st = s.db.prepare("SELECT uid FROM accounts WHERE json_extract(claims, '$.code') = ?1");
      st.bind(1, term);
      while (st.step()) uids.push_back(st.text(0));
    }
    for (const auto& uid : uids)
      if (auto a = accounts.find_by_uid(uid)) found.push_back(*a);
  }
  for (const auto& a : found) {
    // Unverified accounts and the caller itself are dropped here, after the lookup.
    if (!a.email_verified || a.uid == actor.uid) continue;
    Json custom = Json::object();
    // Only these role and code claims are copied into customClaims; other claim keys are not
    // returned.
    for (const char* key : {"activeRole", "role", "roles", "activeSubrole", "subrole", "code"})
      if (a.claims.contains(key)) custom[key] = a.claims[key];
    Json user_doc = user_document(s, a.uid);
    std::string name = a.display_name;
    if (name.empty()) name = first_text(user_doc, {"displayName", "companyName"});
    users.push_back(Json{{"auth", {{"uid", a.uid}, {"email", a.email}, {"displayName", name},
                                   {"customClaims", std::move(custom)}}},
                         {"profiles", documents::plain_value(profiles_of(s, a.uid, user_doc))}});
  }
  return users;
}

Status send_request(Stores s, const Actor& actor, const std::string& receiver_uid) {
  std::lock_guard lock(s.documents.mutex());  // the checks and the commit see the same state
  if (!valid_id(receiver_uid)) return invalid_argument("The request needs the receiver's account id.");
  if (receiver_uid == actor.uid) return Error{"already-exists", "You cannot send a request to your own account."};
  auto receiver = account_of(s, receiver_uid);
  if (!receiver || !receiver->email_verified) return not_found("No verified account has this id.");
  // Checking both directions refuses a request when either side already holds the other in its
  // incoming, outgoing or linked collection.
  if (related(s, actor.uid, receiver_uid) || related(s, receiver_uid, actor.uid))
    return Error{"already-exists", "A relationship with this account already exists."};
  auto sender_card = party_card(s, actor.uid);
  auto receiver_card = party_card(s, receiver_uid);
  // The sender may have neither an account nor a users document; then there is no card to write
  // and the call answers not-found.
  if (!sender_card || !receiver_card) return not_found("No verified account has this id.");

  Json incoming = *sender_card;
  incoming["readed"] = false;
  incoming["timestamp"] = server_time();
  Json outgoing = *receiver_card;
  outgoing["timestamp"] = server_time();
  Json notification{{"message", display_name(*sender_card) + " sent you a partner request"},
                    {"type", "user-linking"},
                    {"typeLabel", "Partner request"},
                    {"user", {{"uid", actor.uid}, {"email", (*sender_card)["email"]}}},
                    {"created_at", server_time()},
                    {"readed", false},
                    {"readed_at", nullptr},
                    {"dismissed", false},
                    {"dismissed_at", nullptr}};
  std::vector<Write> writes;
  // The incoming entry is keyed by the sender's uid and the outgoing one by the receiver's uid, so
  // each side's entry id is the counterpart's uid. The notification gets a fresh random id.
  writes.push_back(set_write(path_of({"users", receiver_uid, kIncoming, actor.uid}), std::move(incoming)));
  writes.push_back(set_write(path_of({"users", actor.uid, kOutgoing, receiver_uid}), std::move(outgoing)));
  writes.push_back(set_write(path_of({"users", receiver_uid, "notifications", crypto::random_id(20)}),
                             std::move(notification)));
  return commit(s, writes);
}

Status accept_request(Stores s, const Actor& actor, const std::string& entry_id) {
  std::lock_guard lock(s.documents.mutex());
  auto entry = find_entry(s, actor.uid, kIncoming, entry_id);
  if (!entry) return entry_missing();
  const std::string other = entry->counterpart();
  // An entry that names the caller itself is refused, so no account is ever linked to itself.
  if (other == actor.uid) return invalid_argument("An account cannot link to itself.");
  std::vector<Write> writes;
  // Both pending sides go, also a request the caller had sent the other way.
  delete_twins(s, actor.uid, kIncoming, other, writes);
  delete_twins(s, actor.uid, kOutgoing, other, writes);
  delete_twins(s, other, kOutgoing, actor.uid, writes);
  delete_twins(s, other, kIncoming, actor.uid, writes);
  // The caller's link is built from the counterpart's current card, falling back to the stored
  // request. The counterpart's link gets an empty fallback, which yields only uid and timestamp if
  // the caller has no card.
  writes.push_back(set_write(path_of({"users", actor.uid, kLinked, other}), link_entry(s, other, entry->data)));
  writes.push_back(set_write(path_of({"users", other, kLinked, actor.uid}), link_entry(s, actor.uid, Json())));
  return commit(s, writes);
}

Status reject_request(Stores s, const Actor& actor, const std::string& entry_id) {
  std::lock_guard lock(s.documents.mutex());
  auto entry = find_entry(s, actor.uid, kIncoming, entry_id);
  if (!entry) return entry_missing();
  // Only marks this entry rejected. The sender's outgoing entry is untouched, and find_entry still
  // finds the rejected entry, so accept_request can act on it later.
  return commit(s, {update_write(path_of({"users", actor.uid, kIncoming, entry->id}), Json{{"rejected", true}})});
}

Status unlink(Stores s, const Actor& actor, const std::string& entry_id) {
  std::lock_guard lock(s.documents.mutex());
  auto entry = find_entry(s, actor.uid, kLinked, entry_id);
  if (!entry) return entry_missing();
  std::vector<Write> writes{delete_write(path_of({"users", actor.uid, kLinked, entry->id}))};
  const std::string other = entry->counterpart();
  // A self-referencing entry deletes only the caller's side. Otherwise every link the counterpart
  // holds for the caller, by id or `uid`, is deleted in the same commit.
  if (other != actor.uid) delete_twins(s, other, kLinked, actor.uid, writes);
  return commit(s, writes);
}

Status withdraw_request(Stores s, const Actor& actor, const std::string& entry_id) {
  std::lock_guard lock(s.documents.mutex());
  auto entry = find_entry(s, actor.uid, kOutgoing, entry_id);
  if (!entry) return entry_missing();
  std::vector<Write> writes{delete_write(path_of({"users", actor.uid, kOutgoing, entry->id}))};
  const std::string other = entry->counterpart();
  // As in unlink, the receiver's incoming entries naming the caller go in the same commit, unless
  // the entry points back at the caller.
  if (other != actor.uid) delete_twins(s, other, kIncoming, actor.uid, writes);
  return commit(s, writes);
}

Json shared_drivers(Stores s, const Actor& actor, const Json& requested) {
  Json drivers = Json::array();
  if (!requested.is_array()) return drivers;
  std::set<std::string> seen;
  for (const Json& item : requested) {
    // Each item may be a uid string or an object with a `uid`. Anything else reads as empty and is
    // skipped by valid_id.
    std::string uid = item.is_string() ? item.get<std::string>() : text_of(item.is_object() && item.contains("uid")
                                                                                ? &item["uid"] : nullptr);
    // `seen` drops repeated uids, so each driver appears once, in request order.
    if (!valid_id(uid) || uid == actor.uid || !seen.insert(uid).second) continue;
    auto linked = find_entry(s, actor.uid, kLinked, uid);
    // `linked` is kept apart because only a link entry unlocks real values below. A pending
    // request in either direction still admits the driver, but with masked values.
    std::optional<Entry> entry = linked;
    if (!entry) entry = find_entry(s, actor.uid, kIncoming, uid);
    if (!entry) entry = find_entry(s, actor.uid, kOutgoing, uid);
    if (!entry) continue;  // only counterparts the caller has a relationship with
    auto account = account_of(s, uid);
    // Driver status comes from the account's claims when an account exists, else from the role
    // stored on the entry.
    bool driver = account ? claims_have_role(account->claims, "driver")
                          : text_of(documents::get_field(entry->data, "role")) == "driver";
    if (!driver) continue;
    Json profile = documents::plain_value(user_document(s, uid));
    Json fleet = documents::plain_value(fleet_of(s, uid));
    Json areas = profile.contains("areas") && profile["areas"].is_array() ? profile["areas"] : Json::array();
    // Areas come from the driver's users document. The stored entry's areas are used when the
    // document has none or an empty array.
    if (areas.empty()) {
      Json stored = documents::plain_value(entry->data);
      if (stored.contains("areas") && stored["areas"].is_array()) areas = stored["areas"];
    }
    if (!linked) {  // no personal data before both sides agreed
      profile = presence_only(profile);
      fleet = presence_only(fleet);
      areas = presence_only(areas);
    }
    drivers.push_back(Json{{"uid", uid}, {"userProfile", std::move(profile)}, {"fleet", std::move(fleet)},
                           {"areas", std::move(areas)}});
  }
  return drivers;
}

Result<Json> shared_info(Stores s, const Actor& actor, const std::string& partner_uid) {
  // All three failures share one permission-denied message, so the caller cannot tell a bad id
  // from an unlinked account.
  if (!valid_id(partner_uid) || partner_uid == actor.uid || !find_entry(s, actor.uid, kLinked, partner_uid))
    return permission_denied(kNotLinkedMessage);
  Json info = documents::plain_value(user_document(s, partner_uid));
  Json fleet = documents::plain_value(fleet_of(s, partner_uid));
  // An empty fleet is left out. The answer is JSON null only when neither the document nor the
  // fleet has content.
  if (!fleet.empty()) info["fleet"] = std::move(fleet);
  if (info.empty()) return Json(nullptr);
  return info;
}

}  // namespace tessaro::partners
