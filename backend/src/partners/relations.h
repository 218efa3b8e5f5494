#pragma once
// Partner relationships between accounts of the platform. Each account keeps its side in three
// collections under users/{uid}: `incoming-user-requests`, `outgoing-user-requests` and `linked-users`,
// one document per counterpart, keyed by the counterpart's uid. Every change writes both accounts'
// sides in one commit, so neither account ever sees a half-made relationship.
//
// The actor is always the verified caller; what a request body says about the counterpart only names
// it (a uid or an entry id). What is written about a counterpart comes from stored data: its account,
// its users/{uid} document, or the stored entry. Knows nothing of HTTP.
#include <string>

#include "auth/accounts.h"
#include "common/json.h"
#include "common/result.h"
#include "db/sqlite.h"
#include "documents/store.h"

namespace tessaro::partners {

inline constexpr const char* kIncoming = "incoming-user-requests";
inline constexpr const char* kOutgoing = "outgoing-user-requests";
inline constexpr const char* kLinked = "linked-users";

// Stands in for a value before both sides agreed to share: the value is there, its content is not.
inline constexpr const char* kPresenceMarker = "provided";

struct Actor {
  std::string uid;
  std::string email;
  Json claims = Json::object();  // the verified token's payload (activeRole, activeSubrole, code, name, ...)
};

// `db` is the store's database: the accounts table sits beside the documents.
struct Stores {
  documents::DocumentStore& documents;
  db::Database& db;
};

// Verified accounts whose code equals the term exactly, or whose e-mail equals it (e-mail compared
// normalised); never the caller. Answers [{auth: {uid, email, displayName, customClaims}, profiles}].
Json search(Stores stores, const Actor& actor, const std::string& term);

// Sends a request to `receiver_uid`: the receiver's incoming entry (unread), the sender's outgoing entry
// and a `user-linking` notification for the receiver. already-exists for oneself or for a counterpart
// already in any of the three collections; not-found for an unknown or unverified account.
Status send_request(Stores stores, const Actor& actor, const std::string& receiver_uid);
// The caller accepts its incoming entry `entry_id`: both pending entries go, both sides get a link.
Status accept_request(Stores stores, const Actor& actor, const std::string& entry_id);
// The caller rejects its incoming entry: `rejected` on that entry only (it can still be accepted).
Status reject_request(Stores stores, const Actor& actor, const std::string& entry_id);
// The caller ends the link `entry_id`: both links go.
Status unlink(Stores stores, const Actor& actor, const std::string& entry_id);
// The caller withdraws its outgoing entry `entry_id` and the receiver's incoming twin.
Status withdraw_request(Stores stores, const Actor& actor, const std::string& entry_id);

// Profiles of the requested drivers that stand in any of the caller's three collections:
// [{uid, userProfile, fleet, areas}]. Before a link exists every value is a presence marker.
Json shared_drivers(Stores stores, const Actor& actor, const Json& requested_uids);
// What a linked partner shares (its users/{uid} document plus its `fleet`); permission-denied
// unless `partner_uid` is linked to the caller.
Result<Json> shared_info(Stores stores, const Actor& actor, const std::string& partner_uid);

// Every scalar that is not blank becomes kPresenceMarker; blanks and nulls stay, arrays keep their
// length, maps their keys. Takes plain JSON.
Json presence_only(const Json& plain);

inline constexpr const char* kNotLinkedMessage = "This partner does not share its profile with your company.";

}  // namespace tessaro::partners
