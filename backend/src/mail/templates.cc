/*
 * Builds reservation mails and SMS texts from a reservation record and the company data around it.
 * load_context resolves the passenger, owner, dispatcher and driver contacts once, reading stored
 * profiles, linked users, the account and statuses where the record only names them. Everything
 * else reads that Context. For each kind, roles_of fixes the roles, unavailable_reason decides
 * whether the kind can go out now, and rows_of and kWording supply the content that render turns
 * into subject, HTML and text. update_mails and update_sms follow the switches stored on the
 * reservation, each kind and role at most once.
 */
#include "mail/templates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "common/text.h"
#include "documents/value.h"
#include "fares/local_time.h"
#include "reservations/record.h"

namespace tessaro::mail {

namespace {

using reservations::find_path;

// A missing value or a non-string value, such as a number, yields an empty string.
std::string text_at(const Json& record, std::string_view dotted) {
  const Json* v = find_path(record, dotted);
  return v && v->is_string() ? text::trim(v->get<std::string>()) : std::string();
}

// The paths are tried in priority order, and the first non-empty trimmed text wins.
std::string first_text(const Json& record, std::initializer_list<std::string_view> paths) {
  for (auto p : paths)
    if (auto t = text_at(record, p); !t.empty()) return t;
  return {};
}

// Accepts digits and "+ -().", spaces included, with at most 32 characters and at least 7 digits.
// "+1 (555) 123" has 7 digits and passes, "12-34" fails, and an empty string fails, so an empty
// phone is never stored.
bool plausible_phone(const std::string& phone) {
  if (phone.size() > 32) return false;
  int digits = 0;
  for (char c : phone) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c != '+' && c != ' ' && c != '-' && c != '(' && c != ')' && c != '.') return false;
  }
  return digits >= 7;
}

std::string person_name(const Json& p) {
  if (!p.is_object()) return {};
  // Trimming the joined names lets a lone first or last name through: firstName "Ana" alone gives
  // "Ana".
  std::string full = text::trim(text_at(p, "firstName") + " " + text_at(p, "lastName"));
  if (!full.empty()) return full;
  return first_text(p, {"displayName", "name", "companyName"});
}

// Fills the contact fields of `r` from a person record (passenger, client, linked user).
void take_contact(Recipient& r, const Json& person) {
  // Only fields that are still empty get filled, so across several sources the first one with a
  // valid value wins. load_context relies on this order: passenger, then each passengers entry,
  // then client.
  if (!person.is_object()) return;
  if (r.name.empty()) r.name = person_name(person);
  if (r.email.empty()) {
    std::string e = text_at(person, "email");
    if (valid_email(e)) r.email = e;
  }
  if (r.phone.empty()) {
    std::string p = text_at(person, "phone");
    if (p.empty()) p = text_at(person, "phoneNumber");
    // The phones array is used only when its first element is a string.
    if (p.empty())
      if (const Json* phones = find_path(person, "phones"); phones && phones->is_array() && !phones->empty() &&
                                                           (*phones)[0].is_string())
        p = text::trim((*phones)[0].get<std::string>());
    // An implausible number is dropped, which leaves the field empty for the next source.
    if (plausible_phone(p)) r.phone = p;
  }
}

std::optional<Json> stored_plain(documents::DocumentStore& store, std::initializer_list<std::string> segments) {
  // A segment that is empty, "." or ".." or that holds '/' returns nullopt without reading the
  // store; a missing document also gives nullopt.
  for (const auto& s : segments)
    if (s.empty() || s == "." || s == ".." || s.find('/') != std::string::npos) return std::nullopt;
  auto data = store.get(documents::Path{segments});
  if (!data) return std::nullopt;
  return documents::plain_value(*data);
}

// A dispatcher or driver named by the reservation: an object, an e-mail, or a uid of the company's
// linked users.
void take_party(documents::DocumentStore& store, const std::string& uid, Recipient& r, const Json& value) {
  if (value.is_object()) {
    take_contact(r, value);
    std::string id = first_text(value, {"uid", "id"});
    // The linked user is read only while no e-mail is known, because take_contact would fill
    // nothing else that is missing.
    if (r.email.empty() && !id.empty())
      if (auto linked = stored_plain(store, {"users", uid, "linked-users", id})) take_contact(r, *linked);
    return;
  }
  if (!value.is_string()) return;
  std::string v = text::trim(value.get<std::string>());
  if (v.empty()) return;
  if (v.find('@') != std::string::npos) {
    if (valid_email(v)) r.email = v;
    // A text holding '@' still becomes the name when none is known, even if it fails valid_email.
    if (r.name.empty()) r.name = v;
    return;
  }
  // Any other text is taken as the uid of one of the company's linked users.
  if (auto linked = stored_plain(store, {"users", uid, "linked-users", v})) take_contact(r, *linked);
}

std::string status_label(documents::DocumentStore& store, const Json& value) {
  if (value.is_object()) return first_text(value, {"name", "label", "status"});
  if (!value.is_string()) return {};
  // A text is an id in statuses; when that document is missing or has no name, the id itself is
  // the label.
  std::string id = value.get<std::string>();
  if (auto st = stored_plain(store, {"statuses", id}))
    if (auto name = text_at(*st, "name"); !name.empty()) return name;
  return id;
}

bool cancelled(const Context& c) {
  // Any label holding "cancel" counts, whatever its case, such as "Cancelled" or "Late cancel".
  return text::lower(c.reservation_status_label).find("cancel") != std::string::npos;
}

struct Money {
  long long paid = 0, refunded = 0;  // cents
  bool any_refund = false;
};

Money money_of(const Json& record) {
  Money m;
  const Json* list = find_path(record, "transactions");
  if (!list || !list->is_array()) return m;
  for (const Json& t : *list) {
    if (!t.is_object()) continue;
    // A transaction is skipped only when these flags are literally true.
    if (t.value("deleted", false) == true || t.value("voided", false) == true) continue;
    std::string status = text::lower(text_at(t, "status"));
    bool skip = false;
    // These are substring matches on the lowercased status, so "Payment Failed" is skipped.
    for (const char* bad : {"failed", "declined", "error", "void", "deleted", "pending", "cancelled"})
      if (status.find(bad) != std::string::npos) skip = true;
    if (skip) continue;
    std::optional<double> amount;
    for (const char* key : {"amount", "paidAmount", "value"})
      if (!amount && t.contains(key) && !t[key].is_null()) amount = reservations::number_of(t[key]);
    if (!amount || !std::isfinite(*amount)) continue;
    // The sign is dropped here and decides only the refund branch below: 19.99 becomes 1999 cents.
    long long cents = std::llround(std::fabs(*amount) * 100);
    // A negative amount counts as a refund whatever its type, so -20 adds 2000 to refunded.
    bool refund = text::lower(text_at(t, "action")) == "refund" ||
                  text::lower(text_at(t, "type")).find("refund") != std::string::npos || *amount < 0;
    if (refund) {
      m.refunded += cents;
      m.any_refund = true;
    } else {
      m.paid += cents;
      // A payment with a refund flag or a non-empty refunds array marks any_refund, but it adds
      // nothing to refunded.
      if (t.value("refunded", false) == true || (t.contains("refunds") && t["refunds"].is_array() && !t["refunds"].empty()))
        m.any_refund = true;
    }
  }
  return m;
}

std::string amount_text(double value) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

std::string currency_of(const Json& r) {
  std::string c = first_text(r, {"commerce.currency", "currency", "companyProfile.currency"});
  // With no currency in any of the three places, amounts are shown in USD.
  return c.empty() ? "USD" : c;
}

std::string zone_of(const Json& r) {
  std::string z = first_text(r, {"companyProfile.timeZone", "timeZone", "timezone"});
  return z.empty() ? "UTC" : z;
}

std::string pickup_text(const Json& r) {
  auto seconds = reservations::pickup_seconds(r);
  // Without a pickup time the row shows "-".
  if (!seconds) return "-";
  std::string zone = zone_of(r);
  auto local = fares::local_time(static_cast<int64_t>(std::floor(*seconds)), zone);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %02d:%02d", local.date.c_str(), local.minute_of_day / 60, local.minute_of_day % 60);
  // Printed as "<date> HH:MM (zone)": minute_of_day 545 gives 09:05. When local_time reports the
  // zone as unknown, the label shows UTC.
  return std::string(buf) + " (" + (local.zone_known ? zone : "UTC") + ")";
}

std::string place_text(const Json* place) {
  if (!place) return {};
  if (place->is_string()) return text::trim(place->get<std::string>());
  if (!place->is_object()) return {};
  // A place object gives the first non-empty of these fields; other JSON types give empty text.
  return first_text(*place, {"formatted_address", "formattedAddress", "description", "address", "name"});
}

struct Row {
  std::string label, value;
};

struct Wording {
  const char* kind;
  const char* label;        // the action's label
  const char* description;  // the action's description
  const char* subject;      // "{n}" is the reservation number
  const char* intro;
};

// Each entry is keyed by a kind from kKinds; the order here matters only for the fallback in
// wording.
const Wording kWording[] = {
    {"confirmation", "Reservation confirmation", "The confirmed trip details for the passenger, the company and the dispatcher.",
     "Reservation #{n} confirmed", "Your reservation is confirmed. Here are the trip details."},
    {"receipt", "Payment receipt", "A receipt of the payments collected, for the passenger.",
     "Receipt for reservation #{n}", "Thank you. Here is the receipt of the payments for this trip."},
    {"cancellation", "Cancellation notice", "Tells every party that the reservation is cancelled.",
     "Reservation #{n} cancelled", "This reservation has been cancelled."},
    {"driverAssignation", "Driver assignment", "The assigned driver, for the passenger, the company and the driver.",
     "Driver assigned to reservation #{n}", "A driver has been assigned to this trip."},
    {"refund", "Refund notice", "The refunds recorded, for the passenger and the company.",
     "Refund for reservation #{n}", "A refund has been issued for this reservation."},
    {"quotation", "Quote", "The quoted price, for the passenger.",
     "Your quote for reservation #{n}", "Here is the quote for your trip."},
};

const Wording& wording(std::string_view kind) {
  for (const auto& w : kWording)
    if (kind == w.kind) return w;
  // An unknown kind falls back to the confirmation wording.
  return kWording[0];
}

// The order of the roles sets the order of recipients and of the switch checks; an unknown kind
// has no roles.
std::vector<std::string> roles_of(std::string_view kind) {
  if (kind == "confirmation") return {"passenger", "owner", "dispatcher"};
  if (kind == "receipt" || kind == "quotation") return {"passenger"};
  if (kind == "cancellation") return {"passenger", "owner", "dispatcher", "driver"};
  if (kind == "driverAssignation") return {"passenger", "owner", "driver"};
  if (kind == "refund") return {"passenger", "owner"};
  return {};
}

// The pointer refers into c and stays valid only while c lives.
const Recipient* role(const Context& c, std::string_view key) {
  if (key == "passenger") return &c.passenger;
  if (key == "owner") return &c.owner;
  if (key == "dispatcher") return &c.dispatcher;
  if (key == "driver") return &c.driver;
  return nullptr;
}

std::string number_of_reservation(const Context& c) {
  std::string n = reservations::readable_text(c.reservation);
  // A reservation with no readable number falls back to its id.
  if (n.empty()) n = c.reservation.value("id", std::string());
  // Subjects become mail headers: nothing that could end a header line.
  for (char& ch : n)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = ' ';
  return n;
}

// The row order is fixed. Money rows appear only for receipt and refund, and a Driver row only for
// driverAssignation.
std::vector<Row> rows_of(const Context& c, std::string_view kind) {
  const Json& r = c.reservation;
  std::vector<Row> rows;
  std::string currency = currency_of(r);
  rows.push_back({"Reservation", "#" + number_of_reservation(c)});
  rows.push_back({"Pickup date", pickup_text(r)});
  rows.push_back({"Pickup", place_text(find_path(r, "pu"))});
  if (const Json* stops = find_path(r, "waypoints"); stops && stops->is_array()) {
    int n = 0;
    // Stops are numbered from 1 in array order.
    for (const Json& s : *stops) rows.push_back({"Stop " + std::to_string(++n), place_text(&s)});
  }
  rows.push_back({"Drop-off", place_text(find_path(r, "do"))});
  rows.push_back({"Vehicle", first_text(r, {"vehicleType.name", "vehicleType.type"})});
  rows.push_back({"Passenger", c.passenger.name});
  double total = reservations::target_price(r);
  rows.push_back({kind == "quotation" ? "Quoted total" : "Total", amount_text(total) + " " + currency});
  if (kind == "receipt" || kind == "refund") {
    Money m = money_of(r);
    rows.push_back({"Paid", amount_text(m.paid / 100.0) + " " + currency});
    rows.push_back({"Refunded", amount_text(m.refunded / 100.0) + " " + currency});
    // Balance = total - paid + refunded: a total of 100 with 80.00 paid and 10.00 refunded shows
    // 30.00.
    rows.push_back({"Balance", amount_text(total - m.paid / 100.0 + m.refunded / 100.0) + " " + currency});
  }
  if (kind == "driverAssignation") rows.push_back({"Driver", c.driver.name.empty() ? c.driver.email : c.driver.name});
  // Empty values show as "-", so every row keeps its place in both parts.
  for (auto& row : rows)
    if (row.value.empty()) row.value = "-";
  return rows;
}

std::string replace_number(std::string pattern, const std::string& number) {
  auto at = pattern.find("{n}");
  // Only the first "{n}" is replaced.
  if (at != std::string::npos) pattern.replace(at, 3, number);
  return pattern;
}

// Escaped, with line breaks kept visible.
std::string html_lines(std::string_view text) {
  // Escaping comes first, so the inserted <br> tags are not escaped. Dropping '\r' turns a CRLF
  // pair into a single <br>.
  std::string escaped = html_escape(text);
  std::string out;
  for (char ch : escaped) {
    if (ch == '\n') out += "<br>";
    else if (ch != '\r') out += ch;
  }
  return out;
}

}  // namespace

bool known_kind(std::string_view kind) {
  return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return kind == k; });
}

// Replaces the five characters HTML treats specially in text and in quoted attributes; every other
// byte, multi-byte UTF-8 included, passes through unchanged.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
  return out;
}

bool valid_email(std::string_view email) {
  if (email.empty() || email.size() > 254) return false;
  auto at = email.find('@');
  // The split is at the first '@'; a second '@' fails later, because '@' is rejected inside either
  // part.
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view local = email.substr(0, at), domain = email.substr(at + 1);
  auto dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == domain.size()) return false;
  for (std::string_view part : {local, domain})
    for (char ch : part) {
      unsigned char u = static_cast<unsigned char>(ch);
      if (u <= 0x20 || u == 0x7f || ch == '@' || ch == ',' || ch == ';' || ch == '<' || ch == '>') return false;
    }
  return true;
}

Context load_context(documents::DocumentStore& store, const std::string& uid, Json reservation) {
  Context c;
  c.reservation = std::move(reservation);
  const Json& r = c.reservation;

  c.passenger.key = "passenger";
  c.passenger.label = "Passenger";
  // The sources are taken in order (passenger, every passengers entry, then client), and the first
  // valid value of each field wins.
  if (const Json* p = find_path(r, "passenger")) take_contact(c.passenger, *p);
  if (const Json* list = find_path(r, "passengers"); list && list->is_array())
    for (const Json& p : *list) take_contact(c.passenger, p);
  if (const Json* client = find_path(r, "client")) take_contact(c.passenger, *client);

  // The company: the stored profile wins over the reservation's snapshot of it.
  c.owner.key = "owner";
  c.owner.label = "Owner";
  std::string profile_id = first_text(r, {"companyProfile.id", "companyProfileId"});
  // The snapshot is copied as a whole and is replaced as a whole when a stored profile with that
  // id is found.
  Json profile = find_path(r, "companyProfile") && find_path(r, "companyProfile")->is_object() ? *find_path(r, "companyProfile")
                                                                                              : Json::object();
  if (!profile_id.empty())
    if (auto stored = stored_plain(store, {"users", uid, "company-profiles", profile_id})) profile = *stored;
  c.company_name = first_text(profile, {"displayName", "name"});
  c.owner.name = c.company_name;
  // mailList must hold exactly one valid address, so a comma-separated list fails valid_email and
  // leaves the owner without an e-mail here.
  if (std::string e = text_at(profile, "mailList"); valid_email(e)) c.owner.email = e;
  if (std::string p = text_at(profile, "smsPhoneTarget"); plausible_phone(p)) c.owner.phone = p;
  if (c.owner.email.empty())
    if (auto account = stored_plain(store, {"users", uid})) {
      if (std::string e = text_at(*account, "email"); valid_email(e)) c.owner.email = e;
      if (c.company_name.empty()) c.company_name = text_at(*account, "companyName");
    }
  if (c.company_name.empty()) c.company_name = "Your chauffeured transport company";

  c.dispatcher.key = "dispatcher";
  c.dispatcher.label = "Dispatcher";
  if (const Json* d = find_path(r, "dispatcher")) take_party(store, uid, c.dispatcher, *d);
  c.driver.key = "driver";
  c.driver.label = "Driver";
  // Later keys are consulted only while no e-mail is known; a name taken from an earlier key
  // stays, because take_contact fills empty fields only.
  for (const char* key : {"assignedDriver", "driver", "flashAssignment"})
    if (const Json* d = find_path(r, key); d && c.driver.email.empty()) take_party(store, uid, c.driver, *d);

  if (const Json* s = find_path(r, "reservationStatus")) c.reservation_status_label = status_label(store, *s);
  return c;
}

std::vector<Recipient> recipients(const Context& c, std::string_view kind) {
  std::vector<Recipient> out;
  for (const auto& key : roles_of(kind))
    if (const Recipient* r = role(c, key); r && !r->email.empty()) out.push_back(*r);
  return out;
}

std::optional<std::string> unavailable_reason(const Context& c, std::string_view kind) {
  bool is_cancelled = cancelled(c);
  // Cancellation, refund and receipt are decided before the cancelled check, so a cancelled
  // reservation can still get its receipt or refund notice.
  if (kind == "cancellation")
    return is_cancelled ? std::nullopt : std::optional<std::string>("This reservation is not cancelled.");
  if (kind == "refund")
    return money_of(c.reservation).any_refund ? std::nullopt
                                              : std::optional<std::string>("No refund has been recorded for this reservation.");
  if (kind == "receipt")
    return money_of(c.reservation).paid > 0
               ? std::nullopt
               : std::optional<std::string>("No payment has been collected for this reservation.");
  // Every other kind, confirmation and quotation included, is blocked once the status label reads
  // as cancelled.
  if (is_cancelled) return "This reservation is cancelled.";
  // Either a driver name or a driver e-mail is enough for an assignment mail.
  if (kind == "driverAssignation" && c.driver.email.empty() && c.driver.name.empty())
    return "No driver is assigned to this reservation.";
  if (kind == "quotation" && reservations::target_price(c.reservation) <= 0) return "This reservation has no price to quote.";
  return std::nullopt;
}

Json actions(const Context& c) {
  Json list = Json::array();
  // There is one entry per kind, in kKinds order; key and type hold the same value.
  for (const char* kind : kKinds) {
    const Wording& w = wording(kind);
    auto reason = unavailable_reason(c, kind);
    Json people = Json::array();
    for (const auto& r : recipients(c, kind))
      people.push_back(Json{{"recipientKey", r.key}, {"recipientLabel", r.label}, {"to", r.email}});
    list.push_back(Json{{"key", kind}, {"type", kind}, {"label", w.label}, {"description", w.description},
                        {"available", !reason}, {"unavailableReason", reason ? Json(*reason) : Json(nullptr)},
                        {"recipients", std::move(people)}});
  }
  return list;
}

Mail render(const Context& c, std::string_view kind, const Recipient& recipient, const std::string& note) {
  const Wording& w = wording(kind);
  Mail m;
  m.kind = std::string(kind);
  m.recipient_key = recipient.key;
  m.recipient_label = recipient.label;
  m.to = recipient.email;
  m.subject = replace_number(w.subject, number_of_reservation(c));
  std::string greeting = recipient.name.empty() ? "Hello," : "Hello " + recipient.name + ",";
  auto rows = rows_of(c, kind);
  // The note is trimmed once and appears in both parts: escaped with <br> line breaks in the HTML,
  // plain in the text.
  std::string trimmed_note = text::trim(note);

  // The subject comes from the same number as the mail header, and here it is escaped for both the
  // title and the heading.
  std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escape(m.subject) +
      "</title></head><body style=\"font-family:Arial,Helvetica,sans-serif;color:#111827;margin:0;padding:24px\">"
      "<h1 style=\"font-size:20px;margin:0 0 16px\">" + html_escape(m.subject) + "</h1><p>" + html_escape(greeting) +
      "</p><p>" + html_escape(w.intro) + "</p>";
  if (!trimmed_note.empty())
    html += "<div style=\"border-left:4px solid #f59e0b;background:#fffbeb;padding:8px 12px;margin:16px 0\">"
            "<strong>Note</strong><br>" + html_lines(trimmed_note) + "</div>";
  html += "<table style=\"border-collapse:collapse;margin:16px 0\">";
  for (const auto& row : rows)
    html += "<tr><th style=\"text-align:left;padding:4px 16px 4px 0;color:#6b7280\">" + html_escape(row.label) +
            "</th><td style=\"padding:4px 0\">" + html_escape(row.value) + "</td></tr>";
  html += "</table><p style=\"color:#6b7280\">" + html_escape(c.company_name) + "</p></body></html>";
  m.html = std::move(html);

  // The text part repeats the greeting, intro, note and rows without markup, with one "label:
  // value" line per row.
  std::string text = greeting + "\n\n" + w.intro + "\n\n";
  if (!trimmed_note.empty()) text += "Note: " + trimmed_note + "\n\n";
  for (const auto& row : rows) text += row.label + ": " + row.value + "\n";
  text += "\n" + c.company_name + "\n";
  m.text = std::move(text);
  return m;
}

namespace {

// The recipients a notification group switches on: {"send": true} per recipient key, under a group
// whose parent has `send` not false.
std::vector<std::string> switched_on(const Json& switches, std::string_view group) {
  std::vector<std::string> keys;
  // A missing top-level send counts as on, and a missing per-recipient send counts as off. Only
  // the roles of this group are looked up, so any other keys in the group are ignored.
  if (!switches.is_object() || switches.value("send", true) == false) return keys;
  auto g = switches.find(std::string(group));
  if (g == switches.end() || !g->is_object()) return keys;
  for (const auto& key : roles_of(group)) {
    auto entry = g->find(key);
    if (entry != g->end() && entry->is_object() && entry->value("send", false) == true) keys.push_back(key);
  }
  return keys;
}

template <class Emit>
void for_each_switched(const Context& c, const char* field, bool send_quote, Emit&& emit) {
  const Json* switches = find_path(c.reservation, field);
  // The set holds (kind, role) pairs, so the quote requested by send_quote is not sent again when
  // the quotation switches also name the passenger.
  std::set<std::pair<std::string, std::string>> done;
  auto take = [&](const std::string& kind, const std::string& key) {
    if (done.insert({kind, key}).second) emit(kind, key);
  };
  // The quote is taken before the switches and unavailable_reason are consulted, so it goes out
  // even when no switches are stored.
  if (send_quote) take("quotation", "passenger");
  if (!switches) return;
  for (const char* kind : kKinds) {
    // Kinds that cannot be sent now are skipped, whatever their switches say.
    if (unavailable_reason(c, kind)) continue;
    for (const auto& key : switched_on(*switches, kind)) take(kind, key);
  }
}

}  // namespace

std::vector<Mail> update_mails(const Context& c, bool send_quote) {
  std::vector<Mail> out;
  for_each_switched(c, "confirmationEmails", send_quote, [&](const std::string& kind, const std::string& key) {
    const Recipient* r = role(c, key);
    // Switched-on roles without an e-mail are skipped, and update mails carry no note.
    if (r && !r->email.empty()) out.push_back(render(c, kind, *r, ""));
  });
  return out;
}

std::vector<Sms> update_sms(const Context& c) {
  std::vector<Sms> out;
  for_each_switched(c, "confirmationSMS", false, [&](const std::string& kind, const std::string& key) {
    const Recipient* r = role(c, key);
    if (!r || r->phone.empty()) return;
    std::string subject = replace_number(wording(kind).subject, number_of_reservation(c));
    // Reads "<company>: <subject>. Pickup <time> at <place>.", using the same subject wording as
    // the mail of that kind.
    std::string text = c.company_name + ": " + subject + ". Pickup " + pickup_text(c.reservation) + " at " +
                       place_text(find_path(c.reservation, "pu")) + ".";
    out.push_back(Sms{kind, key, r->phone, std::move(text)});
  });
  return out;
}

}  // namespace tessaro::mail
