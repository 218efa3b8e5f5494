#pragma once
// The offline card gateway behind the local backend: the documented test cards, payment methods made
// from them, charges and refunds. A card number never reaches the backend: the console's card field
// turns a test number into its token and sends only that; methods keep brand, last 4 and expiry.
#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "documents/store.h"

namespace tessaro::payments {

enum class Outcome { Success, Declined, InsufficientFunds };

struct TestCard {
  const char* number;  // what is typed into the card field (digits only)
  const char* token;   // what the field sends instead
  const char* brand;
  Outcome outcome;
};
const std::vector<TestCard>& test_cards();

// Error code of a refused charge; the route answers it with 402.
inline constexpr const char* kCardRefused = "payment/card-declined";
inline constexpr const char* kDeclinedMessage = "Your card was declined.";
inline constexpr const char* kInsufficientMessage = "Your card has insufficient funds.";

// Stores a payment method of the company from a test-card token: body {token, expMonth, expYear,
// billingDetails?: {name, address: {postal_code, line1}}}. Answers {id, brand, last4, expMonth, expYear}.
Result<Json> create_payment_method(documents::DocumentStore& store, const std::string& uid, const Json& body);

// The client's saved cards as the console lists them (never a number: brand, last 4, expiry, id).
Json client_payment_methods(documents::DocumentStore& store, const std::string& uid, const std::string& client_uid);

enum class GatewayKind { Stripe, PayPal };

struct Charge {
  std::string id;              // the gateway's payment id ("pi_local_…" or "PAYID-LOCAL-…")
  std::string payment_method;  // the method charged
  Json card;                   // {brand, last4, expMonth, expYear}
};
// Charges a method of the company (made by create_payment_method) or a saved card of the client. A
// company method that succeeds is saved to the client's cards (when there is a client). The caller
// holds the store's lock and commits the result.
Result<Charge> charge(documents::DocumentStore& store, const std::string& uid, const std::string& client_uid,
                      const std::string& payment_method_id, GatewayKind kind);
// Test scenarios a company can put on a client's saved cards: "visa" (charges succeed),
// "charge_customer_fail" (saved, later charges fail) and "authentication_required" (charges need
// the card holder's authentication, which an off-session charge cannot give). Answers {note}.
// An unknown scenario is 400, a missing client or company profile 404.
inline constexpr const char* kAuthenticationMessage = "This card requires authentication.";
Result<Json> save_test_card(documents::DocumentStore& store, const std::string& uid, const std::string& profile_id,
                            const std::string& client_id, const std::string& scenario, bool set_as_default);
// Copies the processor's customer cards of a client (the company's payment methods made for that
// customer's e-mail or client id) into the client's saved cards. Answers {note}.
Result<Json> sync_customer_cards(documents::DocumentStore& store, const std::string& uid, const std::string& profile_id,
                                 const std::string& client_id, const std::string& customer_email, bool set_as_default);

// A refund of a charge made here; answers the refund id.
std::string refund_id(GatewayKind kind);

}  // namespace tessaro::payments
