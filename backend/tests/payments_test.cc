// The company API's payment endpoints against a real server: merchant accounts and saved cards, the
// test cards, collections, refunds and deletions recorded in the reservation, the payment status,
// the change feed, tenant isolation and bad bodies; the demo company's payments.
#include <gtest/gtest.h>

#include "documents/value.h"
#include "payments/collections.h"
#include "reservations/record.h"
#include "seed/seed.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Expected prefix of a masked check field. The stored routing and account values are this prefix
// followed by their last four digits, as the checks on txs[1] and on the seeded res-1072 show.
const std::string kMask = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

// Each test gets a fresh TestServer, so documents written by one test never reach another. Company
// a holds all the seeded data, while company b exists only to probe tenant isolation.
class PaymentsTest : public ::testing::Test {
 protected:
  // Everything is committed in one batch. The ASSERT stops the test before any request if the
  // commit fails, so no test runs against half-seeded data.
  void SetUp() override {
    uid_ = server_.add_account("admin@a.test");
    other_uid_ = server_.add_account("admin@b.test");
    token_ = server_.token_for("admin@a.test");
    other_token_ = server_.token_for("admin@b.test");
    std::vector<documents::Write> writes;
    for (const auto& d : seed::shared_reference_documents()) writes.push_back(set(d.path, d.data));
    const std::string root = "users/" + uid_ + "/";
    // The credentials password is stored only so the listing test can prove it never appears in a
    // response body.
    writes.push_back(set(root + "merchant-accounts/ma-stripe",
                         {{"name", "Stripe"}, {"gateway", "Stripe"}, {"public", "pk_test_a"}, {"active", true},
                          {"order", 1}, {"credentials", {{"password", "hunter2"}}}}));
    // ma-paypal has no active field, yet the listing test expects it in the result, so an absent
    // flag is listed like true. ma-off is the only account left out.
    writes.push_back(set(root + "merchant-accounts/ma-paypal", {{"name", "PayPal"}, {"gateway", "PayPal"}, {"order", 2}}));
    writes.push_back(set(root + "merchant-accounts/ma-off", {{"name", "Off"}, {"gateway", "Stripe"}, {"active", false}}));
    // A secret-looking value sits in the public field so the listing test can check that the
    // server drops that field rather than echoing it.
    writes.push_back(set(root + "merchant-accounts/ma-leak",
                         {{"name", "Leak"}, {"gateway", "Stripe"}, {"public", "sk_live_secret"}, {"order", 3}}));
    writes.push_back(set(root + "clients/c1", {{"firstName", "Ava"}}));
    // Both saved cards carry an outcome field that the card listing must strip. pm_b is the
    // default card, and pm_a has last4 4242.
    writes.push_back(set(root + "clients/c1/payment-methods/pm_a",
                         {{"brand", "visa"}, {"last4", "4242"}, {"expMonth", 8}, {"expYear", 2030}, {"outcome", "success"}}));
    writes.push_back(set(root + "clients/c1/payment-methods/pm_b",
                         {{"brand", "mastercard"}, {"last4", "4444"}, {"expMonth", 1}, {"expYear", 2031},
                          {"isDefault", true}, {"outcome", "success"}}));
    // r1 is the reservation most tests act on: price 100, client c1, no transactions and an unpaid
    // status. Every recorded collection or refund therefore shows up from an empty start.
    writes.push_back(set(root + "reservations/r1", {{"readableId", 1001}, {"generatedPrice", 100}, {"client", {{"id", "c1"}}},
                                                   {"transactions", Json::array()}, {"paymentStatus", "payment-unpaid"}}));
    ASSERT_TRUE(server_.backend().documents().commit(writes).ok());
  }

  // Builds a write for a document path. Calling value() on the parse result means the path must be
  // well formed, and the write kind is left at its default.
  static documents::Write set(const std::string& path, const Json& data) {
    documents::Write w;
    w.path = documents::parse_document_path(path).value();
    w.data = data;
    return w;
  }
  // Writes a reservation straight into storage, bypassing the API, so a test can lay out
  // transactions the endpoints would not create themselves.
  void put(const std::string& id, const Json& data) {
    ASSERT_TRUE(server_.backend().documents().commit({set("users/" + uid_ + "/reservations/" + id, data)}).ok());
  }
  // An empty token falls back to company a's token, so this helper always sends an authenticated
  // call.
  HttpResult post(const std::string& path, const Json& body, const std::string& token = "") {
    return server_.call("POST", "/api/" + path, body, token.empty() ? token_ : token);
  }
  // Reads the reservation back from storage rather than through the API and converts it to plain
  // JSON. The get result is dereferenced, so the document must exist.
  Json stored(const std::string& id = "r1") {
    return documents::plain_value(
        *server_.backend().documents().get(documents::parse_document_path("users/" + uid_ + "/reservations/" + id).value()));
  }
  // Registers a card from a test token. A failed registration is reported but does not stop the
  // test, and the returned id is then empty.
  std::string new_card(const std::string& token) {
    auto res = post("payments/payment-methods", {{"token", token}, {"expMonth", 12}, {"expYear", 2030}});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json()["paymentMethod"].value("id", "");
  }
  // The targetPrice of 1 and totalTransactionsPaidAmount of 999 sent here disagree with r1's
  // stored price of 100. Any test that sees the right payment status therefore shows the server
  // ignored them.
  HttpResult pay(const Json& transaction, const std::string& merchant = "", const std::string& id = "r1",
                 const std::string& token = "") {
    Json body{{"resId", id}, {"transaction", transaction}, {"targetPrice", 1}, {"totalTransactionsPaidAmount", 999}};
    if (!merchant.empty()) body["merchantId"] = merchant;
    return post("submit-payment", body, token);
  }
  // targetPrice 0 is sent for the same reason: the remainder that limits a refund has to come from
  // the stored transaction, not from the body.
  HttpResult refund(const std::string& ref, const Json& shown, double amount, const std::string& id = "r1") {
    return post("refund-payment", {{"resId", id}, {"refundedId", ref}, {"refundedTransaction", shown},
                                   {"amountToRefund", amount}, {"targetPrice", 0}});
  }
  // Passes the transaction as shown alongside its identifier, in the same way refund does.
  HttpResult remove(const std::string& ref, const Json& shown, const std::string& id = "r1") {
    return post("delete-payment", {{"resId", id}, {"deletedId", ref}, {"deletedTransaction", shown}});
  }
  // Counts the documents in company a's live-api-changes collection, so a test can see how many
  // change records each payment call adds.
  size_t feed_size() {
    documents::Query q;
    q.collection.segments = {"users", uid_, "live-api-changes"};
    return server_.backend().documents().query(q)->size();
  }

  TestServer server_;
  std::string uid_, other_uid_, token_, other_token_;
};

// Active accounts come back ordered by their order field (1, 2, 3), with the inactive ma-off
// omitted. Company b's token asking for company a's uid in the path is refused with 403.
TEST_F(PaymentsTest, MerchantAccountsShowActiveOnesWithPublishableKeysOnly) {
  auto res = server_.call("GET", "/api/active-merchant-accounts/" + uid_, std::nullopt, token_);
  ASSERT_EQ(res.status, 200) << res.body;
  Json accounts = res.json()["accounts"];
  std::vector<std::string> ids;
  for (const Json& a : accounts) ids.push_back(a["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"ma-stripe", "ma-paypal", "ma-leak"}));
  EXPECT_EQ(accounts[0]["public"], "pk_test_a");
  EXPECT_FALSE(accounts[0].contains("credentials"));
  EXPECT_FALSE(accounts[2].contains("public"));  // a secret key stored by mistake never leaves
  // The raw body is searched as well, so a secret nested anywhere in the response fails the test,
  // not just one sitting in a known field.
  EXPECT_EQ(res.body.find("sk_live"), std::string::npos);
  EXPECT_EQ(res.body.find("hunter2"), std::string::npos);
  EXPECT_EQ(server_.call("GET", "/api/active-merchant-accounts/" + uid_, std::nullopt, other_token_).status, 403);
}

// The cards come back as pm_a, then pm_b. Each card's id is returned as merchantPaymentMethodId,
// and the internal outcome field is dropped.
TEST_F(PaymentsTest, SavedCardsOfTheTokensCompanyOnly) {
  auto res = post("users/admin/client/payment-methods", {{"adminUid", uid_}, {"clientUid", "c1"}});
  ASSERT_EQ(res.status, 200) << res.body;
  Json items = res.json()["items"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]["merchantPaymentMethodId"], "pm_b");
  EXPECT_EQ(items[1]["isDefault"], true);
  EXPECT_EQ(items[0]["last4"], "4242");
  EXPECT_FALSE(items[0].contains("outcome"));
  // Another company naming this one in the body still gets its own (empty) list.
  auto other = post("users/admin/client/payment-methods", {{"adminUid", uid_}, {"clientUid", "c1"}}, other_token_);
  EXPECT_EQ(other.json()["items"], Json::array());
  // A body with no clientUid is refused with 400.
  EXPECT_EQ(post("users/admin/client/payment-methods", {{"adminUid", uid_}}).status, 400);
}

// Each case registers a fresh card, charges 10 on ma-stripe and expects the test token alone to
// decide the result. A decline returns 402 with the card's message.
TEST_F(PaymentsTest, TestCardsDecideTheCharge) {
  struct Case {
    const char* token;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"tok_visa", 200, ""},
      {"tok_chargeDeclined", 402, "Your card was declined."},
      {"tok_chargeDeclinedInsufficientFunds", 402, "Your card has insufficient funds."},
  };
  for (const auto& c : cases) {
    // before is taken per case, so a declined charge can be shown to leave the transaction count
    // where it was.
    size_t before = stored()["transactions"].size();
    auto res = pay({{"amount", 10}, {"currency", "usd"}, {"paymentMethod", "credit card"},
                    {"paymentMethodId", new_card(c.token)}},
                   "ma-stripe");
    EXPECT_EQ(res.status, c.status) << c.token << " " << res.body;
    if (c.status != 200) {
      EXPECT_EQ(res.json()["message"], c.message) << c.token;
      EXPECT_EQ(stored()["transactions"].size(), before) << c.token;  // nothing recorded
    }
  }
  // An unrecognised test token is refused when the card is registered, before any charge is
  // attempted.
  EXPECT_EQ(post("payments/payment-methods", {{"token", "tok_unknown"}, {"expMonth", 1}, {"expYear", 2030}}).status, 400);
  // Only tok_visa succeeded, so transactions[0] is its charge. The lower-case usd is stored
  // upper-case, the type follows the stripe gateway and the callback id repeats the transaction
  // id.
  Json tx = stored()["transactions"][0];
  EXPECT_EQ(tx["currency"], "USD");
  EXPECT_EQ(tx["type"], "stripe");
  EXPECT_EQ(tx["callback"]["id"], tx["transactionId"]);
  EXPECT_EQ(tx["card"]["last4"], "4242");
  // A new card that was charged is kept with the client.
  auto cards = post("users/admin/client/payment-methods", {{"clientUid", "c1"}}).json()["items"];
  // The loop registered three cards, but only the charged one is kept: pm_a and pm_b plus one
  // gives 3.
  EXPECT_EQ(cards.size(), 3u);
}

// Pays the full 100.00 with pm_b, then refunds 30 and 70. Each accepted call adds one entry to the
// change feed, which is checked after the payment and after the first refund.
TEST_F(PaymentsTest, RefundsAreClampedToTheRemainderAndRecordedTwice) {
  size_t feed = feed_size();
  // The body's figures are advisory: the target comes from the stored record (100.00).
  auto paid = pay({{"amount", 100}, {"paymentMethod", "credit card"}, {"paymentMethodId", "pm_b"}}, "ma-stripe");
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(paid.json()["paymentStatus"], "Paid");
  EXPECT_EQ(stored()["paymentStatus"], "payment-paid");
  EXPECT_EQ(feed_size(), feed + 1);
  Json collected = stored()["transactions"][0];

  // TR-1 names the first transaction by its position. The refund is appended as a new transaction
  // and also listed in the collected one's refunds array, which is why it is recorded twice.
  auto first = refund("TR-1", collected, 30);
  ASSERT_EQ(first.status, 200) << first.body;
  Json after = stored();
  ASSERT_EQ(after["transactions"].size(), 2u);
  EXPECT_EQ(after["transactions"][0]["refunds"], Json::array({30}));
  EXPECT_EQ(after["transactions"][0]["partiallyRefunded"], true);
  EXPECT_EQ(after["transactions"][0]["refunded"], false);
  Json made = after["transactions"][1];
  EXPECT_EQ(made["action"], "refund");
  EXPECT_EQ(made["refundedId"], collected["id"]);  // the id, not the position
  EXPECT_EQ(made["callback"]["charge"], collected["transactionId"]);
  EXPECT_EQ(after["paymentStatus"], "payment-partially-paid");
  EXPECT_EQ(reservations::derive_payment_status(after), "Partially paid");  // 30.00 comes off once
  EXPECT_EQ(feed_size(), feed + 2);

  // The remainder is now 100 − 30 = 70. So 80 is refused with that range in the message, and 0
  // falls below the 0.01 floor.
  collected = after["transactions"][0];
  auto above = refund("TR-1", collected, 80);
  EXPECT_EQ(above.status, 400);
  EXPECT_EQ(above.json()["message"], "Refund amount must be between 0.01 and 70.00 USD.");
  EXPECT_EQ(refund("TR-1", collected, 0).status, 400);
  // Refunding exactly 70 brings the remainder to 0. refunded turns true, and 100 − 30 − 70 leaves
  // the reservation unpaid.
  ASSERT_EQ(refund("TR-1", collected, 70).status, 200);
  after = stored();
  EXPECT_EQ(after["transactions"][0]["refunded"], true);
  EXPECT_EQ(after["paymentStatus"], "payment-unpaid");
  EXPECT_EQ(refund("TR-1", after["transactions"][0], 1).status, 409);  // nothing left
  EXPECT_EQ(refund("TR-2", after["transactions"][1], 1).status, 409);  // a refund is not refundable
}

// r2 holds a deleted cash entry, an id-less cash entry and a stripe charge with id ch_3. TR-n
// counts from 1 and includes the deleted entry, so TR-3 is the charge.
TEST_F(PaymentsTest, PositionalIdentifiersResolveAgainstTheShownTransaction) {
  Json first{{"amount", 10}, {"type", "cash"}, {"deleted", true}};
  Json second{{"amount", 20}, {"type", "cash"}};
  Json third{{"id", "ch_3"}, {"amount", 50}, {"type", "stripe"}, {"gateway", "stripe"}, {"callback", {{"id", "pi_3"}}}};
  put("r2", {{"generatedPrice", 70}, {"transactions", Json::array({first, second, third})}});
  EXPECT_EQ(refund("TR-2", third, 5, "r2").status, 409);  // position and transaction disagree
  // TR-9 points past the three transactions and an unknown id matches nothing, so both calls get
  // 404.
  EXPECT_EQ(refund("TR-9", third, 5, "r2").status, 404);
  EXPECT_EQ(refund("nope", third, 5, "r2").status, 404);
  auto done = refund("TR-3", third, 5, "r2");
  ASSERT_EQ(done.status, 200) << done.body;
  Json after = stored("r2");
  // The new refund is appended at index 3 and records ch_3, the charge's stored id, even though
  // TR-3 was sent.
  EXPECT_EQ(after["transactions"][3]["refundedId"], "ch_3");
  EXPECT_EQ(after["transactions"][2]["refunds"], Json::array({5}));
  // A transaction without an id is named by its position; the stored id then names it.
  ASSERT_EQ(refund("TR-2", second, 5, "r2").status, 200);
  EXPECT_EQ(stored("r2")["transactions"][4]["refundedId"], "TR-2");
  // The charge can also be named by its own id. A further 1 fits within its remaining 50 − 5 = 45.
  EXPECT_EQ(refund("ch_3", stored("r2")["transactions"][2], 1, "r2").status, 200);
}

// Records cash 20, a check for 30 and a 40 card charge through ma-paypal on r1, then tries to
// delete each kind.
TEST_F(PaymentsTest, OnlyManualCollectionsWithoutRefundsCanBeDeleted) {
  ASSERT_EQ(pay({{"amount", 20}, {"paymentMethod", "cash"}}).status, 200);
  ASSERT_EQ(pay({{"amount", 30}, {"paymentMethod", "check"}, {"routing", "021000021"}, {"account", "123456789"}}).status, 200);
  ASSERT_EQ(pay({{"amount", 40}, {"paymentMethod", "credit card"}, {"paymentMethodId", "pm_a"}}, "ma-paypal").status, 200);
  Json txs = stored()["transactions"];
  // Only the last four digits of the routing and account numbers survive, placed after the mask
  // prefix.
  EXPECT_EQ(txs[1]["check"]["routing"], kMask + "0021");
  EXPECT_EQ(txs[1]["check"]["account"], kMask + "6789");
  // A charge through the PayPal account is typed paypal, and its callback mirrors transactionId
  // rather than carrying an id field as the stripe callback does.
  EXPECT_EQ(txs[2]["type"], "paypal");
  EXPECT_EQ(txs[2]["callback"]["transactionId"], txs[2]["transactionId"]);

  EXPECT_EQ(remove("TR-3", txs[2]).status, 409);  // a card collection is refunded, never deleted
  // Collections recorded here are named by their stored id rather than by a TR position.
  ASSERT_EQ(refund(txs[1]["id"], txs[1], 5).status, 200);
  EXPECT_EQ(remove(txs[1]["id"], stored()["transactions"][1]).status, 409);  // partially refunded
  auto done = remove(txs[0]["id"], txs[0]);
  ASSERT_EQ(done.status, 200) << done.body;
  Json after = stored()["transactions"];
  // Three collections plus the one refund make four. The deleted cash entry is only flagged, so
  // the TR numbers of later transactions keep pointing where they did.
  EXPECT_EQ(after.size(), 4u);  // kept, so positions do not move
  EXPECT_EQ(after[0]["deleted"], true);
  EXPECT_EQ(remove(txs[0]["id"], after[0]).status, 409);
  // 20 + 30 + 40 collected, less the 5 refunded, is at most 85 of the 100 price. The status
  // therefore stays partially paid whether or not the deleted 20 counts.
  EXPECT_EQ(stored()["paymentStatus"], "payment-partially-paid");
}

// Every call below names r1. With company b's token the server looks among company b's
// reservations, finds no r1 and answers 404; the user field naming company a changes nothing.
TEST_F(PaymentsTest, TenantComesFromTheToken) {
  Json cash{{"amount", 20}, {"paymentMethod", "cash"}};
  EXPECT_EQ(pay(cash, "", "r1", other_token_).status, 404);
  ASSERT_EQ(pay(cash).status, 200);
  Json tx = stored()["transactions"][0];
  EXPECT_EQ(post("refund-payment", {{"resId", "r1"}, {"refundedId", "TR-1"}, {"refundedTransaction", tx},
                                    {"amountToRefund", 5}, {"user", uid_}}, other_token_).status, 404);
  EXPECT_EQ(post("delete-payment", {{"resId", "r1"}, {"deletedId", "TR-1"}, {"deletedTransaction", tx}, {"user", uid_}},
                 other_token_).status, 404);
  // Only company a's own cash payment was recorded.
  EXPECT_EQ(stored()["transactions"].size(), 1u);
}

// The bodies are sent as raw text through http_call, so malformed JSON and wrong top-level types
// reach the server unchanged.
TEST_F(PaymentsTest, BadBodiesAreRefused) {
  struct Case {
    const char* path;
    std::string body;
    int status;
  };
  // The cases cover invalid JSON, a non-object body, a missing or mistyped resId, a missing
  // transaction, non-numeric, negative and huge amounts, an unknown method, a card charge without
  // a card, and malformed refund, delete and card bodies. A path-like resId gets 404, the answer
  // for a reservation that does not exist.
  const Case cases[] = {
      {"submit-payment", "not json", 400},
      {"submit-payment", "[1]", 400},
      {"submit-payment", R"({"transaction": {"amount": 5, "paymentMethod": "cash"}})", 400},
      {"submit-payment", R"({"resId": 5, "transaction": {"amount": 5, "paymentMethod": "cash"}})", 400},
      {"submit-payment", R"({"resId": "r1"})", 400},
      {"submit-payment", R"({"resId": "r1", "transaction": {"amount": "abc", "paymentMethod": "cash"}})", 400},
      {"submit-payment", R"({"resId": "r1", "transaction": {"amount": -5, "paymentMethod": "cash"}})", 400},
      {"submit-payment", R"({"resId": "r1", "transaction": {"amount": 1e300, "paymentMethod": "cash"}})", 400},
      {"submit-payment", R"({"resId": "r1", "transaction": {"amount": 5, "paymentMethod": "barter"}})", 400},
      {"submit-payment", R"({"resId": "r1", "transaction": {"amount": 5, "paymentMethod": "credit card"}})", 400},
      {"submit-payment", R"({"resId": "../x", "transaction": {"amount": 5, "paymentMethod": "cash"}})", 404},
      {"refund-payment", R"({"resId": "r1", "refundedId": "TR-1", "amountToRefund": 5})", 400},
      {"refund-payment", R"({"resId": "r1", "refundedId": "TR-1", "refundedTransaction": {}, "amountToRefund": "x"})", 400},
      {"refund-payment", R"({"resId": "r1", "refundedId": ["TR-1"], "refundedTransaction": {}, "amountToRefund": 1})", 400},
      {"delete-payment", R"({"resId": "r1", "deletedTransaction": {}})", 400},
      {"payments/payment-methods", R"({"token": "tok_visa", "expMonth": 13, "expYear": 2030})", 400},
  };
  for (const auto& c : cases) {
    auto res = http_call(server_.port(), "POST", std::string("/api/") + c.path, c.body,
                    {{"authorization", "Bearer " + token_}, {"content-type", "application/json"}});
    EXPECT_EQ(res.status, c.status) << c.path << " " << c.body << " " << res.body;
  }
  // After all the refusals, r1 still has no transactions.
  EXPECT_EQ(stored()["transactions"], Json::array());
}

// With collect true, the cash transaction is recorded at creation, and 40 of 40 makes the
// reservation paid.
TEST_F(PaymentsTest, CreateWithCollectRecordsTheCollection) {
  auto created = post("reservation/create",
                      {{"reservation", {{"generatedPrice", 40}, {"client", {{"id", "c1"}}}}}, {"collect", true},
                       {"paymentData", {{"collect", true}, {"merchantAccount", "ma-stripe"}}},
                       {"transaction", {{"action", "collect"}, {"amount", 40}, {"paymentMethod", "cash"}}}});
  ASSERT_EQ(created.status, 200) << created.body;
  std::string id = created.json()["id"];
  EXPECT_EQ(stored(id)["transactions"].size(), 1u);
  EXPECT_EQ(stored(id)["paymentStatus"], "payment-paid");

  // A declined card does not stop creation. The reply is 200 with the decline in paymentError, and
  // the new reservation has no transactions.
  auto declined = post("reservation/create",
                       {{"reservation", {{"generatedPrice", 40}}}, {"collect", true},
                        {"transaction", {{"amount", 40}, {"paymentMethod", "credit card"},
                                         {"paymentMethodId", new_card("tok_chargeDeclined")}}},
                        {"paymentData", {{"merchantAccount", "ma-stripe"}}}});
  ASSERT_EQ(declined.status, 200) << declined.body;  // the reservation exists; the payment is reported
  EXPECT_EQ(declined.json()["paymentError"], "Your card was declined.");
  EXPECT_EQ(stored(declined.json()["id"])["transactions"], Json::array());

  // With collect false, the transaction in the body is ignored.
  auto plain = post("reservation/create", {{"reservation", {{"generatedPrice", 40}}}, {"collect", false},
                                           {"transaction", {{"amount", 40}, {"paymentMethod", "cash"}}}});
  EXPECT_EQ(stored(plain.json()["id"])["transactions"], Json::array());
}

// The collection of 100 already lists a 30 refund, and a separate refund record of 30 names it by
// position or by id. 100 − 30 = 70 meets the 70 price, giving Paid; counting both would leave 40.
TEST(PaymentStatusRule, RefundsNamingAPositionAreNotSubtractedTwice) {
  Json collected{{"id", "tx_a"}, {"amount", 100}, {"refunds", Json::array({30})}};
  Json by_position{{"amount", 30}, {"action", "refund"}, {"refundedId", "TR-1"}};
  Json by_id = by_position;
  by_id["refundedId"] = "tx_a";
  for (const Json& refund : {by_position, by_id}) {
    Json record{{"generatedPrice", 70}, {"transactions", Json::array({collected, refund})}};
    EXPECT_EQ(reservations::derive_payment_status(record), "Paid") << refund.dump();
  }
}

// Builds the demo documents in memory with a fixed clock, adds the payment documents and indexes
// them by path. No server is involved.
TEST(DemoPayments, SeedsCardsMerchantsAndMoney) {
  std::vector<seed::SeedDocument> docs = seed::demo_reservation_documents("u1", "admin@x.test", 1767225600);
  seed::add_demo_payments(docs, "u1", 1767225600);
  std::map<std::string, Json> by_path;
  for (const auto& d : docs) by_path[d.path] = d.data;
  EXPECT_EQ(by_path["users/u1/merchant-accounts/ma-paypal"]["active"], true);
  EXPECT_EQ(by_path["users/u1/clients/client-ava/payment-methods/pm_local_ava_2"]["isDefault"], true);
  // plain_value converts the stored document form to plain JSON before any field is read.
  Json r1071 = documents::plain_value(by_path["users/u1/reservations/res-1071"]);
  ASSERT_EQ(r1071["transactions"].size(), 3u);
  EXPECT_EQ(r1071["paymentStatus"], "payment-partially-paid");
  // res-1071's first collection has 3000 cents less left to refund than the reservation's target
  // price in cents. llround first turns that price into whole cents.
  EXPECT_EQ(payments::refundable_cents(r1071["transactions"][0]),
            std::llround(reservations::target_price(r1071) * 100) - 3000);
  Json r1072 = documents::plain_value(by_path["users/u1/reservations/res-1072"]);
  EXPECT_EQ(r1072["paymentStatus"], "payment-paid");
  EXPECT_EQ(r1072["transactions"][1]["check"]["routing"], kMask + "0021");
}

// Seeds the demo company into a fresh server and drives it through the API as its admin.
TEST(SeededPayments, TheDemoCompanyCollectsAndRefundsOffline) {
  TestServer server;
  auto seeded = seed::seed_demo(server.backend(), {"admin@demo.tessaro.test", std::string(kPassword)});
  // created must be true, so this seed ran on empty storage.
  ASSERT_TRUE(seeded.created);
  std::string token = server.token_for("admin@demo.tessaro.test");
  auto accounts = server.call("GET", "/api/active-merchant-accounts/" + seeded.admin_uid, std::nullopt, token).json()["accounts"];
  std::map<std::string, Json> by_id;
  for (const Json& a : accounts) by_id[a["id"]] = a;
  EXPECT_EQ(by_id["ma-stripe"]["public"], "pk_test_demo_local_backend");
  EXPECT_EQ(by_id.count("ma-paypal"), 1u);
  EXPECT_EQ(by_id.count("ma-payflow"), 0u);  // inactive
  Json cards = server.call("POST", "/api/users/admin/client/payment-methods", Json{{"clientUid", "client-ava"}}, token)
                   .json()["items"];
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[1]["isDefault"], true);

  // Reads res-1071 straight from storage on each call, so later checks see the refund.
  auto stored = [&] {
    return documents::plain_value(*server.backend().documents().get(
        documents::parse_document_path("users/" + seeded.admin_uid + "/reservations/res-1071").value()));
  };
  Json collected = stored()["transactions"][0];
  // left is in cents, and dividing by 100.0 gives the currency amount. One cent above the
  // remainder is refused, while the exact remainder is accepted.
  int64_t left = payments::refundable_cents(collected);
  // Every call sends the first-read copy of the collection under TR-1.
  auto refund = [&](double amount) {
    return server.call("POST", "/api/refund-payment",
                       Json{{"resId", "res-1071"}, {"refundedId", "TR-1"}, {"refundedTransaction", collected},
                            {"amountToRefund", amount}},
                       token);
  };
  EXPECT_EQ(refund(left / 100.0 + 0.01).status, 400);
  ASSERT_EQ(refund(left / 100.0).status, 200);
  EXPECT_EQ(stored()["transactions"][0]["refunded"], true);
  // The new refund is the fourth transaction, after the three seeded ones, and it records the
  // collection's stored id rather than TR-1.
  EXPECT_EQ(stored()["transactions"][3]["refundedId"], "tx_demo_1071_card");
  // A fresh 5 charge on the seeded default card pm_local_ava_2 through ma-stripe must still
  // succeed after the refund.
  auto paid = server.call("POST", "/api/submit-payment",
                          Json{{"resId", "res-1071"}, {"merchantId", "ma-stripe"},
                               {"transaction", {{"amount", 5}, {"paymentMethod", "credit card"}, {"paymentMethodId", "pm_local_ava_2"}}}},
                          token);
  EXPECT_EQ(paid.status, 200) << paid.body;
}

}  // namespace
}  // namespace tessaro::testing
