// TLC readiness of candidates and the flash assignment of an ad-hoc driver, from the licence data
// (driver licences and TLC-licensed vehicles) that the offline open-data routes serve.
#include <algorithm>
#include <cctype>
#include <optional>

#include "assignment/assignment.h"
#include "assignment/common.h"
#include "common/text.h"
#include "documents/value.h"
#include "opendata/opendata.h"

namespace tessaro::assignment {

using namespace detail;

namespace {

Json result(const std::string& uid, const char* status, const char* code, const std::string& message) {
  return Json{{"driverUid", uid}, {"status", status}, {"code", code}, {"message", message}};
}

// Looks first for a document whose id is the driver uid under the company's linked-users, then for
// a document whose `uid` field equals it. A uid that would change the path is refused without a
// read, and a failed query counts as not linked.
std::optional<Json> linked_user(documents::DocumentStore& store, const std::string& company, const std::string& uid) {
  if (uid.empty() || uid.find('/') != std::string::npos || uid == "." || uid == "..") return std::nullopt;
  if (auto data = store.get(documents::Path{{"users", company, "linked-users", uid}})) return documents::plain_value(*data);
  documents::Query q;
  q.collection.segments = {"users", company, "linked-users"};
  q.where.push_back(documents::Filter{"uid", documents::Op::Equal, Json(uid)});
  q.limit = 1;
  auto docs = store.query(q);
  if (docs.ok() && !docs->empty()) return documents::plain_value(docs->front().data);
  return std::nullopt;
}

// Order of preference: tlc.number, then tlcNumber, then license_number.
std::string licence_number_of(const Json& driver) {
  if (auto it = driver.find("tlc"); it != driver.end())
    if (auto n = text_field(*it, "number"); !n.empty()) return n;
  if (auto n = text_field(driver, "tlcNumber"); !n.empty()) return n;
  return text_field(driver, "license_number");
}

// Takes mainInfo.plate, then plate, then dmv_license_plate_number, and strips all whitespace and
// upper-cases the result: " ab 12c " becomes "AB12C".
std::string plate_of(const Json& vehicle) {
  std::string plate;
  if (auto it = vehicle.find("mainInfo"); it != vehicle.end()) plate = text_field(*it, "plate");
  if (plate.empty()) plate = text_field(vehicle, "plate");
  if (plate.empty()) plate = text_field(vehicle, "dmv_license_plate_number");
  std::string out;
  for (unsigned char c : plate)
    if (!std::isspace(c)) out.push_back(static_cast<char>(std::toupper(c)));
  return out;
}

// The vehicle a candidate would drive: the selected one (an object naming a fleet entry, or text
// "{position}-{id}-{n}"), else the only vehicle of the fleet. nullopt with `ambiguous` when the fleet
// has several and none was chosen.
std::optional<Json> vehicle_of(const Json& driver, const Json& selected, bool& ambiguous) {
  ambiguous = false;
  Json fleet = driver.contains("fleet") && driver["fleet"].is_array() ? driver["fleet"] : Json::array();
  // An object whose id matches a fleet entry returns that entry. Otherwise the object itself is
  // used if it has an id, name or plate, even when that id is not in the fleet.
  if (selected.is_object()) {
    std::string id = text_field(selected, "id");
    for (const Json& v : fleet)
      if (!id.empty() && text_field(v, "id") == id) return v;
    if (!id.empty() || !text_field(selected, "name").empty() || !plate_of(selected).empty()) return selected;
  } else if (selected.is_string()) {
    // Only the digits before the first dash count, and they are a fleet index: "1-abc-2" picks
    // fleet[1]. Text without leading digits, or an index past the end, falls through to the
    // single-vehicle rule.
    std::string s = selected.get<std::string>();
    size_t dash = s.find('-');
    if (dash != std::string::npos && dash > 0 && std::all_of(s.begin(), s.begin() + static_cast<long>(dash), ::isdigit)) {
      // Keeps at most six digits, so stoul cannot overflow.
      size_t position = std::stoul(s.substr(0, std::min<size_t>(dash, 6)));
      if (position < fleet.size()) return fleet[position];
    }
  }
  // A one-vehicle fleet is used even when the selection pointed elsewhere. Only a fleet of two or
  // more with no usable selection is ambiguous; an empty fleet gives nullopt with ambiguous false.
  if (fleet.size() == 1) return fleet[0];
  ambiguous = fleet.size() > 1;
  return std::nullopt;
}

// Runs the checks in this order and answers the first that fails: linked, role, licence number,
// licence found, not expired, vehicle chosen, vehicle active. After those, a non-live check always
// stops at official_check_required, and a live one can still be unavailable. An empty role counts
// as a driver.
Json check_candidate(documents::DocumentStore& store, const std::string& company, const std::string& uid,
                     const Json& selected, bool live, const std::string& today) {
  auto driver = linked_user(store, company, uid);
  if (!driver) return result(uid, "blocked", "TLC_DRIVER_NOT_LINKED", "This driver is not linked to the company.");
  std::string role = text_field(*driver, "role");
  if (!role.empty() && role != "driver")
    return result(uid, "not_applicable", "TLC_NOT_A_DRIVER", "TLC checks apply to drivers only.");
  std::string number = licence_number_of(*driver);
  if (number.empty()) return result(uid, "blocked", "TLC_LICENSE_MISSING", "No TLC driver licence number on file.");
  Json licences = opendata::driver_licences(store, number);
  if (licences.empty())
    return result(uid, "blocked", "TLC_LICENSE_NOT_FOUND", "TLC licence " + number + " is not in the licence data.");
  // Only the first licence row returned for the number is judged.
  const Json& licence = licences[0];
  if (opendata::expired(licence, today))
    return result(uid, "blocked", "TLC_LICENSE_EXPIRED",
                  "TLC licence " + number + " expired on " + text_field(licence, "expiration_date").substr(0, 10) + ".");
  bool ambiguous = false;
  auto vehicle = vehicle_of(*driver, selected, ambiguous);
  if (ambiguous)
    return result(uid, "blocked", "TLC_VEHICLE_SELECTION_REQUIRED", "Select the vehicle this driver will use.");
  if (!vehicle) return result(uid, "blocked", "TLC_VEHICLE_MISSING", "The driver has no vehicle.");
  std::string plate = plate_of(*vehicle);
  Json rows = opendata::vehicles(store, plate);
  // The vehicle lookup runs even for an empty plate, but an empty plate is blocked whatever that
  // lookup returns.
  if (plate.empty() || rows.empty() || !opendata::active(rows[0]))
    return result(uid, "blocked", "TLC_VEHICLE_INACTIVE",
                  "Vehicle " + (plate.empty() ? std::string("without a plate") : plate) + " is not an active TLC vehicle.");
  if (!live)
    return result(uid, "official_check_required", "TLC_OFFICIAL_CHECK_REQUIRED",
                  "An official TLC check is required before assignment.");
  if (text_field(licence, "official_check") == "unavailable")
    return result(uid, "unavailable", "TLC_OFFICIAL_CHECK_UNAVAILABLE",
                  "The official TLC check is unavailable for this driver right now.");
  return result(uid, "eligible", "TLC_ELIGIBLE", "TLC licence and vehicle are eligible for this reservation.");
}

// The normalized form of the six fields that flash_body requires.
struct FlashBody {
  std::string name, phone, plate, licence, email;
  double amount = 0;
};

// Trims the text and turns each run of whitespace into one space: "  Ann   Lee " becomes "Ann
// Lee".
std::string collapse_spaces(const std::string& s) {
  std::string out;
  bool space = false;
  for (unsigned char c : text::trim(s)) {
    if (std::isspace(c)) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Each field is normalized before the required-field check. Whitespace is stripped from the plate,
// and the plate is upper-cased. The licence is trimmed and upper-cased, and the email is trimmed
// and lower-cased. A missing or non-text field becomes "" and so fails the check. driverAmount
// must be a number.
Result<FlashBody> flash_body(const Json& body) {
  if (!body.is_object()) return invalid_argument("The body must be a record.");
  FlashBody f;
  auto text_of = [&](const char* key) -> std::string {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  f.name = collapse_spaces(text_of("driverName"));
  f.phone = collapse_spaces(text_of("driverPhone"));
  for (unsigned char c : text_of("vehiclePlate"))
    if (!std::isspace(c)) f.plate.push_back(static_cast<char>(std::toupper(c)));
  for (unsigned char c : text::trim(text_of("driverTlcLicenseNumber"))) f.licence.push_back(static_cast<char>(std::toupper(c)));
  f.email = text::lower(text::trim(text_of("driverEmail")));
  auto amount = body.find("driverAmount");
  if (f.name.empty() || f.phone.empty() || f.plate.empty() || f.licence.empty() || f.email.empty() ||
      amount == body.end() || !amount->is_number())
    return invalid_argument("Complete all six required fields before the live TLC check.");
  size_t at = f.email.find('@');
  if (at == std::string::npos || at == 0 || f.email.find('.', at) == std::string::npos || f.email.find(' ') != std::string::npos)
    return invalid_argument("Enter a valid driver email before the live TLC check.");
  f.amount = amount->get<double>();
  // Zero is allowed and negative amounts are refused.
  if (f.amount < 0) return invalid_argument("Driver amount must be zero or greater.");
  return f;
}

// Text is returned as it is. For an object, displayName wins; failing that, name is used with
// lastname (or lastName) appended. Only name gets a surname. Without either key, email is used.
std::string display_name(const Json& driver) {
  if (driver.is_string()) return driver.get<std::string>();
  for (const char* key : {"displayName", "name"})
    if (auto t = text_field(driver, key); !t.empty()) {
      std::string last = text_field(driver, "lastname").empty() ? text_field(driver, "lastName") : text_field(driver, "lastname");
      return std::string(key) == "name" && !last.empty() ? t + " " + last : t;
    }
  return text_field(driver, "email");
}

// Never returns an error. The answer always has its four keys, and the first failure fills
// `message` while `eligible` stays false. replacement names the current assignedDriver, or
// flashAssignment when assignedDriver is null or empty text.
Json check_flash(documents::DocumentStore& store, const FlashBody& f, const Json& reservation_plain) {
  Json answer{{"eligible", false}, {"message", ""}, {"officialDriverName", nullptr}, {"replacement", nullptr}};
  Json current = reservation_plain.value("assignedDriver", Json());
  if (current.is_null() || (current.is_string() && current.get<std::string>().empty()))
    current = reservation_plain.value("flashAssignment", Json());
  if (!current.is_null() && !display_name(current).empty()) answer["replacement"] = Json{{"label", display_name(current)}};
  Json licences = opendata::driver_licences(store, f.licence);
  if (licences.empty()) {
    answer["message"] = "No TLC driver licence " + f.licence + " was found.";
    return answer;
  }
  const Json& licence = licences[0];
  // Set before the expiry check, so an expired licence still reports the official name.
  if (auto name = text_field(licence, "name"); !name.empty()) answer["officialDriverName"] = name;
  if (opendata::expired(licence, opendata::today_utc())) {
    answer["message"] = "TLC driver licence " + f.licence + " expired on " +
                        text_field(licence, "expiration_date").substr(0, 10) + ".";
    return answer;
  }
  Json vehicles = opendata::vehicles(store, f.plate);
  if (vehicles.empty() || !opendata::active(vehicles[0])) {
    answer["message"] = "Vehicle " + f.plate + " is not an active TLC-licensed vehicle.";
    return answer;
  }
  answer["eligible"] = true;
  answer["message"] = "TLC driver licence " + f.licence + " and vehicle " + f.plate + " are active.";
  return answer;
}

}  // namespace

// The body is validated before the reservation is loaded, so a malformed body gets
// invalid-argument even for a reservation that does not exist. A null liveOfficialCheck counts as
// absent, which means false.
Result<Json> tlc_preflight(documents::DocumentStore& store, const std::string& uid, const std::string& reservation_id,
                           const Json& body) {
  if (!body.is_object()) return invalid_argument("The body must be a record.");
  bool live = false;
  if (auto it = body.find("liveOfficialCheck"); it != body.end() && !it->is_null()) {
    if (!it->is_boolean()) return invalid_argument("\"liveOfficialCheck\" must be true or false.");
    live = it->get<bool>();
  }
  auto candidates = body.find("candidates");
  if (candidates == body.end() || !candidates->is_array() || candidates->size() > 500)
    return invalid_argument("\"candidates\" must list at most 500 drivers.");
  for (const Json& c : *candidates)
    if (!c.is_object() || text_field(c, "driverUid").empty())
      return invalid_argument("Every candidate needs a \"driverUid\".");
  auto r = load_reservation(store, uid, reservation_id);
  if (!r.ok()) return r.error();
  // A trip is a TLC trip only when dispatchingBaseSnapshot is present and not null. Otherwise
  // every candidate is not_applicable and no licence lookup runs.
  bool tlc_trip = r->fields.contains("dispatchingBaseSnapshot") && !r->fields["dispatchingBaseSnapshot"].is_null();
  // Computed once, so every candidate is judged against the same date.
  std::string today = opendata::today_utc();
  Json results = Json::array();
  for (const Json& c : *candidates) {
    std::string driver = text_field(c, "driverUid");
    if (!tlc_trip) {
      results.push_back(result(driver, "not_applicable", "TLC_NOT_APPLICABLE", "This reservation is not a TLC trip."));
      continue;
    }
    results.push_back(check_candidate(store, uid, driver, c.value("selectedVehicle", Json()), live, today));
  }
  return Json{{"results", std::move(results)}};
}

Result<Json> flash_preflight(documents::DocumentStore& store, const std::string& uid,
                             const std::string& reservation_id, const Json& body) {
  auto f = flash_body(body);
  if (!f.ok()) return f.error();
  auto loaded = load_reservation(store, uid, reservation_id);
  if (!loaded.ok()) return loaded.error();
  // canonical_map followed by plain_value turns the stored typed fields into the plain form that
  // check_flash reads.
  return check_flash(store, *f, documents::plain_value(documents::canonical_map(loaded->fields)));
}

Result<Json> flash_assign(documents::DocumentStore& store, const Actor& actor, const std::string& reservation_id,
                          const Json& body) {
  auto f = flash_body(body);
  if (!f.ok()) return f.error();
  // The store mutex stays held from the load through the check, the commit and the read-back, so
  // no other holder of that mutex can change the reservation between the check and the write.
  std::lock_guard lock(store.mutex());
  auto loaded = load_reservation(store, actor.uid, reservation_id);
  if (!loaded.ok()) return loaded.error();
  Reservation& r = *loaded;
  Json check = check_flash(store, *f, documents::plain_value(documents::canonical_map(r.fields)));
  // An ineligible check becomes failed-precondition, carrying the check's own message.
  if (!check["eligible"].get<bool>()) return Error{"failed-precondition", check["message"].get<std::string>()};
  StatusBook statuses = load_statuses(store);
  Json driver{{"name", f->name},
              {"email", f->email},
              {"phone", f->phone},
              {"driverAmount", f->amount},
              {"assignmentMode", "flash"},
              {"driverTlcLicenseNumber", f->licence},
              {"requestedVehicle", {{"mainInfo", {{"plate", f->plate}}}}}};
  // The replaced assignment: its live offers are taken.
  std::string taken = statuses.id_for("Taken");
  // Offers already Taken or Declined are left alone. Every other offer, accepted ones included,
  // gets the Taken id and a timeline entry; a missing or non-array timeline is replaced with an
  // empty array first.
  for (auto& o : r.offers) {
    std::string s = statuses.canonical(offer_status(o.fields));
    if (s == "Taken" || s == "Declined") continue;
    o.fields["status"] = taken;
    if (!o.fields.contains("timeline") || !o.fields["timeline"].is_array()) o.fields["timeline"] = Json::array();
    o.fields["timeline"].push_back(Json{{"status", taken},
                                        {"userInCharge", {{"uid", actor.uid}, {"email", actor.email}, {"name", actor.name}}},
                                        {"timestamp", now_timestamp()}});
  }
  // Uses the id of a status named Assigned. If there is none, the current driverStatus is kept,
  // and if that is empty too, the literal "Assigned" is stored.
  r.fields["driverStatus"] = statuses.id_for("Assigned", text_field(r.fields, "driverStatus"));
  r.fields["driverAmount"] = f->amount;
  r.fields["directAssignment"] = false;
  r.fields["assignedDriver"] = driver;
  // The same driver object goes into both fields, so a later check_flash finds it through
  // assignedDriver as the replacement.
  r.fields["flashAssignment"] = driver;
  r.fields["acceptedOffers"] = 0;
  // No offers are removed: the offers changed above are written back through the same commit.
  auto done = commit(store, actor.uid, r, {}, "flash-assignment");
  if (!done.ok()) return done.error();
  return stored_plain(store, actor.uid, r.id);
}

}  // namespace tessaro::assignment
