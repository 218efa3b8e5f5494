#pragma once
// Pieces shared by the assignment actions and checks: the reservation and its offers as stored,
// driver-status names and ids, party identity and the commit with its "offers" change-feed document.
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "documents/store.h"

namespace tessaro::assignment::detail {

inline constexpr const char* kNotFound = "This reservation no longer exists or is unavailable to this company.";

// Statuses of the shared `statuses` collection, to turn names into ids and ids into labels.
struct StatusBook {
  struct Row {
    std::string id, type, name;
  };
  std::vector<Row> rows;
  // The driver status with that name (case-insensitive), else any status with it, else `fallback`,
  // else the name itself.
  std::string id_for(const std::string& name, const std::string& fallback = "") const;
  // The canonical driver-status label of a stored value (an id, a label, or an object's name).
  std::string canonical(const Json& value) const;
};
StatusBook load_statuses(documents::DocumentStore& store);
std::string canonical_label(const std::string& label);

struct Offer {
  std::string id;
  Json fields;  // stored (typed) fields
};

struct Reservation {
  std::string id;
  Json fields;  // stored (typed) top-level fields
  std::vector<Offer> offers;
};

Result<Reservation> load_reservation(documents::DocumentStore& store, const std::string& uid, const std::string& id);

// Plain text of a field: text as is, numbers printed; empty otherwise.
std::string text_field(const Json& object, const char* key);
// uid, else userUid, else id, else auth.uid, else email.
std::string identity(const Json& party);
// The status of an offer (`status`, else `driverStatus`).
Json offer_status(const Json& offer_fields);
Json now_timestamp();

// Writes the reservation (updatedAt = commit time), every offer in `offers` (set), deletes the ids in
// `removed`, and appends {scope: "offers", action, reservationId, readableId} to the change feed.
Status commit(documents::DocumentStore& store, const std::string& uid, const Reservation& reservation,
              const std::vector<std::string>& removed, const std::string& action);
// The reservation as answered: plain, with `id`.
Result<Json> stored_plain(documents::DocumentStore& store, const std::string& uid, const std::string& id);

}  // namespace tessaro::assignment::detail
