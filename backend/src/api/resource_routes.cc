// The company API's resource endpoints: clients with their passengers, company profiles with their
// covered areas, merchant accounts and the user-data refresh. The tenant is the caller's uid; uids in
// bodies are ignored. Every body is checked whole before the one commit that writes it, so a bad body
// writes nothing. Merchant secrets (the Stripe secret key, the PayFlow password) live in a table of
// their own that no document read reaches; documents carry only markers of them.
#include <mutex>
#include <set>

#include "api/api_routes.h"
#include "common/text.h"
#include "documents/value.h"
#include "platform/crypto.h"
#include "resources/secrets.h"
#include "widget/rules_markup.h"

namespace tessaro::api {

namespace {

using documents::Path;
using documents::Write;

// Builds a document path from the segments in order, such as {"users", uid, "clients", id}.
Path path_of(std::initializer_list<std::string> segments) { return Path{segments}; }

// A document id taken from a body: refused when it could not be one path segment.
bool valid_id(const std::string& id) {
  // Ids are refused when empty, longer than 200 characters, "." or "..". Parsing "c/" + id as a
  // document path refuses any id that would not stay one segment, for example one containing a
  // slash.
  if (id.empty() || id.size() > 200 || id == "." || id == "..") return false;
  return documents::parse_document_path("c/" + id).ok();
}

// A Set write, which the commit applies to the whole document at path with data.
Write set_write(Path path, Json data) {
  Write w;
  w.kind = Write::Kind::Set;
  w.path = std::move(path);
  w.data = std::move(data);
  return w;
}

// A Delete write for the document at path; it carries no data.
Write delete_write(Path path) {
  Write w;
  w.kind = Write::Kind::Delete;
  w.path = std::move(path);
  return w;
}

// Returns a copy of body[key] only when it is an object that passes document validation with no
// sentinels allowed. The error names the key, such as "client".
Result<Json> object_field(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_object()) return invalid_argument(std::string("The body needs a \"") + key + "\" record.");
  if (auto err = documents::validate_document_data(*it, documents::Sentinels::None))
    return invalid_argument(std::string("The \"") + key + "\" record is not valid: " + *err + ".");
  return *it;
}

// A list of records; absent or null is an empty list.
Result<Json> list_field(const Json& body, const char* key) {
  auto it = body.find(key);
  // Any present value that is neither null nor an array is refused; the elements themselves are
  // checked by the callers.
  if (it == body.end() || it->is_null()) return Json::array();
  if (!it->is_array()) return invalid_argument(std::string("\"") + key + "\" must be a list.");
  return *it;
}

// Absent or non-text values give an empty string, which valid_id then refuses.
std::string text_field(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? text::trim(it->get<std::string>()) : std::string();
}

// The plain fields of a stored document (maps unwrapped one level).
Json fields_of(const Json& data) {
  // When the stored data is not a map, map_fields gives null and the result is an empty object, so
  // every stored field reads as absent.
  const Json* fields = documents::map_fields(data);
  return fields ? *fields : Json::object();
}

// Walks nested stored maps one key per step, so {"tlcBaseClaim", "status"} reads status inside the
// tlcBaseClaim map. Returns null as soon as a step is missing or is not a map.
const Json* plain_path(const Json& data, std::initializer_list<const char*> steps) {
  const Json* at = &data;
  for (const char* step : steps) {
    const Json* fields = documents::map_fields(*at);
    if (!fields) return nullptr;
    auto it = fields->find(step);
    if (it == fields->end()) return nullptr;
    at = &*it;
  }
  return at;
}

// Empty when the path is missing or its value is not text.
std::string plain_text(const Json& data, std::initializer_list<const char*> steps) {
  const Json* v = plain_path(data, steps);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// True only when the value at the path is the boolean true.
bool plain_true(const Json& data, std::initializer_list<const char*> steps) {
  const Json* v = plain_path(data, steps);
  return v && v->is_boolean() && v->get<bool>();
}

// The commit runs step, when given, inside the same transaction. Only a successful commit answers
// 200 with answer; a failed one answers its error.
http::Response committed(app::Backend& backend, const std::vector<Write>& writes, Json answer,
                         const documents::DocumentStore::TransactionStep& step = {}) {
  auto done = backend.documents().commit(writes, step);
  if (!done.ok()) return http::error_response(done.error());
  return http::json_response(200, answer);
}

// --- clients ------------------------------------------------------------------------------------

Json default_passenger(const Json& client) {
  // Copies five contact fields from the client, using "" where the client lacks one, and marks the
  // passenger as the default and as individual.
  Json p = Json::object();
  for (const char* key : {"firstName", "lastName", "email", "phone", "additionalPhone"})
    p[key] = client.contains(key) ? client[key] : Json("");
  p["default"] = true;
  p["individual"] = true;
  return p;
}

// Passenger writes under one client: a passenger's `id` names its document there (a new one gets a
// generated id), so a body can never reach another client's passengers.
Result<std::vector<Write>> passenger_writes(const std::string& uid, const std::string& client_id, const Json& list,
                                           documents::DocumentStore* store = nullptr) {
  // Every passenger is checked before the list is returned, so one bad passenger refuses the whole
  // body and nothing is written.
  std::vector<Write> writes;
  for (const Json& p : list) {
    if (!p.is_object()) return invalid_argument("Each passenger must be a record.");
    if (auto err = documents::validate_document_data(p, documents::Sentinels::None))
      return invalid_argument("A passenger is not valid: " + *err + ".");
    // Only a non-empty string id counts as stated. A missing, empty or non-text id gets a fresh
    // 20-character id.
    std::string id = p.contains("id") && p["id"].is_string() ? p["id"].get<std::string>() : std::string();
    bool stated = !id.empty();
    if (id.empty()) id = crypto::random_id(20);
    if (!valid_id(id)) return invalid_argument("A passenger id is not valid.");
    // On an update (`store` given) a stated id must be one of this client's passengers: an id taken
    // from another client is refused rather than turned into a passenger here.
    if (stated && store && !store->get(path_of({"users", uid, "clients", client_id, "passengers", id})))
      return invalid_argument("A passenger does not belong to this client.");
    // The id names the document, so it is dropped from the stored fields.
    Json data = p;
    data.erase("id");
    writes.push_back(set_write(path_of({"users", uid, "clients", client_id, "passengers", id}), std::move(data)));
  }
  return writes;
}

// --- company profiles ---------------------------------------------------------------------------

const char* const kProfileServerOwned[] = {"ownerUserId", "tlcBaseClaim", "commercialPartner"};

// A grant gives dispatch authority only when its status is approved and both dispatchEligible and
// dispatchEnabled are true. A commercialPartner grant also needs paymentStatus funded, so an
// approved, enabled partner with paymentStatus pending has none.
bool approved_dispatch(const Json& profile, const char* key) {
  if (plain_text(profile, {key, "status"}) != "approved") return false;
  if (!plain_true(profile, {key, "dispatchEligible"}) || !plain_true(profile, {key, "dispatchEnabled"})) return false;
  return std::string(key) != "commercialPartner" || plain_text(profile, {key, "paymentStatus"}) == "funded";
}

// Either grant is enough to hold dispatch authority.
bool has_dispatch_authority(const Json& profile) {
  return approved_dispatch(profile, "tlcBaseClaim") || approved_dispatch(profile, "commercialPartner");
}

// The widget shows the cancellation rules on customers' sites: only bold text and plain links survive.
void escape_cancellation_rules(Json& profile) {
  // Only webwidget.cancelationRules is rewritten, and only when it is text. A missing or
  // non-object webwidget leaves the profile unchanged.
  auto widget = profile.find("webwidget");
  if (widget == profile.end() || !widget->is_object()) return;
  auto rules = widget->find("cancelationRules");
  if (rules != widget->end() && rules->is_string()) *rules = widget::escape_rules_markup(rules->get<std::string>());
}

// Lists of rings cannot nest in a document: `paths` is stored as the map "0", "1", ... of rings.
Result<Json> area_document(const Json& area) {
  // For example, paths [[a,b],[c]] is stored as {"0":[a,b],"1":[c]}. The area's id is dropped
  // because it names the document, and validation runs on the converted data.
  if (!area.is_object()) return invalid_argument("Each area must be a record.");
  Json data = area;
  data.erase("id");
  if (auto it = data.find("paths"); it != data.end() && it->is_array()) {
    Json indexed = Json::object();
    for (size_t i = 0; i < it->size(); ++i) indexed[std::to_string(i)] = (*it)[i];
    *it = std::move(indexed);
  }
  if (auto err = documents::validate_document_data(data, documents::Sentinels::None))
    return invalid_argument("An area is not valid: " + *err + ".");
  return data;
}

Result<std::string> profile_id_of(const Json& body) {
  // text_field trims first, so " abc " names profile abc.
  std::string id = text_field(body, "companyProfileId");
  if (!valid_id(id)) return invalid_argument("The body needs a \"companyProfileId\".");
  return id;
}

// A failed query counts as zero documents.
size_t count_query(documents::DocumentStore& store, documents::Query q) {
  auto docs = store.query(q);
  return docs.ok() ? docs->size() : 0;
}

// The length of a stored top-level list, or 0 when the field is missing or not a list.
size_t list_size(const Json& profile, const char* key) {
  const Json* v = plain_path(profile, {key});
  return v && v->is_array() ? v->size() : 0;
}

// The preflight answer for the console, plus the blockers, the trimmed profile name the delete
// confirmation must match, and the area ids a delete removes.
struct Preflight {
  Json answer;
  Json blockers = Json::array();
  std::string name;
  std::vector<std::string> area_ids;
};

// Both the preflight endpoint and the delete call this while holding the documents lock. The name
// and blockers a delete checks, and the areas it removes, therefore come from the same read.
Result<Preflight> preflight(documents::DocumentStore& store, const std::string& uid, const std::string& id) {
  auto stored = store.get(path_of({"users", uid, "company-profiles", id}));
  if (!stored) return not_found("This company profile no longer exists.");
  Preflight p;
  p.name = text::trim(plain_text(*stored, {"name"}));
  // A name that is blank after trimming falls back to displayName.
  if (p.name.empty()) p.name = text::trim(plain_text(*stored, {"displayName"}));

  documents::Query profiles;
  profiles.collection = path_of({"users", uid, "company-profiles"});
  // A company with this as its only profile gets the last-company-profile blocker. So does one
  // whose profile count fails, since count_query reads a failed query as zero.
  if (count_query(store, profiles) <= 1)
    p.blockers.push_back({{"id", "last-company-profile"}, {"code", "last-company-profile"},
                          {"message", "The last company profile of a company cannot be deleted."}});
  if (has_dispatch_authority(*stored))
    p.blockers.push_back({{"id", "dispatch-authority"}, {"code", "dispatch-authority"},
                          {"message", "This company profile holds dispatch authority and cannot be deleted."}});

  documents::Query reservations;
  reservations.collection = path_of({"users", uid, "reservations"});
  // Reservations belong to this profile when their companyProfileId equals its id.
  reservations.where.push_back({"companyProfileId", documents::Op::Equal, Json(id)});
  documents::Query areas;
  areas.collection = path_of({"users", uid, "company-profiles", id, "areas"});
  // A failed area query leaves the id list empty, so no area deletes are queued.
  if (auto docs = store.query(areas); docs.ok())
    for (const auto& d : *docs) p.area_ids.push_back(d.id);
  // The set counts a merchant id once even when both fields name it, so the same id in
  // merchantAccount and commerce.merchantAccountId counts 1.
  std::set<std::string> merchants;
  for (auto m : {plain_text(*stored, {"merchantAccount"}), plain_text(*stored, {"commerce", "merchantAccountId"})})
    if (!m.empty()) merchants.insert(m);

  // dispatcherReservations and autoBookers are always reported as 0 here.
  Json impact{{"ownerReservations", count_query(store, reservations)},
              {"selectedResources",
               {{"serviceTypes", list_size(*stored, "serviceTypes")},
                {"vehicleTypes", list_size(*stored, "vehicleTypes")},
                {"merchantAccounts", merchants.size()}}},
              {"areas", p.area_ids.size()},
              {"dispatcherProfiles", list_size(*stored, "dispatchers")},
              {"dispatcherReservations", 0},
              {"autoBookers", 0},
              {"websiteDomain", plain_text(*stored, {"webwidget", "websiteDomain"})}};
  // canDelete is true only when no blocker was found.
  p.answer = Json{{"canDelete", p.blockers.empty()}, {"companyProfileName", p.name},
                  {"blockers", p.blockers}, {"impact", std::move(impact)}};
  return p;
}

// --- merchant accounts --------------------------------------------------------------------------

// Markers the document carries instead of the secrets; the client never sets them.
const char* const kMerchantServerOwned[] = {"id", "secret", "hasSecret", "secretLast4", "secretRef", "secretName",
                                            "secretMetadata", "hasPassword"};

// The account fields to store, with the secret and password held apart for the secret table.
struct MerchantInput {
  Json account;
  std::string secret;    // blank keeps the stored one
  std::string password;  // PayFlow `credentials.password`; blank keeps the stored one
};

// A top-level secret wins. A null one counts as absent, and a non-text one is refused.
Result<MerchantInput> merchant_input(const Json& body) {
  auto account = object_field(body, "account");
  if (!account.ok()) return account.error();
  MerchantInput in;
  in.account = *account;
  if (auto it = body.find("secret"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) return invalid_argument("\"secret\" must be text.");
    in.secret = text::trim(it->get<std::string>());
  }
  // account.secret is used only when the top-level secret is blank after trimming.
  if (auto it = in.account.find("secret"); it != in.account.end() && it->is_string() && in.secret.empty())
    in.secret = text::trim(it->get<std::string>());
  // Drops every server-owned marker, including account.secret after it was read above, so a body
  // cannot set hasSecret or secretLast4 itself.
  for (const char* key : kMerchantServerOwned) in.account.erase(key);
  if (auto c = in.account.find("credentials"); c != in.account.end() && c->is_object()) {
    if (auto pw = c->find("password"); pw != c->end()) {
      // The password leaves the credentials map whatever its type. Only text becomes the new
      // password, and it is not trimmed.
      if (pw->is_string()) in.password = pw->get<std::string>();
      c->erase(pw);
    }
  }
  return in;
}

http::Response save_merchant(ApiContext& c, const std::string& id, bool creating) {
  auto body = http::parse_json_body(c.request);
  if (!body.ok()) return http::error_response(body.error());
  auto in = merchant_input(*body);
  if (!in.ok()) return http::error_response(in.error());
  auto& store = c.backend.documents();
  auto& db = c.backend.database();
  const std::string& uid = c.actor.uid;
  Path path = path_of({"users", uid, "merchant-accounts", id});

  // The lock is held from the existence check through the commit, so the secret lookups, the
  // markers and the commit all see one state.
  std::lock_guard lock(store.mutex());
  // The secret table must exist before stored_secret reads it.
  resources::ensure_secret_table(db);
  // An update needs an existing document; a create skips this check.
  if (!creating && !store.get(path)) return http::error_response(404, "not-found", "This merchant account no longer exists.");
  // A blank incoming secret keeps the stored one, so the markers describe whatever secret will be
  // in the table.
  std::string secret = in->secret.empty() ? resources::stored_secret(db, uid, id, "secret").value_or("") : in->secret;
  bool has_password = !in->password.empty() || resources::stored_secret(db, uid, id, "password").has_value();
  Json data = std::move(in->account);
  data["hasSecret"] = !secret.empty();
  // A secret ending in "wxyz" stores secretLast4 "wxyz"; a secret shorter than 4 characters stores
  // an empty string.
  data["secretLast4"] = secret.size() >= 4 ? secret.substr(secret.size() - 4) : std::string();
  data["hasPassword"] = has_password;
  std::vector<Write> writes{set_write(path, std::move(data))};
  // In the commit's transaction: the document and its secrets are written together or not at all.
  auto step = [&](db::Database& tx) -> Status {
    if (!in->secret.empty()) resources::store_secret(tx, uid, id, "secret", in->secret);
    if (!in->password.empty()) resources::store_secret(tx, uid, id, "password", in->password);
    return Ok{};
  };
  return committed(c.backend, writes, Json{{"id", id}}, step);
}

}  // namespace

http::Response create_client(ApiContext& c) {
  return guarded("request", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto client = object_field(*body, "client");
    if (!client.ok()) return http::error_response(client.error());
    auto passengers = list_field(*body, "passengers");
    if (!passengers.ok()) return http::error_response(passengers.error());
    Json data = *client;
    data.erase("id");
    // An individual client sent with no passengers gets a default passenger from the client's own
    // contact fields.
    if (passengers->empty() && data.value("type", Json()) == "individual")
      passengers->push_back(default_passenger(data));
    // The client id is always generated here; the body's id was erased.
    std::string id = crypto::random_id(20);
    // No store is passed, so stated passenger ids are not checked and simply name new documents
    // under this new client.
    auto writes = passenger_writes(c.actor.uid, id, *passengers);
    if (!writes.ok()) return http::error_response(writes.error());
    // The client document goes first in the commit, ahead of its passengers.
    writes->insert(writes->begin(), set_write(path_of({"users", c.actor.uid, "clients", id}), std::move(data)));
    return committed(c.backend, *writes, Json{{"id", id}});
  });
}

http::Response update_client(ApiContext& c) {
  return guarded("request", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    std::string id = text_field(*body, "clientId");
    if (!valid_id(id)) return http::error_response(400, "invalid-argument", "The body needs a \"clientId\".");
    auto client = object_field(*body, "client");
    if (!client.ok()) return http::error_response(client.error());
    auto passengers = list_field(*body, "passengers");
    if (!passengers.ok()) return http::error_response(passengers.error());
    auto removed = list_field(*body, "removedPassengers");
    if (!removed.ok()) return http::error_response(removed.error());
    // The lock covers the passenger ownership checks, the client existence check and the commit.
    std::lock_guard lock(c.backend.documents().mutex());
    // With the store passed, every stated passenger id must already exist under this client.
    auto writes = passenger_writes(c.actor.uid, id, *passengers, &c.backend.documents());
    if (!writes.ok()) return http::error_response(writes.error());
    for (const Json& r : *removed) {
      // A removed entry may be an id string or a record with an id. Anything else gives an empty
      // id, which is refused.
      std::string pid = r.is_string() ? r.get<std::string>() : r.is_object() ? r.value("id", std::string()) : "";
      if (!valid_id(pid)) return http::error_response(400, "invalid-argument", "A removed passenger id is not valid.");
      // Deletes only reach this client's passengers collection.
      writes->push_back(delete_write(path_of({"users", c.actor.uid, "clients", id, "passengers", pid})));
    }
    Json data = *client;
    data.erase("id");
    Path path = path_of({"users", c.actor.uid, "clients", id});
    writes->insert(writes->begin(), set_write(path, std::move(data)));
    // An unknown clientId answers 404 just before the commit, so nothing is written.
    if (!c.backend.documents().get(path)) return http::error_response(404, "not-found", "This client no longer exists.");
    return committed(c.backend, *writes, Json{{"id", id}});
  });
}

http::Response create_company_profile(ApiContext& c) {
  return guarded("request", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto profile = object_field(*body, "companyProfile");
    if (!profile.ok()) return http::error_response(profile.error());
    auto areas = list_field(*body, "areas");
    if (!areas.ok()) return http::error_response(areas.error());
    std::string id = crypto::random_id(20);
    Json data = *profile;
    data.erase("id");
    // Server-owned fields from the body are dropped and the owner is set to the caller. A new
    // profile therefore never starts with tlcBaseClaim or commercialPartner.
    for (const char* key : kProfileServerOwned) data.erase(key);
    data["ownerUserId"] = c.actor.uid;
    escape_cancellation_rules(data);
    std::vector<Write> writes{set_write(path_of({"users", c.actor.uid, "company-profiles", id}), std::move(data))};
    for (const Json& area : *areas) {
      auto doc = area_document(area);
      if (!doc.ok()) return http::error_response(doc.error());
      // A text id from the body is kept; otherwise the area gets a generated one. area_document
      // has already refused non-object areas.
      std::string area_id = area.is_object() && area.contains("id") && area["id"].is_string() ? area["id"].get<std::string>()
                                                                                             : crypto::random_id(20);
      if (!valid_id(area_id)) return http::error_response(400, "invalid-argument", "An area id is not valid.");
      writes.push_back(set_write(path_of({"users", c.actor.uid, "company-profiles", id, "areas", area_id}), *doc));
    }
    // The profile write plus its area writes must fit in one commit. The check runs before
    // committing, so an oversized profile writes nothing.
    if (writes.size() > documents::kMaxWritesPerCommit)
      return http::error_response(400, "invalid-argument", "A company profile holds at most 499 areas.");
    return committed(c.backend, writes, Json{{"id", id}});
  });
}

http::Response update_company_profile(ApiContext& c) {
  return guarded("request", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto id = profile_id_of(*body);
    if (!id.ok()) return http::error_response(id.error());
    auto profile = object_field(*body, "companyProfile");
    if (!profile.ok()) return http::error_response(profile.error());
    Path path = path_of({"users", c.actor.uid, "company-profiles", *id});
    auto& store = c.backend.documents();
    std::lock_guard lock(store.mutex());
    // The stored profile supplies the server-owned values that must survive the update.
    auto stored = store.get(path);
    if (!stored) return http::error_response(404, "not-found", "This company profile no longer exists.");
    Json data = *profile;
    data.erase("id");
    escape_cancellation_rules(data);
    // Each server-owned key keeps its stored value and the body's value is ignored. A key absent
    // from the stored profile stays absent.
    Json old = fields_of(*stored);
    // Dispatch authority and ownership are granted by the platform, never by the console.
    for (const char* key : kProfileServerOwned) {
      data.erase(key);
      if (old.contains(key)) data[key] = old[key];
    }
    // The Set write carries the body's fields plus the kept server-owned ones.
    return committed(c.backend, {set_write(path, std::move(data))}, Json{{"id", *id}});
  });
}

http::Response company_profile_delete_preflight(ApiContext& c) {
  return guarded("request", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto id = profile_id_of(*body);
    if (!id.ok()) return http::error_response(id.error());
    std::lock_guard lock(c.backend.documents().mutex());
    auto p = preflight(c.backend.documents(), c.actor.uid, *id);
    if (!p.ok()) return http::error_response(p.error());
    return http::json_response(200, p->answer);
  });
}

http::Response delete_company_profile(ApiContext& c) {
  return guarded("request", [&] {
    auto body = http::parse_json_body(c.request);
    if (!body.ok()) return http::error_response(body.error());
    auto id = profile_id_of(*body);
    if (!id.ok()) return http::error_response(id.error());
    std::string typed = text_field(*body, "confirmationName");
    auto& store = c.backend.documents();
    std::lock_guard lock(store.mutex());
    auto p = preflight(store, c.actor.uid, *id);
    if (!p.ok()) return http::error_response(p.error());
    // The confirmation must exactly equal the trimmed stored name, case included. A profile whose
    // name and displayName are both blank cannot be deleted, because an empty confirmation is
    // refused.
    if (typed.empty() || typed != p->name)
      return http::error_response(400, "invalid-argument", "The confirmation does not match the company profile name.");
    // Answers 409 with the first blocker's message as the headline and every blocker listed.
    if (!p->blockers.empty())
      return http::json_response(409, Json{{"error", "failed-precondition"},
                                           {"message", p->blockers[0]["message"]},
                                           {"blockers", p->blockers}});
    // Areas first, in commits of at most 500; the profile last, so a failure leaves it findable.
    std::vector<Write> writes;
    for (const auto& area : p->area_ids) {
      writes.push_back(delete_write(path_of({"users", c.actor.uid, "company-profiles", *id, "areas", area})));
      // Each full batch is committed at once, and the list is cleared before the next batch.
      if (writes.size() == documents::kMaxWritesPerCommit) {
        if (auto done = store.commit(writes); !done.ok()) return http::error_response(done.error());
        writes.clear();
      }
    }
    // The profile delete joins the remaining area deletes in the last commit. If an earlier batch
    // fails, the profile and the areas not yet reached stay in place.
    writes.push_back(delete_write(path_of({"users", c.actor.uid, "company-profiles", *id})));
    return committed(c.backend, writes, Json{{"deleted", true}, {"websiteDomainSync", Json::object()}});
  });
}

http::Response create_merchant(ApiContext& c) {
  // A create gets a fresh 20-character id and skips the existence check.
  return guarded("request", [&] { return save_merchant(c, crypto::random_id(20), true); });
}

http::Response update_merchant(ApiContext& c) {
  return guarded("request", [&] {
    // The path id is validated before any lookup or write uses it.
    if (!valid_id(c.params[0])) return http::error_response(400, "invalid-argument", "The merchant account id is not valid.");
    return save_merchant(c, c.params[0], false);
  });
}

http::Response flush_user_update(ApiContext& c) {
  // Refused with 403 unless the path's uid is the caller's own.
  if (c.params[0] != c.actor.uid)
    return http::error_response(403, "permission-denied", "Only your own user data can be refreshed.");
  // User data propagated from profiles and vehicles is read live here; nothing is cached to refresh.
  return http::json_response(200, Json{{"uid", c.actor.uid}, {"flushed", true}});
}

}  // namespace tessaro::api
