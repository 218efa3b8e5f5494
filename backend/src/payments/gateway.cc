/*
 * Answers card-gateway requests locally against the document store, without any outside call.
 * Payment methods are created only from a fixed set of test-card tokens, and each is stored with
 * an `outcome` that later decides whether `charge` succeeds or fails with `kCardRefused`. Methods
 * live either under the company (`users/{uid}/payment-methods`) or under a client
 * (`users/{uid}/clients/{client}/payment-methods`), and charging a company method for an existing
 * client copies it to that client. save_test_card and sync_customer_cards take the store mutex,
 * check that the profile and client exist, and commit their card writes and default-flag writes
 * together.
 */
#include "payments/gateway.h"

#include <cctype>

#include "common/text.h"
#include "documents/value.h"
#include "platform/crypto.h"
#include "platform/files.h"

namespace tessaro::payments {

namespace {

documents::Path path_of(std::initializer_list<std::string> segments) { return documents::Path{segments}; }

// Returns the trimmed string, or an integer written in decimal so that a token or postal code sent
// as a number still matches; a missing key or any other type gives an empty string.
std::string text_field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return text::trim(it->get<std::string>());
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return {};
}

// Accepts an integer, or a string of 1 to 4 digits after trimming, which keeps std::stoll in range
// and rejects text such as "12a" or "-1". A JSON integer is returned as is, even if negative, so
// callers do the range checks.
std::optional<int64_t> whole_field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_string()) {
    std::string t = text::trim(it->get<std::string>());
    if (t.empty() || t.size() > 4) return std::nullopt;
    for (char c : t)
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return std::stoll(t);
  }
  return std::nullopt;
}

// Linear match against the token column of test_cards. The pointer refers into the static vector
// and stays valid for the life of the program.
const TestCard* card_of_token(const std::string& token) {
  for (const auto& card : test_cards())
    if (token == card.token) return &card;
  return nullptr;
}

// Success breaks out of the switch and reaches the shared final return.
std::string outcome_text(Outcome o) {
  switch (o) {
    case Outcome::Declined: return "declined";
    case Outcome::InsufficientFunds: return "insufficient_funds";
    case Outcome::Success: break;
  }
  return "success";
}

// A number shorter than 4 digits comes back whole.
std::string last4_of(const char* number) {
  std::string n = number;
  return n.size() >= 4 ? n.substr(n.size() - 4) : n;
}

// A stored method in the console's listing shape.
Json listed(const std::string& id, const Json& data) {
  // Both `id` and `merchantPaymentMethodId` carry the document id, and only the keys present in
  // the stored data are copied.
  Json item{{"id", id}, {"merchantPaymentMethodId", id}};
  for (const char* key : {"brand", "last4", "expMonth", "expYear", "merchant"})
    if (const Json* v = documents::get_field(data, key)) item[key] = *v;
  // `isDefault` and `default` are always written, and both are false unless the stored flag is a
  // boolean true; a string "true" counts as false.
  const Json* d = documents::get_field(data, "isDefault");
  bool is_default = d && d->is_boolean() && d->get<bool>();
  item["isDefault"] = is_default;
  item["default"] = is_default;
  return item;
}

}  // namespace

// Built once on the first call. Each entry gives the number (used only for last4), the token a
// request must send, the brand and the outcome.
const std::vector<TestCard>& test_cards() {
  static const std::vector<TestCard> cards = {
      {"4242424242424242", "tok_visa", "visa", Outcome::Success},
      {"5555555555554444", "tok_mastercard", "mastercard", Outcome::Success},
      {"378282246310005", "tok_amex", "amex", Outcome::Success},
      {"4000000000000002", "tok_chargeDeclined", "visa", Outcome::Declined},
      {"4000000000009995", "tok_chargeDeclinedInsufficientFunds", "visa", Outcome::InsufficientFunds},
  };
  return cards;
}

Result<Json> create_payment_method(documents::DocumentStore& store, const std::string& uid, const Json& body) {
  if (!body.is_object()) return invalid_argument("The body must be a payment method record.");
  // The body's card number is never read. The matched token alone decides brand, last4 and
  // outcome.
  const TestCard* card = card_of_token(text_field(body, "token"));
  if (!card) return invalid_argument("Use one of the documented test cards.");
  auto month = whole_field(body, "expMonth");
  auto year = whole_field(body, "expYear");
  if (!month || *month < 1 || *month > 12) return invalid_argument("Your card's expiration month is invalid.");
  if (!year || *year < 2000 || *year > 2100) return invalid_argument("Your card's expiration year is invalid.");
  // createdAt keeps whole seconds only, with nanos set to 0.
  Json data{{"brand", card->brand}, {"last4", last4_of(card->number)}, {"expMonth", *month}, {"expYear", *year},
            {"outcome", outcome_text(card->outcome)},
            {"createdAt", documents::make_timestamp({platform::now_millis() / 1000, 0})}};
  if (auto details = body.find("billingDetails"); details != body.end() && details->is_object()) {
    std::string name = text_field(*details, "name");
    // The billing name is cut to 200 bytes and the postal code to 20.
    if (!name.empty()) data["billingName"] = name.substr(0, 200);
    if (auto address = details->find("address"); address != details->end() && address->is_object()) {
      std::string zip = text_field(*address, "postal_code");
      if (!zip.empty()) data["billingPostalCode"] = zip.substr(0, 20);
    }
  }
  std::string id = "pm_local_" + crypto::random_id(24);
  documents::Write w;
  w.kind = documents::Write::Kind::Set;
  w.path = path_of({"users", uid, "payment-methods", id});
  w.data = data;
  // The lock covers only the commit, since validation and id generation touch no stored data.
  std::lock_guard lock(store.mutex());
  auto done = store.commit({w});
  if (!done.ok()) return done.error();
  // The reply is the listing shape without the two default flags.
  Json answer = listed(id, data);
  answer.erase("isDefault");
  answer.erase("default");
  return answer;
}

Json client_payment_methods(documents::DocumentStore& store, const std::string& uid, const std::string& client_uid) {
  Json items = Json::array();
  // A client id that is empty, contains '/' or equals "." or ".." would change the path's shape.
  // It yields an empty list rather than an error, and so does a failed query.
  if (client_uid.empty() || client_uid.find('/') != std::string::npos || client_uid == "." || client_uid == "..")
    return items;
  documents::Query q;
  q.collection = path_of({"users", uid, "clients", client_uid, "payment-methods"});
  auto docs = store.query(q);
  if (!docs.ok()) return items;
  for (const auto& d : *docs) items.push_back(listed(d.id, d.data));
  return items;
}

Result<Charge> charge(documents::DocumentStore& store, const std::string& uid, const std::string& client_uid,
                      const std::string& payment_method_id, GatewayKind kind) {
  if (payment_method_id.empty() || payment_method_id.find('/') != std::string::npos || payment_method_id == "." ||
      payment_method_id == "..")
    return invalid_argument("Choose a card for this payment.");
  bool company_method = true;
  // The company's methods are searched first and the client's second. A company hit wins even when
  // the client holds a card with the same id.
  auto data = store.get(path_of({"users", uid, "payment-methods", payment_method_id}));
  bool client_ok = !client_uid.empty() && client_uid.find('/') == std::string::npos && client_uid != "." &&
                   client_uid != "..";
  if (!data && client_ok) {
    data = store.get(path_of({"users", uid, "clients", client_uid, "payment-methods", payment_method_id}));
    company_method = false;
  }
  if (!data) return invalid_argument("The card was not found; choose it again.");
  std::string outcome;
  // A missing or non-string outcome counts as success. Only three stored outcomes refuse the
  // charge, each with the same code and its own message.
  if (const Json* o = documents::get_field(*data, "outcome"); o && o->is_string()) outcome = o->get<std::string>();
  if (outcome == "declined") return Error{kCardRefused, kDeclinedMessage};
  if (outcome == "insufficient_funds") return Error{kCardRefused, kInsufficientMessage};
  if (outcome == "authentication_required") return Error{kCardRefused, kAuthenticationMessage};

  Charge c;
  // The charge id is "pi_local_" plus random_id(24) for the Stripe kind, and "PAYID-LOCAL-" plus
  // random_id(20) otherwise.
  c.id = kind == GatewayKind::Stripe ? "pi_local_" + crypto::random_id(24) : "PAYID-LOCAL-" + crypto::random_id(20);
  c.payment_method = payment_method_id;
  // `card` keeps only brand, last4, expiry and merchant from the listing shape.
  c.card = listed(payment_method_id, *data);
  c.card.erase("id");
  c.card.erase("merchantPaymentMethodId");
  c.card.erase("isDefault");
  c.card.erase("default");
  // The card is copied only when it came from the company list, the client id is usable and the
  // client document exists. The copy overwrites any client card with the same id and is marked not
  // default.
  if (company_method && client_ok && store.get(path_of({"users", uid, "clients", client_uid}))) {
    // A new card that was charged is kept with the client, as a gateway customer keeps it.
    Json saved = *data;
    documents::set_field(saved, "isDefault", Json(false));
    documents::Write w;
    w.kind = documents::Write::Kind::Set;
    w.path = path_of({"users", uid, "clients", client_uid, "payment-methods", payment_method_id});
    w.data = std::move(saved);
    auto done = store.commit({w});
    // If the copy fails, the whole charge fails, and the caller never receives the built Charge.
    if (!done.ok()) return done.error();
  }
  return c;
}

namespace {

bool plain_id(const std::string& id) {
  // Same path-segment rule as the client checks above, with a 200-byte cap added.
  return !id.empty() && id.size() <= 200 && id.find('/') == std::string::npos && id != "." && id != "..";
}

// The client and the profile the request names must both be the company's.
Status check_owner(documents::DocumentStore& store, const std::string& uid, const std::string& profile_id,
                   const std::string& client_id) {
  // A malformed client id is an invalid_argument. A bad or missing profile and a missing client
  // are not_found, and the profile is checked before the client.
  if (!plain_id(client_id)) return invalid_argument("The body needs \"targetUserId\".");
  if (!plain_id(profile_id) || !store.get(path_of({"users", uid, "company-profiles", profile_id})))
    return not_found("This company profile no longer exists.");
  if (!store.get(path_of({"users", uid, "clients", client_id}))) return not_found("This client no longer exists.");
  return Ok{};
}

// The writes that make `new_id` the client's only default card.
void default_writes(documents::DocumentStore& store, const std::string& uid, const std::string& client_id,
                    const std::string& new_id, std::vector<documents::Write>& writes) {
  // For each other client card whose `isDefault` is a boolean true, adds a Set write that turns
  // the flag off. `new_id` is skipped so that its own write decides its flag. A failed query adds
  // nothing and leaves existing defaults in place. Both callers hold the store mutex, so this read
  // and their commit see the same cards.
  documents::Query q;
  q.collection = path_of({"users", uid, "clients", client_id, "payment-methods"});
  auto docs = store.query(q);
  if (!docs.ok()) return;
  for (const auto& d : *docs) {
    const Json* flag = documents::get_field(d.data, "isDefault");
    if (d.id == new_id || !flag || !flag->is_boolean() || !flag->get<bool>()) continue;
    Json data = d.data;
    documents::set_field(data, "isDefault", Json(false));
    documents::Write w;
    w.kind = documents::Write::Kind::Set;
    w.path = path_of({"users", uid, "clients", client_id, "payment-methods", d.id});
    w.data = std::move(data);
    writes.push_back(std::move(w));
  }
}

// Seconds since the epoch are divided by the constant and added to 1970, and 3 more are added. For
// example, a quotient of 55 gives 1970 + 55 + 3 = 2028.
int64_t expiry_year() { return 1970 + platform::now_millis() / 1000 / 31556952 + 3; }

}  // namespace

Result<Json> save_test_card(documents::DocumentStore& store, const std::string& uid, const std::string& profile_id,
                            const std::string& client_id, const std::string& scenario, bool set_as_default) {
  struct Scenario {
    const char* name;
    const char* last4;
    const char* outcome;
    const char* note;
  };
  // The requested scenario must match a name exactly. Each one fixes last4 and the stored outcome
  // that charge reads later; for example, charge_customer_fail stores "declined", so its charges
  // return kDeclinedMessage.
  static constexpr Scenario kScenarios[] = {
      {"visa", "4242", "success", "Visa test card saved; charges succeed."},
      {"charge_customer_fail", "0341", "declined", "Test card saved; charges to it will be declined."},
      {"authentication_required", "3155", "authentication_required",
       "Test card saved; charges to it require authentication."},
  };
  const Scenario* chosen = nullptr;
  for (const auto& s : kScenarios)
    if (scenario == s.name) chosen = &s;
  if (!chosen) return invalid_argument("Unknown test scenario.");
  // The scenario is checked before the lock is taken. The owner check, the default query and the
  // commit all run under it.
  std::lock_guard lock(store.mutex());
  if (auto owner = check_owner(store, uid, profile_id, client_id); !owner.ok()) return owner.error();
  std::string id = "pm_local_" + crypto::random_id(24);
  Json data{{"brand", "visa"}, {"last4", chosen->last4}, {"expMonth", 12}, {"expYear", expiry_year()},
            {"outcome", chosen->outcome}, {"merchant", "Stripe test"}, {"scenario", chosen->name},
            {"companyProfileId", profile_id}, {"isDefault", set_as_default},
            {"createdAt", documents::make_timestamp({platform::now_millis() / 1000, 0})}};
  std::vector<documents::Write> writes;
  // The demotion writes come first and the new card's write last, all in one commit, so the
  // demotions and the new default are stored together.
  if (set_as_default) default_writes(store, uid, client_id, id, writes);
  documents::Write w;
  w.kind = documents::Write::Kind::Set;
  w.path = path_of({"users", uid, "clients", client_id, "payment-methods", id});
  w.data = std::move(data);
  writes.push_back(std::move(w));
  auto done = store.commit(writes);
  if (!done.ok()) return done.error();
  return Json{{"note", chosen->note}, {"id", id}};
}

Result<Json> sync_customer_cards(documents::DocumentStore& store, const std::string& uid, const std::string& profile_id,
                                 const std::string& client_id, const std::string& customer_email, bool set_as_default) {
  std::lock_guard lock(store.mutex());
  if (auto owner = check_owner(store, uid, profile_id, client_id); !owner.ok()) return owner.error();
  // An empty email argument falls back to the client document's `email`, trimmed and lowercased.
  // If both are empty, only customerId can match.
  std::string email = text::lower(text::trim(customer_email));
  if (email.empty()) {
    if (auto client = store.get(path_of({"users", uid, "clients", client_id})))
      if (const Json* e = documents::get_field(*client, "email"); e && e->is_string())
        email = text::lower(text::trim(e->get<std::string>()));
  }
  documents::Query q;
  q.collection = path_of({"users", uid, "payment-methods"});
  auto methods = store.query(q);
  if (!methods.ok()) return methods.error();
  std::vector<documents::Write> writes;
  std::string last;
  for (const auto& m : *methods) {
    const Json* ce = documents::get_field(m.data, "customerEmail");
    const Json* cid = documents::get_field(m.data, "customerId");
    // A company method belongs to this client when its customerEmail matches case-insensitively or
    // its customerId equals the client id.
    bool mine = (ce && ce->is_string() && !email.empty() && text::lower(ce->get<std::string>()) == email) ||
                (cid && cid->is_string() && cid->get<std::string>() == client_id);
    if (!mine) continue;
    documents::Path at = path_of({"users", uid, "clients", client_id, "payment-methods", m.id});
    // Cards the client already has are skipped, so a repeated sync copies only new ones and never
    // resets an existing card's flag.
    if (store.get(at)) continue;
    Json data = m.data;
    documents::set_field(data, "isDefault", Json(false));
    documents::Write w;
    w.kind = documents::Write::Kind::Set;
    w.path = std::move(at);
    w.data = std::move(data);
    writes.push_back(std::move(w));
    last = m.id;
  }
  // `copied` counts the card writes before any demotion writes are appended.
  size_t copied = writes.size();
  if (copied && set_as_default) {
    // The last copied card in query order becomes default. For example, matches A, B and C make C
    // default, while A and B stay false; they are not yet stored, so default_writes does not see
    // them.
    documents::set_field(writes.back().data, "isDefault", Json(true));
    default_writes(store, uid, client_id, last, writes);
  }
  // When no writes were gathered, the commit is skipped and the "No new cards" note is returned.
  if (!writes.empty()) {
    auto done = store.commit(writes);
    if (!done.ok()) return done.error();
  }
  std::string note = copied == 0 ? "No new cards on the customer." :
                     copied == 1 ? "1 card synced from the customer." : std::to_string(copied) + " cards synced from the customer.";
  return Json{{"note", note}};
}

// Same prefix scheme as the charge ids: "re_local_" for the Stripe kind, "REFUND-LOCAL-" for the
// other kind.
std::string refund_id(GatewayKind kind) {
  return kind == GatewayKind::Stripe ? "re_local_" + crypto::random_id(24) : "REFUND-LOCAL-" + crypto::random_id(20);
}

}  // namespace tessaro::payments
