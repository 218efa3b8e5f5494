// The demo company's money: an active PayPal merchant beside the Stripe one, Ava's two saved cards
// (the second is her default) and three reservations with cash, card, check, invoice and refund
// records. Patches the generated reservations in place, so it runs after they are made.
#include <cmath>

#include "documents/value.h"
#include "reservations/record.h"
#include "seed/seed.h"

namespace tessaro::seed {

namespace {


// Builds a document timestamp at the given whole second, with zero nanoseconds.
Json stamp(int64_t seconds) { return documents::make_timestamp({seconds, 0}); }

// Rounds to two decimals by rounding the cent count with llround, so halves go away from zero; for
// example 99.99 × 0.6 = 59.994 becomes 5999.4 cents, rounds to 5999 and gives 59.99.
double cents2(double x) { return static_cast<double>(std::llround(x * 100)) / 100.0; }

// Every seeded transaction carries this same creator object, so all of them appear to come from
// the one demo admin.
Json creator() { return Json{{"email", "admin@demo.tessaro.test"}, {"role", "company-admin"}, {"displayName", "Demo Admin"}}; }

// The charge name "pi_local_demo_" + id is used both as transactionId and as the callback id,
// which lets a later refund point back at the charge by that name. The amount goes through cents2,
// so a target of 123.456 is stored as 123.46.
Json card_collection(const std::string& id, double amount, const std::string& method_id, const char* brand,
                     const char* last4, int64_t at) {
  std::string charge = "pi_local_demo_" + id;
  return Json{{"id", id}, {"action", "collect"}, {"type", "stripe"}, {"paymentMethod", "credit card"},
              {"gateway", "stripe"}, {"merchantId", "ma-stripe"}, {"merchantName", "Demo Stripe"},
              {"amount", cents2(amount)}, {"currency", "USD"}, {"status", "SUCCESS"}, {"paymentMethodId", method_id},
              {"transactionId", charge}, {"card", {{"brand", brand}, {"last4", last4}}},
              {"callback", {{"id", charge}, {"payment_method", method_id}, {"gateway", "stripe"}, {"status", "succeeded"}}},
              {"createdAt", stamp(at)}, {"creator", creator()}};
}

// type and paymentMethod both hold the method string. Only "cash", "check" and "invoice" get a
// detail object; any other method string returns just the common fields.
Json manual_collection(const std::string& id, const std::string& method, double amount, int64_t at) {
  Json t{{"id", id}, {"action", "collect"}, {"type", method}, {"paymentMethod", method}, {"amount", cents2(amount)},
         {"currency", "USD"}, {"status", "SUCCESS"}, {"createdAt", stamp(at)}, {"creator", creator()}};
  // The paid amount equals the collected amount, so the cash record shows no change given.
  if (method == "cash") t["cash"] = Json{{"paidAmount", cents2(amount)}};
  // Bank numbers and EINs are only ever kept to their last 4 digits.
  if (method == "check")
    t["check"] = Json{{"companyName", "Acme Media Group"}, {"address", "11 Madison Ave, New York, NY"},
                      {"routing", "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2" "0021"},
                      {"account", "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2" "7781"}};
  if (method == "invoice")
    t["invoice"] = Json{{"companyName", "Sofia Martinez Events"}, {"address", "80 Pine St, New York, NY"},
                        {"ein", "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2" "4417"},
                        {"email", "billing@sofia-events.example.com"}};
  return t;
}

// Any label other than the two listed, including an empty or unexpected one, maps to the unpaid
// id.
std::string payment_status_id(const std::string& label) {
  if (label == "Paid") return "payment-paid";
  if (label == "Partially paid") return "payment-partially-paid";
  return "payment-unpaid";
}

// The transactions must be stored first, because the status is derived from the plain value of the
// whole record, including the list just written. Any transactions already on the record are
// replaced, not merged.
void set_money(Json& record, Json transactions) {
  record["transactions"] = std::move(transactions);
  record["paymentStatus"] = payment_status_id(reservations::derive_payment_status(documents::plain_value(record)));
}

}  // namespace

// Appends the merchant account and the two saved cards, then rewrites in place the reservation
// documents already in `docs`. A reservation number with no matching document is silently skipped.
void add_demo_payments(std::vector<SeedDocument>& docs, const std::string& uid, int64_t now) {
  const std::string root = "users/" + uid + "/";
  docs.push_back({root + "merchant-accounts/ma-paypal",
                  Json{{"name", "Demo PayPal"}, {"gateway", "PayPal"}, {"public", ""},
                       {"supportedCurrencies", Json::array({"USD"})}, {"default", false}, {"active", true},
                       {"order", 3}, {"currency", "USD"}}});
  // Listed in id order: the second card is the default one.
  docs.push_back({root + "clients/client-ava/payment-methods/pm_local_ava_1",
                  Json{{"brand", "visa"}, {"last4", "4242"}, {"expMonth", 8}, {"expYear", 2030}, {"isDefault", false},
                       {"outcome", "success"}, {"createdAt", stamp(now - 90 * 86400)}}});
  docs.push_back({root + "clients/client-ava/payment-methods/pm_local_ava_2",
                  Json{{"brand", "mastercard"}, {"last4", "4444"}, {"expMonth", 11}, {"expYear", 2031},
                       {"isDefault", true}, {"outcome", "success"}, {"createdAt", stamp(now - 30 * 86400)}}});

  for (auto& d : docs) {
    const std::string prefix = root + "reservations/res-";
    // rfind at position 0 is a starts-with test. Documents outside this admin's reservations are
    // left untouched.
    if (d.path.rfind(prefix, 0) != 0) continue;
    std::string number = d.path.substr(prefix.size());
    double target = reservations::target_price(documents::plain_value(d.data));
    // A missing or non-positive target price falls back to 100, so the split amounts below stay
    // positive.
    if (target <= 0) target = 100;
    if (number == "1071") {
      // Ava: a card collection with a partial refund (named by the collection's id), then cash.
      Json card = card_collection("tx_demo_1071_card", target, "pm_local_ava_2", "mastercard", "4444", now - 6 * 86400);
      // The refund list and refundedAmount both record the 30 taken back. The separate refund
      // transaction below repeats this amount and names this collection's id in refundedId.
      card["refunds"] = Json::array({30});
      card["refundedAmount"] = 30;
      card["partiallyRefunded"] = true;
      Json refund{{"id", "tx_demo_1071_refund"}, {"action", "refund"}, {"type", "refund"},
                  {"paymentMethod", "credit card"}, {"gateway", "stripe"}, {"merchantId", "ma-stripe"},
                  {"merchantName", "Demo Stripe"}, {"amount", 30}, {"refundAmount", 30}, {"currency", "USD"},
                  {"status", "SUCCESS"}, {"partial", true}, {"refundedId", "tx_demo_1071_card"},
                  {"transactionId", "re_local_demo_1071"},
                  {"callback", {{"id", "re_local_demo_1071"}, {"charge", "pi_local_demo_tx_demo_1071_card"}}},
                  {"createdAt", stamp(now - 5 * 86400)}, {"creator", creator()}};
      // The order is card, refund, cash. With a target of 100 this stores a 100 charge, a 30
      // refund and 20 in cash.
      set_money(d.data, Json::array({card, refund, manual_collection("tx_demo_1071_cash", "cash", 20, now - 4 * 86400)}));
    } else if (number == "1072") {
      // The two parts add up to the target. With a target of 250, cash is 100 and the check is
      // 150, each rounded by cents2.
      set_money(d.data, Json::array({manual_collection("tx_demo_1072_cash", "cash", target * 0.4, now - 3 * 86400),
                                     manual_collection("tx_demo_1072_check", "check", target * 0.6, now - 2 * 86400)}));
    } else if (number == "1073") {
      // The cash entry is kept in the list but flagged as deleted. The invoice covers half the
      // target, so a target of 80 gives an invoice of 40.
      Json removed = manual_collection("tx_demo_1073_cash", "cash", 25, now - 3 * 86400);
      removed["deleted"] = true;
      set_money(d.data, Json::array({removed, manual_collection("tx_demo_1073_invoice", "invoice", target * 0.5,
                                                                now - 2 * 86400)}));
    }
  }
}

}  // namespace tessaro::seed
