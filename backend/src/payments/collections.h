#pragma once
// Money on a reservation: collections, refunds and deletions of manual records, recorded in the
// reservation's `transactions`. Every figure is recomputed from the stored record (the console's
// totals are advisory), transactions are never removed (`deleted` keeps every position), and each
// change sets the payment status and adds a change-feed document in the same commit.
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "documents/store.h"
#include "reservations/service.h"

namespace tessaro::payments {

// The identifier a console uses for a transaction in refund and delete requests: its `id`, else
// "TR-{position + 1}".
std::string transaction_ref(const Json& transaction, size_t position);

// The position a request names: "TR-n" is position n - 1 and must agree with the transaction the
// console showed (`shown`); any other text is a transaction's `id`.
Result<size_t> resolve_transaction(const Json& transactions, const std::string& ref, const Json& shown);

// The rest of a collection that can still be refunded, in cents (never below 0).
int64_t refundable_cents(const Json& transaction);

// Digits masked to the last 4 ("••••6789"); empty stays empty.
std::string mask_last4(const std::string& value);

// What a collection asks for: `transaction` and `paymentData` as the console builds them, and the
// merchant account id (card payments).
struct CollectRequest {
  Json transaction = Json::object();
  Json payment_data = Json::object();
  std::string merchant_id;
};
CollectRequest collect_request(const Json& body);

// submit-payment and the collection of reservation/create.
Result<Json> collect(documents::DocumentStore& store, const reservations::Actor& actor, const std::string& id,
                     const CollectRequest& request);
// refund-payment: {resId, refundedId, refundedTransaction, amountToRefund}.
Result<Json> refund(documents::DocumentStore& store, const reservations::Actor& actor, const Json& body);
// delete-payment: {resId, deletedId, deletedTransaction}; only manual collections without refunds.
Result<Json> delete_manual(documents::DocumentStore& store, const reservations::Actor& actor, const Json& body);

// Active merchant accounts of the company with their publishable keys, never a secret.
Json active_merchant_accounts(documents::DocumentStore& store, const std::string& uid);

}  // namespace tessaro::payments
