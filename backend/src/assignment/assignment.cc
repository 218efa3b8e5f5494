/*
 * Applies driver-assignment actions to a reservation and its offers, and records a driver's answer
 * to one offer. apply and respond check the body, hold the store's mutex, load the reservation,
 * and change its fields and offers in memory. They then commit the result together with a list of
 * offer ids to delete, so an error returned before that commit leaves stored data unchanged.
 * Statuses are compared by StatusBook::canonical name and written as ids from id_for. A direct
 * assignment keeps a snapshot of the prior state, so that deleting or revoking it can bring that
 * state back.
 */
#include "assignment/assignment.h"

#include <algorithm>
#include <set>

#include "assignment/common.h"
#include "common/text.h"
#include "documents/value.h"
#include "platform/crypto.h"

namespace tessaro::assignment {

using namespace detail;

namespace {

// Used when the reservation's current state forbids the action, as opposed to a malformed body.
Error precondition(std::string message) { return {"failed-precondition", std::move(message)}; }

// The party fields an offer keeps of its candidate.
const char* const kPartyFields[] = {"uid", "userUid", "auth", "email", "code", "name", "firstName", "lastName",
                                    "lastname", "displayName", "companyName", "phone", "phones", "profiles", "role",
                                    "subrole", "activeSubrole", "roles", "fleet", "areas"};

// Rejects a reservationId that is missing, not a string, or empty.
Result<std::string> reservation_id_of(const Json& body) {
  auto it = body.find("reservationId");
  if (it == body.end() || !it->is_string() || it->get<std::string>().empty())
    return invalid_argument("The body needs a \"reservationId\".");
  return it->get<std::string>();
}

// The amount and comment of one request; they are copied onto the reservation and onto each offer
// created or updated.
struct Terms {
  Json amount;   // number >= 0
  Json comment;  // text
};

// The amount must be a number of at least 0, so {"driverAmount": 0} passes and -1 fails. A missing
// or null comment becomes "", while a comment of any other non-string type is rejected.
Result<Terms> terms_of(const Json& body) {
  Terms t;
  auto amount = body.find("driverAmount");
  if (amount == body.end() || !amount->is_number() || amount->get<double>() < 0)
    return invalid_argument("Driver amount is required and must be zero or greater.");
  t.amount = *amount;
  auto comment = body.find("offerComment");
  if (comment == body.end() || comment->is_null()) t.comment = "";
  else if (comment->is_string()) t.comment = *comment;
  else return invalid_argument("\"offerComment\" must be text.");
  return t;
}

// A list of objects under `key`, at least one.
Result<std::vector<Json>> objects_of(const Json& body, const char* key, size_t most) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_array() || it->empty() || it->size() > most)
    return invalid_argument(std::string("\"") + key + "\" must list between 1 and " + std::to_string(most) + " records.");
  std::vector<Json> out;
  for (const Json& item : *it) {
    if (!item.is_object()) return invalid_argument(std::string("Every entry of \"") + key + "\" must be a record.");
    out.push_back(item);
  }
  return out;
}

// Copies only those listed fields that the candidate has. When there is no uid, userUid is set to
// identity(candidate), replacing any copied userUid.
Json party_of(const Json& candidate) {
  Json party = Json::object();
  for (const char* key : kPartyFields)
    if (auto it = candidate.find(key); it != candidate.end()) party[key] = *it;
  std::string who = identity(candidate);
  if (!party.contains("uid") && !who.empty()) party["userUid"] = who;
  return party;
}

// The name falls back to the email, and phone is always empty.
Json actor_party(const Actor& actor) {
  return Json{{"uid", actor.uid}, {"email", actor.email}, {"name", actor.name.empty() ? actor.email : actor.name},
              {"phone", ""}};
}

// A missing or non-array timeline is replaced by an empty array before the entry is appended.
void add_timeline(Json& offer, const std::string& status, const Json& in_charge) {
  Json entry{{"status", status}, {"userInCharge", in_charge}, {"timestamp", now_timestamp()}};
  if (!offer.contains("timeline") || !offer["timeline"].is_array()) offer["timeline"] = Json::array();
  offer["timeline"].push_back(std::move(entry));
}

// Identities, e-mails and codes already holding an offer.
std::set<std::string> holders(const Reservation& r) {
  // Each offer adds up to three keys, all lower-cased, so that holds_offer matches without regard
  // to case.
  std::set<std::string> keys;
  for (const auto& o : r.offers) {
    Json plain = documents::plain_value(o.fields);
    for (const std::string& k : {identity(plain), text_field(plain, "email"), text_field(plain, "code")})
      if (!k.empty()) keys.insert(text::lower(k));
  }
  return keys;
}

// A party counts as holding an offer if any one of its identity, email or code matches a key.
bool holds_offer(const std::set<std::string>& keys, const Json& party) {
  for (const std::string& k : {identity(party), text_field(party, "email"), text_field(party, "code")})
    if (!k.empty() && keys.count(text::lower(k))) return true;
  return false;
}

// The offer starts as the candidate's party fields. requestedVehicle is null when the candidate
// has none, and the first timeline entry records the actor.
Offer new_offer(const Json& candidate, const std::string& status, const Terms& terms, const Actor& actor,
                bool direct) {
  Offer o{crypto::random_id(20), party_of(candidate)};
  o.fields["status"] = status;
  o.fields["requestedVehicle"] = candidate.value("requestedVehicle", Json());
  o.fields["driverAmount"] = terms.amount;
  o.fields["offerComment"] = terms.comment;
  o.fields["directAssignment"] = direct;
  o.fields["createdAt"] = now_timestamp();
  o.fields["timeline"] = Json::array();
  add_timeline(o.fields, status, actor_party(actor));
  return o;
}

// Gives null for a missing key, so callers can store or compare the value without checking for it
// first.
Json field_or_null(const Json& fields, const char* key) {
  auto it = fields.find(key);
  return it == fields.end() ? Json() : *it;
}

// The pointer points into r.offers and is valid only until that vector changes.
Offer* find_offer(Reservation& r, const std::string& id) {
  for (auto& o : r.offers)
    if (o.id == id) return &o;
  return nullptr;
}

std::vector<std::string> all_offer_ids(const Reservation& r) {
  std::vector<std::string> ids;
  for (const auto& o : r.offers) ids.push_back(o.id);
  return ids;
}

// The state a direct assignment replaces, kept so that deleting or revoking it brings it back.
Json previous_state(const Reservation& r) {
  Json offers = Json::array();
  for (const auto& o : r.offers)
    offers.push_back(Json{{"resOfferId", o.id}, {"status", offer_status(o.fields)},
                          {"reservationOfferData", documents::canonical_map(o.fields)}});
  return Json{{"driverStatus", field_or_null(r.fields, "driverStatus")},
              {"directAssignment", field_or_null(r.fields, "directAssignment")},
              {"assignedDriver", field_or_null(r.fields, "assignedDriver")},
              {"driverAmount", field_or_null(r.fields, "driverAmount")},
              {"offerComment", field_or_null(r.fields, "offerComment")},
              {"offers", std::move(offers)}};
}

// Deleting or revoking a direct assignment: the previous state comes back, else nobody is assigned.
// Answers the offer ids to delete.
std::vector<std::string> restore_previous(Reservation& r, const StatusBook& statuses) {
  std::vector<std::string> removed = all_offer_ids(r);
  r.offers.clear();
  const Json* prev_value = r.fields.contains("directAssignmentPreviousState") ? &r.fields["directAssignmentPreviousState"] : nullptr;
  const Json* prev = prev_value ? documents::map_fields(*prev_value) : nullptr;
  if (prev) {
    Json status = field_or_null(*prev, "driverStatus");
    // A null driverStatus in the snapshot falls back to the Unassigned id.
    r.fields["driverStatus"] = status.is_null() ? Json(statuses.id_for("Unassigned", text_field(r.fields, "driverStatus"))) : status;
    for (const char* key : {"directAssignment", "assignedDriver", "driverAmount", "offerComment"})
      r.fields[key] = field_or_null(*prev, key);
    if (auto it = prev->find("offers"); it != prev->end() && it->is_array()) {
      for (const Json& entry : *it) {
        const Json* e = documents::map_fields(entry);
        if (!e) continue;
        std::string id = text_field(*e, "resOfferId");
        const Json* data = e->contains("reservationOfferData") ? documents::map_fields(e->at("reservationOfferData")) : nullptr;
        if (id.empty() || id.find('/') != std::string::npos || !data) continue;
        Offer o{id, *data};
        if (Json s = field_or_null(*e, "status"); !s.is_null()) o.fields["status"] = s;
        removed.erase(std::remove(removed.begin(), removed.end(), id), removed.end());
        r.offers.push_back(std::move(o));
      }
    }
    r.fields["directAssignmentPreviousState"] = nullptr;
  } else {
    r.fields["driverStatus"] = statuses.id_for("Unassigned", text_field(r.fields, "driverStatus"));
    r.fields["directAssignment"] = false;
    r.fields["assignedDriver"] = nullptr;
  }
  return removed;
}

std::string current_status(const Reservation& r) {
  return text_field(r.fields, "driverStatus");
}

// The key must hold a record with a non-empty "id"; a bare string id is rejected.
Result<std::string> offer_id_of(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_object()) return invalid_argument(std::string("The body needs \"") + key + "\".");
  std::string id = text_field(*it, "id");
  if (id.empty()) return invalid_argument(std::string("\"") + key + "\" needs its offer \"id\".");
  return id;
}

// Only a real boolean true counts; the string "true" or a missing key gives false.
bool flag(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// Accepts up to 200 candidates. Candidates who already hold an offer are skipped. Each new
// identity is added to keys, so a repeat later in the same list is skipped too. One candidate with
// no identity fails the whole call, and the offers pushed before it are never committed. The
// status becomes Offered even when every candidate was skipped.
Result<std::vector<std::string>> send_offers(Reservation& r, const Json& body, const StatusBook& statuses,
                                             const Actor& actor) {
  auto terms = terms_of(body);
  if (!terms.ok()) return terms.error();
  auto candidates = objects_of(body, "usersToOffer", 200);
  if (!candidates.ok()) return candidates.error();
  if (flag(r.fields, "directAssignment")) return precondition("Revoke the direct assignment before sending offers.");
  if (statuses.canonical(field_or_null(r.fields, "driverStatus")) == "Assigned")
    return precondition("The reservation already has an assigned driver.");
  std::string offered = statuses.id_for("Offered");
  auto keys = holders(r);
  for (const Json& c : *candidates) {
    if (identity(c).empty()) return invalid_argument("Every offered user needs an identity.");
    if (holds_offer(keys, c)) continue;
    Offer o = new_offer(c, offered, *terms, actor, false);
    keys.insert(text::lower(identity(c)));
    r.offers.push_back(std::move(o));
  }
  r.fields["driverStatus"] = statuses.id_for("Offered", current_status(r));
  r.fields["driverAmount"] = terms->amount;
  r.fields["offerComment"] = terms->comment;
  return std::vector<std::string>{};
}

// Accepts up to 50 communities, each read from users/{uid}/communities/{id}. Its members come from
// the group subcollection beneath it. Unlike send_offers, members with no identity or with an
// existing offer are skipped silently. offeredCommunities keeps only its string entries and gains
// each community id once.
Result<std::vector<std::string>> send_communities(documents::DocumentStore& store, const std::string& uid,
                                                  Reservation& r, const Json& body, const StatusBook& statuses,
                                                  const Actor& actor) {
  auto terms = terms_of(body);
  if (!terms.ok()) return terms.error();
  auto communities = objects_of(body, "communitiesToOffer", 50);
  if (!communities.ok()) return communities.error();
  if (flag(r.fields, "directAssignment")) return precondition("Revoke the direct assignment before sending offers.");
  Json offered_ids = Json::array();
  if (auto it = r.fields.find("offeredCommunities"); it != r.fields.end() && it->is_array())
    for (const Json& v : *it)
      if (v.is_string()) offered_ids.push_back(v);
  std::string offered = statuses.id_for("Offered");
  auto keys = holders(r);
  for (const Json& c : *communities) {
    std::string cid = text_field(c, "id");
    if (cid.empty() || cid.find('/') != std::string::npos) return invalid_argument("Every community needs its \"id\".");
    documents::Path doc{{"users", uid, "communities", cid}};
    if (!store.get(doc)) return invalid_argument("The community " + cid + " does not exist.");
    documents::Query q;
    q.collection.segments = {"users", uid, "communities", cid, "group"};
    auto members = store.query(q);
    if (!members.ok()) return members.error();
    for (const auto& m : *members) {
      Json member = documents::plain_value(m.data);
      // A member document with neither uid nor email takes its document id as uid.
      if (!member.contains("uid") && !member.contains("email")) member["uid"] = m.id;
      if (identity(member).empty() || holds_offer(keys, member)) continue;
      Offer o = new_offer(member, offered, *terms, actor, false);
      o.fields["community"] = Json{{"id", cid}, {"name", text_field(c, "name")}};
      keys.insert(text::lower(identity(member)));
      if (auto e = text_field(member, "email"); !e.empty()) keys.insert(text::lower(e));
      r.offers.push_back(std::move(o));
    }
    if (std::find(offered_ids.begin(), offered_ids.end(), Json(cid)) == offered_ids.end()) offered_ids.push_back(cid);
  }
  r.fields["driverStatus"] = statuses.id_for("Offered", current_status(r));
  r.fields["offeredCommunities"] = offered_ids;
  r.fields["driverAmount"] = terms->amount;
  r.fields["offerComment"] = terms->comment;
  return std::vector<std::string>{};
}

// Requires exactly one driver. The snapshot is taken before the offers are cleared, and all the
// old offer ids are returned for deletion. The only remaining offer is the driver's, marked Pre
// assigned and directAssignment true.
Result<std::vector<std::string>> send_direct(Reservation& r, const Json& body, const StatusBook& statuses,
                                             const Actor& actor) {
  auto terms = terms_of(body);
  if (!terms.ok()) return terms.error();
  auto candidates = objects_of(body, "usersToOffer", 1);
  if (!candidates.ok()) return candidates.error();
  const Json& driver = candidates->front();
  if (identity(driver).empty()) return invalid_argument("The driver needs an identity.");
  if (flag(r.fields, "directAssignment")) return precondition("The reservation already has a direct assignment.");
  r.fields["directAssignmentPreviousState"] = previous_state(r);
  std::vector<std::string> removed = all_offer_ids(r);
  r.offers.clear();
  std::string pre = statuses.id_for("Pre assigned");
  r.offers.push_back(new_offer(driver, pre, *terms, actor, true));
  r.fields["driverStatus"] = statuses.id_for("Pre assigned", current_status(r));
  r.fields["directAssignment"] = true;
  r.fields["driverAmount"] = terms->amount;
  r.fields["offerComment"] = terms->comment;
  return removed;
}

// Applies the terms to every offer, whatever its status, without adding timeline entries.
Result<std::vector<std::string>> update_terms(Reservation& r, const Json& body) {
  auto terms = terms_of(body);
  if (!terms.ok()) return terms.error();
  for (auto& o : r.offers) {
    o.fields["driverAmount"] = terms->amount;
    o.fields["offerComment"] = terms->comment;
  }
  r.fields["driverAmount"] = terms->amount;
  r.fields["offerComment"] = terms->comment;
  return std::vector<std::string>{};
}

// The chosen offer must be Accepted. It becomes Pre assigned and every other offer becomes Taken,
// each with a timeline entry. For example, with A accepted, B offered and C declined, assigning A
// gives A Pre assigned and B and C Taken.
Result<std::vector<std::string>> assign_driver(Reservation& r, const Json& body, const StatusBook& statuses,
                                               const Actor& actor) {
  auto id = offer_id_of(body, "offerToAssign");
  if (!id.ok()) return id.error();
  Offer* chosen = find_offer(r, *id);
  if (!chosen) return not_found("This offer no longer exists.");
  if (statuses.canonical(offer_status(chosen->fields)) != "Accepted")
    return precondition("Only an accepted offer can be assigned.");
  std::string pre = statuses.id_for("Pre assigned"), taken = statuses.id_for("Taken");
  for (auto& o : r.offers) {
    std::string s = &o == chosen ? pre : taken;
    o.fields["status"] = s;
    add_timeline(o.fields, s, actor_party(actor));
  }
  r.fields["driverStatus"] = statuses.id_for("Pre assigned", current_status(r));
  return std::vector<std::string>{};
}

bool holds_assignment(const StatusBook& statuses, const Offer& o) {
  std::string s = statuses.canonical(offer_status(o.fields));
  return s == "Assigned" || s == "On hold";
}

// The offers list is checked even when directAssignmentOffer is set, but its ids are then ignored
// and the prior state is restored. Ids that match no offer are ignored. If any targeted offer is
// Assigned or On hold, the whole call fails. When no offers remain, the reservation goes back to
// Unassigned with no communities.
Result<std::vector<std::string>> delete_offers(Reservation& r, const Json& body, const StatusBook& statuses) {
  auto offers = objects_of(body, "offers", 500);
  if (!offers.ok()) return offers.error();
  if (flag(body, "directAssignmentOffer")) return restore_previous(r, statuses);
  std::set<std::string> ids;
  for (const Json& o : *offers) {
    std::string id = text_field(o, "id");
    if (id.empty()) return invalid_argument("Every offer to delete needs its \"id\".");
    ids.insert(id);
  }
  std::vector<std::string> removed;
  std::vector<Offer> kept;
  for (auto& o : r.offers) {
    if (!ids.count(o.id)) {
      kept.push_back(std::move(o));
      continue;
    }
    if (holds_assignment(statuses, o)) return precondition("Revoke the assignment before deleting its offer.");
    removed.push_back(o.id);
  }
  r.offers = std::move(kept);
  if (r.offers.empty()) {
    r.fields["driverStatus"] = statuses.id_for("Unassigned", current_status(r));
    r.fields["assignedDriver"] = nullptr;
    r.fields["offeredCommunities"] = Json::array();
  }
  return removed;
}

// The named offer must be Assigned or On hold. With the directAssignment flag, the prior state is
// restored. Otherwise every offer, including declined ones, goes back to Offered with a timeline
// entry, and the assigned driver is cleared.
Result<std::vector<std::string>> revoke(Reservation& r, const Json& body, const StatusBook& statuses,
                                        const Actor& actor) {
  auto id = offer_id_of(body, "driverToRevoke");
  if (!id.ok()) return id.error();
  Offer* offer = find_offer(r, *id);
  if (!offer) return not_found("This offer no longer exists.");
  if (!holds_assignment(statuses, *offer)) return precondition("Only an assigned or on-hold offer can be revoked.");
  if (flag(body, "directAssignment")) return restore_previous(r, statuses);
  std::string offered = statuses.id_for("Offered");
  for (auto& o : r.offers) {
    o.fields["status"] = offered;
    add_timeline(o.fields, offered, actor_party(actor));
  }
  r.fields["driverStatus"] = statuses.id_for("Offered", current_status(r));
  r.fields["directAssignment"] = nullptr;
  r.fields["assignedDriver"] = nullptr;
  return std::vector<std::string>{};
}

// The label passed to commit; "update" is used for any value outside the listed actions.
const char* action_name(Action a) {
  switch (a) {
    case Action::SendOffers: return "send";
    case Action::SendCommunities: return "send-communities";
    case Action::SendDirect: return "direct-assignment";
    case Action::UpdateTerms: return "update-terms";
    case Action::AssignDriver: return "assign-driver";
    case Action::DeleteOffers: return "delete";
    case Action::Revoke: return "revoke";
  }
  return "update";
}

}  // namespace

// The body's shape and reservationId are checked before the lock is taken. The reservation is
// loaded under actor.uid, and the reply is the stored reservation read back after the commit.
Result<Json> apply(documents::DocumentStore& store, const Actor& actor, Action action, const Json& body) {
  if (!body.is_object()) return invalid_argument("The body must be a record.");
  auto id = reservation_id_of(body);
  if (!id.ok()) return id.error();
  std::lock_guard lock(store.mutex());
  auto loaded = load_reservation(store, actor.uid, *id);
  if (!loaded.ok()) return loaded.error();
  Reservation& r = *loaded;
  StatusBook statuses = load_statuses(store);
  Result<std::vector<std::string>> removed = std::vector<std::string>{};
  switch (action) {
    case Action::SendOffers: removed = send_offers(r, body, statuses, actor); break;
    case Action::SendCommunities: removed = send_communities(store, actor.uid, r, body, statuses, actor); break;
    case Action::SendDirect: removed = send_direct(r, body, statuses, actor); break;
    case Action::UpdateTerms: removed = update_terms(r, body); break;
    case Action::AssignDriver: removed = assign_driver(r, body, statuses, actor); break;
    case Action::DeleteOffers: removed = delete_offers(r, body, statuses); break;
    case Action::Revoke: removed = revoke(r, body, statuses, actor); break;
  }
  if (!removed.ok()) return removed.error();
  auto done = commit(store, actor.uid, r, *removed, action_name(action));
  if (!done.ok()) return done.error();
  return stored_plain(store, actor.uid, r.id);
}

// The body is checked before the lock is taken. The offer is matched by offerId when one is given,
// or else by exact identity or email equal to driverUid, and the last match wins.
Result<Json> respond(documents::DocumentStore& store, const std::string& uid, const Json& body) {
  if (!body.is_object()) return invalid_argument("The body must be a record.");
  auto id = reservation_id_of(body);
  if (!id.ok()) return id.error();
  auto accept = body.find("accept");
  if (accept == body.end() || !accept->is_boolean()) return invalid_argument("\"accept\" must be true or false.");
  std::string offer_id = text_field(body, "offerId"), driver = text_field(body, "driverUid");
  if (offer_id.empty() && driver.empty()) return invalid_argument("Name the offer by \"offerId\" or \"driverUid\".");
  std::lock_guard lock(store.mutex());
  auto loaded = load_reservation(store, uid, *id);
  if (!loaded.ok()) return loaded.error();
  Reservation& r = *loaded;
  StatusBook statuses = load_statuses(store);
  Offer* offer = nullptr;
  for (auto& o : r.offers) {
    Json plain = documents::plain_value(o.fields);
    if ((!offer_id.empty() && o.id == offer_id) ||
        (offer_id.empty() && (identity(plain) == driver || text_field(plain, "email") == driver)))
      offer = &o;
  }
  if (!offer) return not_found("This offer no longer exists.");
  std::string now = statuses.canonical(offer_status(offer->fields));
  // Only an Offered or Pre assigned offer can be answered.
  if (now != "Offered" && now != "Pre assigned") return precondition("Only a pending offer can be answered.");
  Json party = documents::plain_value(offer->fields);
  // The timeline names the driver. The name prefers displayName over name, and the phone prefers
  // the first entry of phones when it is a string.
  Json in_charge{{"uid", identity(party)}, {"email", text_field(party, "email")},
                 {"name", text_field(party, "displayName").empty() ? text_field(party, "name") : text_field(party, "displayName")},
                 {"phone", party.contains("phones") && party["phones"].is_array() && !party["phones"].empty() &&
                                   party["phones"][0].is_string()
                               ? party["phones"][0]
                               : Json(text_field(party, "phone"))}};
  bool direct = flag(offer->fields, "directAssignment");
  std::string status;
  // Accepting raises acceptedOffers by one, starting from 0 when it is not an integer. A direct
  // offer becomes Assigned, and the reservation records the driver's email or identity. Otherwise
  // the offer becomes Accepted, and the reservation follows only from Offered or Unassigned.
  // Declining changes only the offer.
  if (accept->get<bool>()) {
    status = statuses.id_for(direct ? "Assigned" : "Accepted");
    Json count = field_or_null(r.fields, "acceptedOffers");
    int64_t accepted = count.is_number_integer() ? count.get<int64_t>() : 0;
    r.fields["acceptedOffers"] = accepted + 1;
    if (direct) {
      r.fields["driverStatus"] = statuses.id_for("Assigned", current_status(r));
      r.fields["assignedDriver"] = text_field(party, "email").empty() ? Json(identity(party)) : Json(text_field(party, "email"));
    } else if (std::string s = statuses.canonical(field_or_null(r.fields, "driverStatus")); s == "Offered" || s == "Unassigned") {
      r.fields["driverStatus"] = statuses.id_for("Accepted", current_status(r));
    }
  } else {
    status = statuses.id_for("Declined");
  }
  offer->fields["status"] = status;
  add_timeline(offer->fields, status, in_charge);
  // No offers are deleted on an answer, so the list of ids to remove is empty.
  auto done = commit(store, uid, r, {}, accept->get<bool>() ? "accept" : "decline");
  if (!done.ok()) return done.error();
  return stored_plain(store, uid, r.id);
}

}  // namespace tessaro::assignment
