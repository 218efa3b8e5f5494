/*
 * Reads loosely shaped reservation records for filtering and reports. find_path looks up dotted
 * paths and sees through a single-key "$map" wrapper, so the other readers handle wrapped and
 * plain maps alike. number_of and instant_of turn numbers, numeric strings, ISO texts and stored
 * timestamps into values and seconds. search_text joins lower-cased person and place fields into
 * one line each, and the id readers collect scalar or object ids. derive_payment_status totals
 * transactions in cents and compares the total with target_price to choose "Unpaid", "Partially
 * paid" or "Paid".
 */
#include "reservations/record.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>

#include "common/text.h"

namespace tessaro::reservations {

namespace {

// A null value counts as absent, the same as a missing key.
bool present(const Json* v) { return v && !v->is_null(); }

// JavaScript truthiness, as the console tests flags such as `deleted` and `refunded`.
bool truthy(const Json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  return true;
}

// A whole-valued float below 9e15 prints without decimals, so 42.0 gives "42", while 1.5 keeps its
// JSON form "1.5". Booleans, arrays and objects give an empty text.
std::string text_of(const Json* v) {
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number_integer()) return std::to_string(v->get<int64_t>());
  if (v->is_number_unsigned()) return std::to_string(v->get<uint64_t>());
  if (v->is_number_float()) {
    double d = v->get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return std::to_string(static_cast<int64_t>(d));
    return v->dump();
  }
  return {};
}

// At least year, month and day must parse; missing hours, minutes and seconds stay zero. Fractions
// of a second are dropped, and anything after the seconds, such as a zone suffix, is ignored,
// since timegm reads the fields as UTC.
std::optional<double> iso_seconds(const std::string& s) {
  std::tm tm{};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  int n = std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf", &y, &mo, &d, &h, &mi, &sec);
  if (n < 3) return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec < 0 || sec >= 61) return std::nullopt;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  return static_cast<double>(timegm(&tm)) + std::floor(sec);
}

// Each non-empty value becomes its own lower-cased line, so a search term can match within one
// field at a time.
void add_text(std::string& out, const Json* v) {
  std::string t = text_of(v);
  if (t.empty()) return;
  out += text::lower(t);
  out += '\n';
}

void add_person(std::string& out, const Json& p) {
  if (p.is_string()) return add_text(out, &p);
  if (!p.is_object()) return;
  for (const char* key : {"name", "displayName", "companyName", "firstName", "lastName", "email", "phone",
                          "additionalPhone"})
    add_text(out, find_path(p, key));
  // The joined first and last name adds a line of its own, so a search for the full name matches
  // even though the two parts are also stored on separate lines.
  std::string first = text_of(find_path(p, "firstName")), last = text_of(find_path(p, "lastName"));
  if (!first.empty() && !last.empty()) {
    Json full = first + " " + last;
    add_text(out, &full);
  }
}

void add_place(std::string& out, const Json* place) {
  if (!place) return;
  if (place->is_string()) return add_text(out, place);
  if (!place->is_object()) return;
  // Every listed key that exists adds a line, so one place may contribute several addresses.
  for (const char* key : {"formatted_address", "formattedAddress", "address", "place_name", "description", "name",
                          "address.formatted_address", "address.formattedAddress", "address.address",
                          "location.formatted_address", "location.formattedAddress", "location.address"})
    add_text(out, find_path(*place, key));
}

// The order of `paths` is the priority: the first path holding a non-null value wins.
const Json* first_present(const Json& record, std::initializer_list<const char*> paths) {
  for (const char* p : paths)
    if (const Json* v = find_path(record, p); present(v)) return v;
  return nullptr;
}

// With `object_ids`, an object contributes its `id`, or its `uid` when `id` is missing or null.
// The recursion passes false, so an object found there adds nothing, because text_of gives it an
// empty text.
void add_id(std::vector<std::string>& out, const Json* v, bool object_ids) {
  if (!v) return;
  if (object_ids && v->is_object()) {
    const Json* id = find_path(*v, "id");
    if (!present(id)) id = find_path(*v, "uid");
    return add_id(out, id, false);
  }
  std::string t = text_of(v);
  if (!t.empty()) out.push_back(t);
}

}  // namespace

const Json* find_path(const Json& record, std::string_view dotted) {
  const Json* current = &record;
  size_t start = 0;
  while (true) {
    if (!current->is_object()) return nullptr;
    // A wrapped map is unwrapped before each step. For example, "address.name" on
    // {"address":{"$map":{"name":"x"}}} yields "x".
    if (current->size() == 1 && current->contains("$map")) current = &current->at("$map");  // stored map form
    size_t dot = dotted.find('.', start);
    std::string_view part = dotted.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    auto it = current->find(part);
    if (it == current->end()) return nullptr;
    current = &*it;
    if (dot == std::string_view::npos) return current;
    start = dot + 1;
  }
}

// A numeric string may have surrounding blanks, so " 12.5 " gives 12.5. Trailing text such as
// "12a", an empty string, and infinite or NaN values give nothing.
std::optional<double> number_of(const Json& v) {
  if (v.is_number()) {
    double d = v.get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (!v.is_string()) return std::nullopt;
  std::string t = text::trim(v.get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<double> instant_of(const Json& v) {
  // A value of 1e10 or more is read as milliseconds: 1700000000000 becomes 1700000000, while
  // 1700000000 stays in seconds.
  if (auto n = number_of(v)) return *n < 1e10 ? *n : *n / 1000;
  if (v.is_string()) return iso_seconds(v.get<std::string>());
  if (v.is_object()) {
    // {"$timestamp":{"seconds":s,"nanos":n}} gives s + n/1e9. Other objects fall back to a plain
    // `seconds` or `_seconds` field.
    if (auto t = v.find("$timestamp"); t != v.end() && v.size() == 1 && t->is_object()) {  // stored timestamp
      const Json* s = find_path(*t, "seconds");
      const Json* n = find_path(*t, "nanos");
      if (s && s->is_number()) return s->get<double>() + (n && n->is_number() ? n->get<double>() / 1e9 : 0);
    }
    for (const char* key : {"seconds", "_seconds"})
      if (const Json* s = find_path(v, key); s && s->is_number()) return s->get<double>();
  }
  return std::nullopt;
}

std::optional<double> pickup_seconds(const Json& record) {
  // The first non-null key decides, even when its value then fails to convert; later keys are not
  // tried.
  for (const char* key : {"day", "pickupDate", "date"})
    if (const Json* v = find_path(record, key); present(v)) return instant_of(*v);
  return std::nullopt;
}

std::string readable_text(const Json& record) { return text_of(find_path(record, "readableId")); }

double target_price(const Json& record) {
  const Json* auto_rate = find_path(record, "autoRate");
  const Json* chosen = nullptr;
  // Only `autoRate` that is exactly false selects the manual pack. A missing or true flag uses the
  // rate chain, and the price is 0 when nothing present is numeric.
  if (auto_rate && auto_rate->is_boolean() && !auto_rate->get<bool>())
    chosen = first_present(record, {"manualRatesPack.roundedPrice", "manualRatesPack.price"});
  else
    chosen = first_present(record, {"rateData.price", "rateData.roundedPrice", "ratesPack.price", "generatedPrice",
                                    "price"});
  if (!chosen) return 0;
  return number_of(*chosen).value_or(0);
}

std::string derive_payment_status(const Json& record) {
  const Json* transactions = find_path(record, "transactions");
  // Without a transactions array, the stored status is used: its text, or the name, label or
  // status of an object, else "Unknown".
  if (!transactions || !transactions->is_array()) {
    const Json* stored = find_path(record, "paymentStatus");
    if (!present(stored)) return "Unknown";
    if (stored->is_object()) {
      for (const char* key : {"name", "label", "status"})
        if (const Json* v = find_path(*stored, key); v && v->is_string()) return v->get<std::string>();
      return "Unknown";
    }
    std::string t = text_of(stored);
    return t.empty() ? "Unknown" : t;
  }
  // Refunded ids are gathered first, so a refund listed after its payment still counts.
  std::set<std::string> refunded_ids;
  for (const Json& t : *transactions) {
    if (!t.is_object()) continue;
    std::string id = text_of(find_path(t, "refundedId"));
    if (!id.empty()) refunded_ids.insert(id);
  }
  // Sums are kept in whole cents to avoid float drift: 19.999 rounds to 2000.
  int64_t total = 0;
  for (size_t i = 0; i < transactions->size(); ++i) {
    const Json& t = (*transactions)[i];
    if (!t.is_object() || truthy(find_path(t, "deleted")) || truthy(find_path(t, "voided"))) continue;
    std::string status = text::lower(text_of(find_path(t, "status")));
    bool skipped = false;
    // These words match as substrings, so a status such as "payment failed" is skipped too.
    for (const char* word : {"failed", "declined", "error", "void", "deleted", "pending", "cancelled"})
      if (status.find(word) != std::string::npos) skipped = true;
    if (skipped) continue;
    const Json* raw = first_present(t, {"amount", "paidAmount", "value"});
    if (!raw) continue;
    auto amount = number_of(*raw);
    if (!amount) continue;
    int64_t cents = std::llround(std::fabs(*amount) * 100);
    // A refund is recognised by its action, by its type, or by a negative amount; it always
    // subtracts the absolute cents.
    bool refund = text::lower(text_of(find_path(t, "action"))) == "refund" ||
                  text::lower(text_of(find_path(t, "type"))).find("refund") != std::string::npos || *amount < 0;
    if (refund) {
      total -= cents;
      continue;
    }
    total += cents;
    // A refund names its transaction by `id`, or (older refunds) by position, "TR-{i+1}".
    std::string position = "TR-" + std::to_string(i + 1);
    std::string id = text_of(find_path(t, "id"));
    // The payment stays in the total, because a separate refund transaction subtracts it. Skipping
    // here keeps the payment's own refunds or refunded flag from subtracting it a second time.
    if (refunded_ids.count(id.empty() ? position : id) || refunded_ids.count(position)) continue;
    int64_t refunds = 0;
    bool has_refunds = false;
    if (const Json* list = find_path(t, "refunds"); list && list->is_array()) {
      for (const Json& r : *list)
        if (auto x = number_of(r)) {
          refunds += std::llround(std::fabs(*x) * 100);
          has_refunds = true;
        }
    }
    // A refunded flag subtracts the listed refunds, or the whole payment when none are listed.
    // Listed refunds subtract even without the flag.
    if (truthy(find_path(t, "refunded")))
      total -= has_refunds ? refunds : cents;
    else if (has_refunds)
      total -= refunds;
  }
  // For example, payments of 50.00 and a refund of 20.00 leave 3000 cents. With a target of 30.00
  // that gives "Paid"; with a target of 0 it gives "Partially paid", because the target must be
  // positive.
  if (total <= 0) return "Unpaid";
  int64_t target = std::llround(target_price(record) * 100);
  return target > 0 && total >= target ? "Paid" : "Partially paid";
}

std::string payment_label(const Json& record, const std::map<std::string, std::string>& labels) {
  std::string derived = derive_payment_status(record);
  // A derived status missing from `labels` is returned unchanged.
  auto it = labels.find(derived);
  return it == labels.end() ? derived : it->second;
}

bool counts_as_paid(const std::string& label) {
  std::string l = text::lower(text::trim(label));
  return l == "paid" || l == "partially paid";
}

// A string is the id itself; an object gives its `id`; anything else gives an empty id.
std::string status_id(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object()) return text_of(find_path(value, "id"));
  return {};
}

// Both sources are added, so the same id can appear twice.
std::vector<std::string> profile_ids(const Json& record) {
  std::vector<std::string> ids;
  add_id(ids, find_path(record, "companyProfile"), true);
  add_id(ids, find_path(record, "companyProfileId"), false);
  return ids;
}

std::vector<std::string> client_ids(const Json& record) {
  std::vector<std::string> ids;
  add_id(ids, find_path(record, "client"), true);
  for (const char* key : {"clientId", "clientUid", "passenger.clientId", "passenger.uid"})
    add_id(ids, find_path(record, key), false);
  return ids;
}

std::vector<std::string> owner_ids(const Json& record) {
  std::vector<std::string> ids;
  for (const char* key : {"companyProfile.ownerUserId", "ownerUserId", "userReservationTenantUid"})
    add_id(ids, find_path(record, key), false);
  return ids;
}

std::string search_text(const Json& record) {
  std::string out;
  add_text(out, find_path(record, "readableId"));
  // `client` and `passenger` are read as direct top-level keys, without find_path's "$map"
  // unwrapping.
  add_person(out, record.value("client", Json()));
  add_person(out, record.value("passenger", Json()));
  if (const Json* list = find_path(record, "passengers"); list && list->is_array())
    for (const Json& p : *list) add_person(out, p);
  add_place(out, first_present(record, {"pu", "pickup", "locations.pu", "locations.pickup", "pickupLocation"}));
  add_place(out, first_present(record, {"do", "dropoff", "locations.do", "locations.dropoff", "dropoffLocation"}));
  // Only the first key holding a list is used, even when that list is empty.
  for (const char* key : {"waypoints", "stops", "locations.waypoints", "locations.stops"}) {
    const Json* list = find_path(record, key);
    if (!list || !list->is_array()) continue;
    for (const Json& stop : *list) add_place(out, &stop);
    break;
  }
  return out;
}

}  // namespace tessaro::reservations
