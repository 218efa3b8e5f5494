/*
 * Records payments on a reservation's transaction list: collecting by card or by a manual method,
 * refunding a collected payment, and soft-deleting a manual one; it also lists a caller's usable
 * merchant accounts. Each write takes the store mutex and loads the reservation through
 * load_record, which yields the list twice: plain for checks, and in stored encoding for edits at
 * the same positions. resolve_transaction finds the named transaction and refuses it if it no
 * longer agrees with what the console showed. save then recomputes the payment status from the
 * edited list and writes both fields back through reservations::write_fields.
 */
#include "payments/collections.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/text.h"
#include "documents/value.h"
#include "payments/gateway.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "reservations/record.h"

namespace tessaro::payments {

namespace {

using reservations::find_path;
using reservations::number_of;

// Caps the list, so collect and refund refuse to append once a reservation holds 500 transactions.
constexpr size_t kMaxTransactions = 500;
constexpr double kMaxAmount = 1000000;  // per transaction, in the reservation's currency
inline constexpr const char* kChangedMessage =
    "This transaction changed since it was shown; reload the reservation and try again.";
inline constexpr const char* kMissingMessage = "The transaction was not found on this reservation.";

documents::Path path_of(std::initializer_list<std::string> segments) { return documents::Path{segments}; }

// Refuses empty, over-long, dot and slash ids before they become a path segment under users/{uid}.
bool safe_id(const std::string& id) {
  return !id.empty() && id.size() <= 200 && id != "." && id != ".." && id.find('/') == std::string::npos;
}

// Integers are rendered as decimal text, so numeric ids compare like string ids. Floats, booleans
// and maps read as empty.
std::string text_of(const Json* v) {
  if (!v) return {};
  if (v->is_string()) return text::trim(v->get<std::string>());
  if (v->is_number_integer()) return std::to_string(v->get<int64_t>());
  if (v->is_number_unsigned()) return std::to_string(v->get<uint64_t>());
  return {};
}

std::string field_text(const Json& object, const char* key) {
  return object.is_object() ? text_of(find_path(object, key)) : std::string();
}

// Zero, false, empty text and null count as unset. Any array or map counts as set, even an empty
// one.
bool truthy(const Json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  return true;
}

// Drops the sign and rounds to whole cents, half away from zero: -3.2 gives 320 and 12.5 gives
// 1250.
int64_t cents_of(double amount) { return std::llround(std::fabs(amount) * 100); }

// Splits cents into whole units and two-digit cents: 1250 gives "12.50" and 5 gives "0.05".
std::string money_text(int64_t cents) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return buffer;
}

double as_amount(int64_t cents) { return static_cast<double>(cents) / 100.0; }

// The first key that is present and non-null decides. If its value is not a readable number, the
// result is nullopt and later keys are not tried.
std::optional<double> amount_of(const Json& t) {
  for (const char* key : {"amount", "paidAmount", "value"})
    if (const Json* v = find_path(t, key); v && !v->is_null()) return number_of(*v);
  return std::nullopt;
}

// Either an `action` of refund, or any `type` containing "refund", marks a refund; both tests
// ignore case.
bool is_refund(const Json& t) {
  return text::lower(field_text(t, "action")) == "refund" ||
         text::lower(field_text(t, "type")).find("refund") != std::string::npos;
}

// Falls back to "payment", which is_manual_key refuses, so a transaction with no method is handled
// as a card payment.
std::string method_key(const Json& t) {
  for (const char* key : {"paymentMethod", "type", "gateway"}) {
    std::string v = text::lower(field_text(t, key));
    if (!v.empty()) return v;
  }
  return "payment";
}

bool is_manual_key(const std::string& key) { return key == "cash" || key == "check" || key == "invoice"; }

// The refunded cents recorded on a collection: its `refunds` entries, else `refundAmount`/`refundedAmount`.
int64_t refunded_cents(const Json& t, bool* has_record = nullptr) {
  int64_t sum = 0;
  bool any = false;
  if (const Json* list = find_path(t, "refunds"); list && list->is_array())
    for (const Json& r : *list)
      if (auto x = number_of(r)) {
        sum += cents_of(*x);
        any = true;
      }
  if (!any)
    for (const char* key : {"refundAmount", "refundedAmount"})
      if (const Json* v = find_path(t, key); v && !v->is_null()) {
        if (auto x = number_of(*v)) {
          sum = cents_of(*x);
          any = sum > 0;
        }
        break;
      }
  if (has_record) *has_record = any;
  return sum;
}

// Compares only the id, the amount in whole cents and whether each is a refund. So 10.001 shown
// against 10.00 stored still agrees, while a changed amount or id does not.
bool agrees(const Json& stored, const Json& shown) {
  if (field_text(stored, "id") != field_text(shown, "id")) return false;
  auto a = amount_of(stored), b = amount_of(shown);
  if (a.has_value() != b.has_value()) return false;
  if (a && cents_of(*a) != cents_of(*b)) return false;
  return is_refund(stored) == is_refund(shown);
}

// Candidates, in order: the transaction's currency, the record's commerce.currency, then the
// record's currency. The first three-letter alphabetic one is upper-cased, so "eur" gives "EUR"
// and "US$" is skipped; with none, the result is "USD".
std::string currency_of(const Json& t, const Json& record) {
  for (const std::string& c : {field_text(t, "currency"), text_of(find_path(record, "commerce.currency")),
                               field_text(record, "currency")}) {
    if (c.size() != 3) continue;
    bool letters = std::all_of(c.begin(), c.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); });
    if (!letters) continue;
    std::string upper = c;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return upper;
  }
  return "USD";
}

std::string client_of(const Json& record) {
  for (const char* key : {"client.id", "client.uid", "clientUid", "clientId"}) {
    std::string v = text_of(find_path(record, key));
    if (!v.empty()) return v;
  }
  return {};
}

Json creator_of(const reservations::Actor& actor) {
  return Json{{"email", actor.email}, {"role", actor.role}, {"displayName", actor.display_name}};
}

// Splits epoch milliseconds into seconds and nanoseconds: 1500 ms gives 1 s and 500000000 ns.
Json now_timestamp() {
  int64_t ms = platform::now_millis();
  return documents::make_timestamp({ms / 1000, static_cast<int32_t>((ms % 1000) * 1000000)});
}

// The payment status of the record once its transactions are `stored`: the id of the payment
// status with that name, else the name itself.
std::pair<std::string, Json> payment_status_after(documents::DocumentStore& store, Json plain, const Json& stored) {
  plain["transactions"] = documents::plain_value(stored);
  std::string label = reservations::derive_payment_status(plain);
  documents::Query q;
  q.collection = path_of({"statuses"});
  q.where.push_back({"type", documents::Op::Equal, Json("payment")});
  if (auto docs = store.query(q); docs.ok())
    for (const auto& d : *docs)
      if (const Json* name = documents::get_field(d.data, "name");
          name && name->is_string() && text::lower(name->get<std::string>()) == text::lower(label))
        return {label, Json(d.id)};
  return {label, Json(label)};
}

// The stored record and its transaction list (stored encoding) under the caller's lock.
struct Loaded {
  Json plain;       // the record, plain, with `id`
  Json stored_list = Json::array();
  Json plain_list = Json::array();
};

Result<Loaded> load_record(documents::DocumentStore& store, const std::string& uid, const std::string& id) {
  // An unsafe id answers not-found, the same as a missing reservation.
  if (!safe_id(id)) return not_found(reservations::kNotFoundMessage);
  auto plain = reservations::load(store, uid, id);
  if (!plain.ok()) return plain.error();
  Loaded loaded;
  loaded.plain = std::move(plain.value());
  // reservations::load supplies the plain record. The raw get is still needed because the
  // transaction list must stay in the store's encoding to be written back.
  auto raw = store.get(path_of({"users", uid, "reservations", id}));
  if (!raw) return not_found(reservations::kNotFoundMessage);
  if (const Json* list = documents::get_field(*raw, "transactions"); list && list->is_array()) {
    loaded.stored_list = *list;
    loaded.plain_list = documents::plain_value(*list);
  }
  return loaded;
}

// Writes the whole list and the recomputed paymentStatus together. The answer reports the status
// by its label, while the record stores the status id when one matched.
Result<Json> save(documents::DocumentStore& store, const std::string& uid, const std::string& id, Loaded& loaded,
                  const Json& transaction, const std::string& action) {
  auto [label, status] = payment_status_after(store, loaded.plain, loaded.stored_list);
  Json fields{{"transactions", loaded.stored_list}, {"paymentStatus", status}};
  auto stored = reservations::write_fields(store, uid, id, std::move(fields), action);
  if (!stored.ok()) return stored.error();
  return Json{{"ok", true}, {"transaction", documents::plain_value(transaction)}, {"paymentStatus", label},
              {"reservation", std::move(stored.value())}};
}

std::string required_text(const Json& body, const char* key) { return field_text(body, key); }

// A text the console typed, trimmed and bounded.
std::string typed(const Json& request_tx, const Json& panel, const char* key) {
  std::string v = field_text(request_tx, key);
  if (v.empty()) v = field_text(panel, key);
  return v.substr(0, 300);
}

}  // namespace

// A transaction without an id is named by its 1-based position: index 2 gives "TR-3".
std::string transaction_ref(const Json& transaction, size_t position) {
  std::string id = field_text(transaction, "id");
  return id.empty() ? "TR-" + std::to_string(position + 1) : id;
}

// A ref made of "TR-" and one to nine digits is read as a position, so stoul cannot overflow:
// "TR-2" on a three-item list picks index 1, while "TR-0" and "TR-4" are not found. Any other ref
// is matched against `id`. The chosen transaction must then agree with the shown one, or
// failed-precondition tells the console to reload.
Result<size_t> resolve_transaction(const Json& transactions, const std::string& ref, const Json& shown) {
  if (ref.empty()) return invalid_argument("The body needs the transaction's identifier.");
  if (!shown.is_object()) return invalid_argument("The body needs the transaction it names.");
  if (!transactions.is_array()) return not_found(kMissingMessage);
  std::optional<size_t> position;
  if (ref.size() > 3 && ref.size() <= 12 && ref.compare(0, 3, "TR-") == 0 &&
      std::all_of(ref.begin() + 3, ref.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    size_t n = std::stoul(ref.substr(3));
    if (n < 1 || n > transactions.size()) return not_found(kMissingMessage);
    position = n - 1;
  } else {
    for (size_t i = 0; i < transactions.size(); ++i)
      if (field_text(transactions[i], "id") == ref) {
        position = i;
        break;
      }
    if (!position) return not_found(kMissingMessage);
  }
  if (!transactions[*position].is_object() || !agrees(transactions[*position], shown))
    return Error{"failed-precondition", kChangedMessage};
  return *position;
}

// An amount of 100 with refunds [30] gives 10000 - 3000 = 7000 cents. Over-refunded values floor
// at 0, and a missing amount leaves nothing refundable.
int64_t refundable_cents(const Json& transaction) {
  auto amount = amount_of(transaction);
  if (!amount) return 0;
  bool recorded = false;
  int64_t refunded = refunded_cents(transaction, &recorded);
  // Marked refunded with no amounts recorded: refunded in full.
  if (!recorded && truthy(find_path(transaction, "refunded"))) return 0;
  return std::max<int64_t>(0, cents_of(*amount) - refunded);
}

// Keeps only the last four characters after trimming, so "123456789" ends in "6789". A value of
// four or fewer characters is kept whole behind the mask.
std::string mask_last4(const std::string& value) {
  std::string t = text::trim(value);
  if (t.empty()) return {};
  std::string tail = t.size() > 4 ? t.substr(t.size() - 4) : t;
  return "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2" + tail;  // "••••"
}

// A transaction or paymentData part that is not an object stays at its default. The merchant comes
// from merchantId, else from paymentData.merchantAccount.
CollectRequest collect_request(const Json& body) {
  CollectRequest r;
  if (auto it = body.find("transaction"); it != body.end() && it->is_object()) r.transaction = *it;
  if (auto it = body.find("paymentData"); it != body.end() && it->is_object()) r.payment_data = *it;
  r.merchant_id = field_text(body, "merchantId");
  if (r.merchant_id.empty()) r.merchant_id = field_text(r.payment_data, "merchantAccount");
  return r;
}

Result<Json> collect(documents::DocumentStore& store, const reservations::Actor& actor, const std::string& id,
                     const CollectRequest& request) {
  const Json& in = request.transaction;
  const Json& data = request.payment_data;
  std::optional<double> amount;
  // The transaction's amount wins. paymentData.paidAmount is read only when no amount was given or
  // it was unreadable.
  if (const Json* v = find_path(in, "amount"); v && !v->is_null()) amount = number_of(*v);
  if (!amount)
    if (const Json* v = find_path(data, "paidAmount"); v && !v->is_null()) amount = number_of(*v);
  if (!amount || !std::isfinite(*amount) || *amount <= 0 || *amount > kMaxAmount)
    return invalid_argument("The amount to collect must be a number above 0.");
  // Checked again in cents because tiny positive amounts round to zero: 0.004 passes the check
  // above but gives 0 cents.
  int64_t cents = std::llround(*amount * 100);
  if (cents <= 0) return invalid_argument("The amount to collect must be a number above 0.");

  // The method is taken from transaction.paymentMethod, then paymentData.paymentMethod, then
  // transaction.type, all lower-cased. Every card spelling takes the gateway path.
  std::string method = text::lower(field_text(in, "paymentMethod"));
  if (method.empty()) method = text::lower(field_text(data, "paymentMethod"));
  if (method.empty()) method = text::lower(field_text(in, "type"));
  bool card = method == "credit card" || method == "credit-card" || method == "card" || method == "stripe" ||
              method == "paypal";
  if (!card && !is_manual_key(method))
    return invalid_argument("The payment method must be credit card, cash, check or invoice.");

  // The lock covers loading, the gateway charge and the save, so no other write can change this
  // reservation's list in between.
  std::lock_guard lock(store.mutex());
  auto loaded = load_record(store, actor.uid, id);
  if (!loaded.ok()) return loaded.error();
  if (loaded->stored_list.size() >= kMaxTransactions)
    return Error{"failed-precondition", "This reservation has too many transactions."};
  // The transaction's currency is used only when it names one. Otherwise paymentData is tried,
  // then the record's fields.
  std::string currency = currency_of(in.is_object() && !field_text(in, "currency").empty() ? in : data, loaded->plain);

  // The amount is rebuilt from cents, so it is stored rounded to whole cents.
  Json t{{"id", "tx_" + crypto::random_id(20)}, {"action", "collect"}, {"amount", as_amount(cents)},
         {"currency", currency}, {"status", "SUCCESS"}, {"createdAt", now_timestamp()},
         {"creator", creator_of(actor)}};
  std::string description = field_text(in, "description");
  if (description.empty()) description = field_text(in, "note");
  if (!description.empty()) t["description"] = description.substr(0, 500);

  if (card) {
    // Merchant checks come before any charge. The id must be safe and must name one of the
    // caller's merchant accounts; an `active` of false refuses, while a missing `active` allows.
    if (!safe_id(request.merchant_id)) return invalid_argument("Choose a merchant account for card payments.");
    auto merchant = store.get(path_of({"users", actor.uid, "merchant-accounts", request.merchant_id}));
    if (!merchant) return invalid_argument("Choose a merchant account for card payments.");
    Json m = documents::plain_value(*merchant);
    if (const Json* active = find_path(m, "active"); active && active->is_boolean() && !active->get<bool>())
      return Error{"failed-precondition", "This merchant account is not active."};
    std::string gateway = text::lower(field_text(m, "gateway"));
    GatewayKind kind;
    // The gateway is picked by substring, with Stripe tested first, so any name containing
    // "stripe" counts as Stripe.
    if (gateway.find("stripe") != std::string::npos) kind = GatewayKind::Stripe;
    else if (gateway.find("paypal") != std::string::npos) kind = GatewayKind::PayPal;
    else return Error{"failed-precondition", "This merchant account cannot take card payments."};
    std::string method_id = field_text(in, "paymentMethodId");
    if (method_id.empty()) method_id = field_text(data, "paymentMethodId");
    if (method_id.empty()) return invalid_argument("Choose a card for this payment.");
    // Runs only after every check above has passed. A failed charge returns its error and nothing
    // is appended.
    auto charged = charge(store, actor.uid, client_of(loaded->plain), method_id, kind);
    if (!charged.ok()) return charged.error();
    std::string gateway_name = kind == GatewayKind::Stripe ? "stripe" : "paypal";
    std::string merchant_name = field_text(m, "name");
    t["type"] = gateway_name;
    t["paymentMethod"] = "credit card";
    t["gateway"] = gateway_name;
    t["merchantId"] = request.merchant_id;
    if (!merchant_name.empty()) t["merchantName"] = merchant_name;
    t["paymentMethodId"] = charged->payment_method;
    t["transactionId"] = charged->id;
    t["card"] = charged->card;
    // The callback records the charge id. For PayPal it also carries transactionId, which refund
    // reads as the charge to refund.
    Json callback{{"id", charged->id}, {"payment_method", charged->payment_method}, {"gateway", gateway_name},
                  {"status", "succeeded"}};
    if (kind == GatewayKind::PayPal) callback["transactionId"] = charged->id;
    t["callback"] = callback;
  } else {
    t["type"] = method;
    t["paymentMethod"] = method;
    if (method == "cash") t["cash"] = Json{{"paidAmount", as_amount(cents)}};
    // Per-method details come from paymentData.<method> when that is a map. Cash records only the
    // paid amount.
    Json panel = data.is_object() && data.contains(method) && data[method].is_object() ? data[method] : Json::object();
    if (method == "check")  // bank numbers are kept to their last 4 digits
      t["check"] = Json{{"companyName", typed(in, panel, "companyName")}, {"address", typed(in, panel, "address")},
                        {"routing", mask_last4(typed(in, panel, "routing"))},
                        {"account", mask_last4(typed(in, panel, "account"))}};
    if (method == "invoice")
      t["invoice"] = Json{{"companyName", typed(in, panel, "companyName")}, {"address", typed(in, panel, "address")},
                          {"ein", mask_last4(typed(in, panel, "ein"))}, {"email", typed(in, panel, "email")}};
  }
  // Appended to the stored list so that save writes it and recomputes the status with it included.
  loaded->stored_list.push_back(t);
  return save(store, actor.uid, id, *loaded, t, "payment");
}

// Reads resId, amountToRefund, refundedId and refundedTransaction from the body.
Result<Json> refund(documents::DocumentStore& store, const reservations::Actor& actor, const Json& body) {
  if (!body.is_object()) return invalid_argument("The body must be a refund request.");
  std::string id = required_text(body, "resId");
  if (id.empty()) return invalid_argument("The body needs \"resId\".");
  std::optional<double> amount;
  if (const Json* v = find_path(body, "amountToRefund"); v && !v->is_null()) amount = number_of(*v);
  // Only the size is bounded here. A negative or zero amount is refused later, once cents are
  // compared with what is left.
  if (!amount || !std::isfinite(*amount) || std::fabs(*amount) > kMaxAmount)
    return invalid_argument("\"amountToRefund\" must be a number.");

  std::lock_guard lock(store.mutex());
  auto loaded = load_record(store, actor.uid, id);
  if (!loaded.ok()) return loaded.error();
  auto position = resolve_transaction(loaded->plain_list, required_text(body, "refundedId"),
                                      body.value("refundedTransaction", Json()));
  if (!position.ok()) return position.error();
  const Json& original = loaded->plain_list[*position];
  // Deleted, voided and refund transactions cannot be refunded. Neither can one whose status
  // contains any of the stems below, such as "FAILED" or "Pending capture".
  if (truthy(find_path(original, "deleted")) || truthy(find_path(original, "voided")))
    return Error{"failed-precondition", "This transaction was deleted."};
  if (is_refund(original)) return Error{"failed-precondition", "A refund cannot be refunded."};
  std::string status = text::lower(field_text(original, "status"));
  for (const char* word : {"fail", "declin", "pending", "cancel", "void", "error"})
    if (status.find(word) != std::string::npos)
      return Error{"failed-precondition", "Only collected payments can be refunded."};
  if (loaded->stored_list.size() >= kMaxTransactions)
    return Error{"failed-precondition", "This reservation has too many transactions."};

  std::string currency = currency_of(original, loaded->plain);
  // With 70.00 left and 80.00 asked, 8000 > 7000, and the message offers "between 0.01 and 70.00
  // USD".
  int64_t remainder = refundable_cents(original);
  int64_t asked = std::llround(*amount * 100);
  if (remainder <= 0) return Error{"failed-precondition", "This transaction has nothing left to refund."};
  if (asked <= 0 || asked > remainder)
    return invalid_argument("Refund amount must be between 0.01 and " + money_text(remainder) + " " + currency + ".");

  std::string key = method_key(original);
  std::string refund_ref;
  Json callback;
  // Manual methods need no gateway. Other methods resolve a gateway kind and a charge id from the
  // original and its callback, which may be stored as JSON text.
  if (!is_manual_key(key)) {
    Json cb = original.value("callback", Json());
    if (cb.is_string()) cb = parse_json(cb.get<std::string>());
    if (!cb.is_object()) cb = Json::object();
    std::string gateway = text::lower(field_text(original, "gateway"));
    if (gateway.empty()) gateway = text::lower(field_text(cb, "gateway"));
    // PayPal is chosen when the gateway or the method mentions it; anything else is treated as
    // Stripe.
    GatewayKind kind = gateway.find("paypal") != std::string::npos || key.find("paypal") != std::string::npos
                           ? GatewayKind::PayPal
                           : GatewayKind::Stripe;
    // Stripe charges are named by callback.id and PayPal charges by callback.transactionId. Either
    // falls back to the original's transactionId.
    std::string charge_id = kind == GatewayKind::Stripe ? field_text(cb, "id") : field_text(cb, "transactionId");
    if (charge_id.empty()) charge_id = field_text(original, "transactionId");
    if (charge_id.empty()) return Error{"failed-precondition", "The transaction has no gateway payment to refund."};
    refund_ref = refund_id(kind);
    callback = Json{{"id", refund_ref}, {"charge", charge_id}, {"gateway", kind == GatewayKind::Stripe ? "stripe" : "paypal"},
                    {"status", "succeeded"}};
  }

  // The original keeps every refund made of it; the refund names it by `id` (else its position).
  bool recorded = false;
  // Keeps the readable listed refunds. When only a total was recorded, that total becomes the
  // first entry: refundedAmount 30 and a refund of 20 give refunds [30, 20] and refundedAmount 50.
  int64_t before = refunded_cents(original, &recorded);
  Json refunds = Json::array();
  if (const Json* list = find_path(original, "refunds"); list && list->is_array())
    for (const Json& r : *list)
      if (number_of(r)) refunds.push_back(r);
  if (refunds.empty() && recorded) refunds.push_back(as_amount(before));
  refunds.push_back(as_amount(asked));
  int64_t left = remainder - asked;
  // Edits go to the stored-encoding copy at the same position. A stored entry that is not a map is
  // treated as changed.
  Json* fields = documents::map_fields(loaded->stored_list[*position]);
  if (!fields) return Error{"failed-precondition", kChangedMessage};
  (*fields)["refunds"] = refunds;
  (*fields)["refundedAmount"] = as_amount(before + asked);
  (*fields)["refunded"] = left == 0;
  (*fields)["partiallyRefunded"] = left > 0;

  // The refund names its original through transaction_ref, so an original without an id is
  // referenced by position. `partial` records whether anything is left to refund.
  Json t{{"id", "tx_" + crypto::random_id(20)}, {"action", "refund"}, {"type", "refund"},
         {"paymentMethod", field_text(original, "paymentMethod").empty() ? key : field_text(original, "paymentMethod")},
         {"amount", as_amount(asked)}, {"refundAmount", as_amount(asked)}, {"currency", currency},
         {"status", "SUCCESS"}, {"partial", left > 0}, {"refundedId", transaction_ref(original, *position)},
         {"createdAt", now_timestamp()}, {"creator", creator_of(actor)}};
  // Gateway and merchant fields are copied only when the original has them.
  for (const char* k : {"gateway", "merchantId", "merchantName"})
    if (std::string v = field_text(original, k); !v.empty()) t[k] = v;
  if (!callback.is_null()) {
    t["transactionId"] = refund_ref;
    t["callback"] = callback;
  }
  loaded->stored_list.push_back(t);
  return save(store, actor.uid, id, *loaded, t, "refund");
}

// Marks a manual collection deleted rather than removing it, so the other transactions keep their
// positions and their position references.
Result<Json> delete_manual(documents::DocumentStore& store, const reservations::Actor& actor, const Json& body) {
  if (!body.is_object()) return invalid_argument("The body must be a deletion request.");
  std::string id = required_text(body, "resId");
  if (id.empty()) return invalid_argument("The body needs \"resId\".");
  std::lock_guard lock(store.mutex());
  auto loaded = load_record(store, actor.uid, id);
  if (!loaded.ok()) return loaded.error();
  auto position = resolve_transaction(loaded->plain_list, required_text(body, "deletedId"),
                                      body.value("deletedTransaction", Json()));
  if (!position.ok()) return position.error();
  const Json& t = loaded->plain_list[*position];
  if (truthy(find_path(t, "deleted"))) return Error{"failed-precondition", "This transaction is already deleted."};
  if (is_refund(t)) return Error{"failed-precondition", "Refund records cannot be deleted."};
  // Only cash, check and invoice collections can be deleted.
  if (!is_manual_key(method_key(t)))
    return Error{"failed-precondition", "Card collections cannot be deleted; refund them instead."};
  bool recorded = false;
  // Called only for its has_record flag. Any recorded refund, or a refunded or partiallyRefunded
  // flag, blocks deletion.
  refunded_cents(t, &recorded);
  if (recorded || truthy(find_path(t, "refunded")) || truthy(find_path(t, "partiallyRefunded")))
    return Error{"failed-precondition", "Refunded transactions cannot be deleted."};
  Json* fields = documents::map_fields(loaded->stored_list[*position]);
  if (!fields) return Error{"failed-precondition", kChangedMessage};
  (*fields)["deleted"] = true;
  (*fields)["deletedAt"] = now_timestamp();
  (*fields)["deletedBy"] = creator_of(actor);
  // A copy of the edited stored entry is returned as the changed transaction.
  Json changed = loaded->stored_list[*position];
  return save(store, actor.uid, id, *loaded, changed, "delete-payment");
}

// Lists the caller's merchant accounts except those whose `active` is explicitly false. Every
// listed account reports active true.
Json active_merchant_accounts(documents::DocumentStore& store, const std::string& uid) {
  documents::Query q;
  q.collection = path_of({"users", uid, "merchant-accounts"});
  Json accounts = Json::array();
  auto docs = store.query(q);
  if (!docs.ok()) return accounts;
  for (const auto& d : *docs) {
    Json m = documents::plain_value(d.data);
    if (const Json* active = find_path(m, "active"); active && active->is_boolean() && !active->get<bool>()) continue;
    Json a{{"id", d.id}, {"uid", d.id}, {"active", true}};
    for (const char* key : {"name", "displayName", "gateway", "currency", "supportedCurrencies", "default", "order"})
      if (const Json* v = find_path(m, key); v && !v->is_null()) a[key] = *v;
    // Only a publishable key ever leaves: a secret stored by mistake in the same field stays here.
    std::string key = field_text(m, "public");
    if (key.empty()) key = field_text(m, "publishableKey");
    // `public` is tried before publishableKey, and a key without the pk_ prefix is left out of the
    // answer.
    if (key.rfind("pk_", 0) == 0) {
      a["public"] = key;
      a["publishableKey"] = key;
    }
    accounts.push_back(std::move(a));
  }
  // Stable sort by numeric `order`. Accounts without one sort after those that have it and keep
  // their query order.
  std::stable_sort(accounts.begin(), accounts.end(), [](const Json& x, const Json& y) {
    double ox = x.contains("order") && x["order"].is_number() ? x["order"].get<double>() : 1e9;
    double oy = y.contains("order") && y["order"].is_number() ? y["order"].get<double>() : 1e9;
    return ox < oy;
  });
  return accounts;
}

}  // namespace tessaro::payments
