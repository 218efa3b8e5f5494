#pragma once
// Driver assignment of a company's reservations: offers to drivers, companies, providers and
// communities, direct assignment with its previous state, accepted-offer assignment, revocation,
// TLC readiness preflight and flash assignment. Offers are documents of
// users/{uid}/reservations/{id}/offers. Every action is one commit: the reservation, its offers and an
// "offers" change-feed document. The reservation fields each action stores are exactly those the
// console applies optimistically for the same action. Knows nothing of HTTP.
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "documents/store.h"

namespace tessaro::assignment {

enum class Action { SendOffers, SendCommunities, SendDirect, UpdateTerms, AssignDriver, DeleteOffers, Revoke };

struct Actor {
  std::string uid;  // the company
  std::string email, name;
};

// Applies the action named by the route to the reservation `body.reservationId`; answers the stored
// reservation (plain, with `id`). Bad bodies are invalid-argument, a missing reservation or offer
// not-found, an action the current state does not allow failed-precondition.
Result<Json> apply(documents::DocumentStore& store, const Actor& actor, Action action, const Json& body);

// Test hook: the driver of `body.offerId` (else the offer of `body.driverUid`) accepts (`accept` true)
// or declines the offer. Answers the stored reservation.
Result<Json> respond(documents::DocumentStore& store, const std::string& uid, const Json& body);

// TLC readiness per candidate: {results: [{driverUid, status, code, message}]}.
Result<Json> tlc_preflight(documents::DocumentStore& store, const std::string& uid, const std::string& reservation_id,
                           const Json& body);
// Live check of an ad-hoc driver: {eligible, message, officialDriverName, replacement}.
Result<Json> flash_preflight(documents::DocumentStore& store, const std::string& uid,
                             const std::string& reservation_id, const Json& body);
// Stores the flash assignment after the same check; live offers are marked "Taken".
Result<Json> flash_assign(documents::DocumentStore& store, const Actor& actor, const std::string& reservation_id,
                          const Json& body);

}  // namespace tessaro::assignment
