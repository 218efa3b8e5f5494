#pragma once
// The reservation e-mails: who receives each kind, whether it can be sent now, and its rendered
// subject, HTML and text. Every value taken from a record or a request is HTML-escaped in the HTML
// part; the text part carries the same values plain. Knows nothing of HTTP or of the outbox.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "documents/store.h"

namespace tessaro::mail {

// Mail kinds, in the order the console lists them; the keys are the groups of `confirmationEmails`.
inline constexpr const char* kKinds[] = {"confirmation", "receipt", "cancellation", "driverAssignation", "refund",
                                         "quotation"};
bool known_kind(std::string_view kind);

struct Recipient {
  std::string key;    // "passenger", "owner", "dispatcher", "driver" (or "additional")
  std::string label;  // "Passenger", "Owner", ...
  std::string name;
  std::string email;  // empty when none is known or it is not a valid address
  std::string phone;  // empty when none is known or it is not a plausible number
};

// What a reservation's mails are made of: the plain record (with `id`) plus the company data the
// record only names (the profile's notification targets, the dispatcher's and driver's contacts).
struct Context {
  Json reservation;
  std::string company_name;
  Recipient passenger, owner, dispatcher, driver;
  std::string reservation_status_label;  // the status name (an id resolved through `statuses`)
};
Context load_context(documents::DocumentStore& store, const std::string& uid, Json reservation);

// Recipients of a kind that have an e-mail address, in the kind's order.
std::vector<Recipient> recipients(const Context& context, std::string_view kind);
// Why a kind cannot be sent now, or nullopt when it can.
std::optional<std::string> unavailable_reason(const Context& context, std::string_view kind);
// The console's action list: [{key, type, label, description, available, unavailableReason, recipients}].
Json actions(const Context& context);

struct Mail {
  std::string kind;
  std::string recipient_key, recipient_label;
  std::string to;
  std::string subject, html, text;
};
Mail render(const Context& context, std::string_view kind, const Recipient& recipient, const std::string& note);

struct Sms {
  std::string kind, recipient_key, to, text;
};

// What an update with notifications sends: for each group of `confirmationEmails` (and
// `confirmationSMS`) with `send` on, the recipients switched on, skipping kinds that cannot be sent
// now; with `send_quote` the quote mail to the passenger as well (once). SMS follow their own switches.
std::vector<Mail> update_mails(const Context& context, bool send_quote);
std::vector<Sms> update_sms(const Context& context);

// The console's address rule: at most 254 characters, local@domain.tld, none of the parts holding
// blanks, control characters, at signs, commas, semicolons or angle brackets.
bool valid_email(std::string_view email);
std::string html_escape(std::string_view text);

}  // namespace tessaro::mail
