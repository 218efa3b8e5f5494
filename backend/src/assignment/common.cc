/*
 * Loads a company's reservation with its offers, turns driver-status values into canonical labels
 * and ids using the shared `statuses` collection, and writes an action back as one store commit.
 * An action calls load_reservation, changes the returned Reservation in memory, and hands it to
 * commit. commit deletes the removed offers, sets every remaining offer and the reservation with a
 * fresh updatedAt, adds the change-feed document and commits the whole batch. stored_plain then
 * reads the reservation back, so the caller answers what was actually stored. load_statuses builds
 * a StatusBook, which the actions only read.
 */
#include "assignment/common.h"

#include <regex>

#include "common/text.h"
#include "documents/value.h"
#include "platform/files.h"
#include "reservations/service.h"

namespace tessaro::assignment::detail {

namespace {

documents::Path path_of(std::initializer_list<std::string> segments) { return documents::Path{segments}; }

documents::Write set_write(documents::Path path, Json data) {
  documents::Write w;
  w.kind = documents::Write::Kind::Set;
  w.path = std::move(path);
  w.data = std::move(data);
  return w;
}

documents::Write delete_write(documents::Path path) {
  documents::Write w;
  w.kind = documents::Write::Kind::Delete;
  w.path = std::move(path);
  return w;
}

// Rejects ids that are empty, equal to "." or "..", contain '/', are longer than 400 bytes or are
// not valid UTF-8, because any of these would give a bad or different document path;
// load_reservation answers them as not-found rather than invalid-argument.
bool safe_id(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos && id.size() <= 400 &&
         text::valid_utf8(id);
}

}  // namespace

// Matches the trimmed text against whole-string, case-insensitive forms: " pre-assigned " becomes
// "Pre assigned" and "ASSIGNED TO" becomes "Assigned". Text that matches no form is returned as
// given, untrimmed.
std::string canonical_label(const std::string& label) {
  // Static, so the regexes are compiled once on the first call.
  static const std::pair<std::regex, const char*> forms[] = {
      {std::regex("^assigned( to)?$", std::regex::icase), "Assigned"},
      {std::regex("^pre[ -]?assigned$", std::regex::icase), "Pre assigned"},
      {std::regex("^on[ -]?hold$", std::regex::icase), "On hold"},
      {std::regex("^unassigned$", std::regex::icase), "Unassigned"},
      {std::regex("^offered$", std::regex::icase), "Offered"},
      {std::regex("^accepted$", std::regex::icase), "Accepted"},
  };
  std::string trimmed = text::trim(label);
  for (const auto& [form, canonical] : forms)
    if (std::regex_match(trimmed, form)) return canonical;
  return label;
}

// Two passes make a driver-type status win over a status of another type with the same name. With
// rows {a, "trip", "Taken"} and {b, "driver", "taken"}, the name "Taken" gives "b".
std::string StatusBook::id_for(const std::string& name, const std::string& fallback) const {
  std::string wanted = text::lower(name);
  for (const auto& r : rows)
    if (r.type == "driver" && text::lower(r.name) == wanted) return r.id;
  for (const auto& r : rows)
    if (text::lower(r.name) == wanted) return r.id;
  return fallback.empty() ? name : fallback;
}

// An object gives the first text value among name, label and status. A text value is treated first
// as a status id and replaced by that row's name; if no id matches, it is used as a label. Blank
// text and other types, such as null or numbers, give "Unassigned".
std::string StatusBook::canonical(const Json& value) const {
  std::string label;
  if (value.is_object()) {
    for (const char* key : {"name", "label", "status"})
      if (auto it = value.find(key); it != value.end() && it->is_string()) {
        label = it->get<std::string>();
        break;
      }
  } else if (value.is_string()) {
    label = value.get<std::string>();
    for (const auto& r : rows)
      if (r.id == label) {
        label = r.name;
        break;
      }
  }
  if (text::trim(label).empty()) return "Unassigned";
  return canonical_label(label);
}

// If the query fails, the book is empty: id_for then returns its fallback or the name itself, and
// canonical only normalizes labels.
StatusBook load_statuses(documents::DocumentStore& store) {
  StatusBook book;
  documents::Query q;
  q.collection = path_of({"statuses"});
  q.order_field = "name";
  auto docs = store.query(q);
  if (!docs.ok()) return book;
  for (const auto& d : *docs) {
    Json plain = documents::plain_value(d.data);
    book.rows.push_back({d.id, text_field(plain, "type"), text_field(plain, "name")});
  }
  return book;
}

// A reservation whose stored data has no field map loads with empty fields. A failed offers query
// is returned as the error and not treated as "no offers".
Result<Reservation> load_reservation(documents::DocumentStore& store, const std::string& uid, const std::string& id) {
  if (!safe_id(id)) return not_found(kNotFound);
  auto data = store.get(path_of({"users", uid, "reservations", id}));
  if (!data) return not_found(kNotFound);
  Reservation r;
  r.id = id;
  const Json* fields = documents::map_fields(*data);
  r.fields = fields ? *fields : Json::object();
  documents::Query q;
  q.collection = path_of({"users", uid, "reservations", id, "offers"});
  auto offers = store.query(q);
  if (!offers.ok()) return offers.error();
  for (const auto& d : *offers) {
    const Json* f = documents::map_fields(d.data);
    r.offers.push_back({d.id, f ? *f : Json::object()});
  }
  return r;
}

// Integers are printed, so {"n": 42} gives "42". Floats, booleans, null, a missing key and a
// non-object give "".
std::string text_field(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  if (it == object.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return "";
}

std::string identity(const Json& party) {
  for (const char* key : {"uid", "userUid", "id"})
    if (auto t = text_field(party, key); !t.empty()) return t;
  if (party.is_object())
    if (auto it = party.find("auth"); it != party.end())
      if (auto t = text_field(*it, "uid"); !t.empty()) return t;
  return text_field(party, "email");
}

// A null `status` falls through to `driverStatus`. When neither exists the result is a null Json,
// which StatusBook::canonical reads as "Unassigned".
Json offer_status(const Json& fields) {
  if (auto it = fields.find("status"); it != fields.end() && !it->is_null()) return *it;
  if (auto it = fields.find("driverStatus"); it != fields.end()) return *it;
  return Json();
}

// Splits milliseconds into seconds and nanoseconds; 5123 ms becomes 5 s and 123000000 ns.
Json now_timestamp() {
  int64_t ms = platform::now_millis();
  return documents::make_timestamp({ms / 1000, static_cast<int32_t>((ms % 1000) * 1000000)});
}

// Validation of each offer and of the reservation happens before anything is committed, so one
// invalid field cancels the whole action and nothing is stored.
Status commit(documents::DocumentStore& store, const std::string& uid, const Reservation& reservation,
              const std::vector<std::string>& removed, const std::string& action) {
  std::vector<documents::Write> writes;
  for (const auto& id : removed)
    writes.push_back(delete_write(path_of({"users", uid, "reservations", reservation.id, "offers", id})));
  for (const auto& offer : reservation.offers) {
    if (auto err = documents::validate_document_data(offer.fields, documents::Sentinels::None))
      return invalid_argument("An offer is not valid: " + *err + ".");
    writes.push_back(set_write(path_of({"users", uid, "reservations", reservation.id, "offers", offer.id}),
                               documents::canonical_map(offer.fields)));
  }
  Json fields = reservation.fields;
  if (auto err = documents::validate_document_data(fields, documents::Sentinels::None))
    return invalid_argument("The assignment is not valid: " + *err + ".");
  // The server-timestamp marker is added only after validation, because validation runs with
  // Sentinels::None.
  fields["updatedAt"] = Json{{"$serverTimestamp", true}};
  writes.push_back(set_write(path_of({"users", uid, "reservations", reservation.id}), documents::canonical_map(fields)));
  // readableId is copied into the feed entry only when it is text or a number; otherwise the entry
  // carries null.
  Json readable = reservation.fields.value("readableId", Json());
  reservations::append_change(store, uid,
                Json{{"scope", "offers"}, {"action", action}, {"reservationId", reservation.id},
                     {"readableId", readable.is_string() || readable.is_number() ? readable : Json(nullptr)}},
                writes);
  // Checked after the change-feed write is appended, so that write counts toward the per-commit
  // limit.
  if (writes.size() > documents::kMaxWritesPerCommit) return invalid_argument("Too many offers in one action.");
  auto done = store.commit(writes);
  if (!done.ok()) return done.error();
  return Ok{};
}

Result<Json> stored_plain(documents::DocumentStore& store, const std::string& uid, const std::string& id) {
  auto data = store.get(path_of({"users", uid, "reservations", id}));
  if (!data) return not_found(kNotFound);
  Json plain = documents::plain_value(*data);
  plain["id"] = id;
  return plain;
}

}  // namespace tessaro::assignment::detail
