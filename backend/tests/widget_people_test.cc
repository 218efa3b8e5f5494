// Booking-widget endpoints and the people rules of the resource endpoints against a real server:
// terms-address checks, the processor's test cards and card sync, cancellation-rule markup and
// passengers that belong to another client.
#include <gtest/gtest.h>

#include "documents/value.h"
#include "payments/gateway.h"
#include "test_support.h"
#include "widget/rules_markup.h"
#include "widget/terms_fetch.h"

namespace tessaro::testing {
namespace {

class WidgetPeopleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uid_ = server_.add_account("admin@a.test");
    server_.add_account("admin@b.test");
    token_ = server_.token_for("admin@a.test");
    put("company-profiles/cp1", Json{{"name", "Main"}});
    put("clients/c1", Json{{"type", "individual"}, {"email", "ava@x.test"}});
    put("clients/c2", Json{{"type", "corporate"}, {"email", "b@x.test"}});
  }
  HttpResult api(const std::string& method, const std::string& path, const Json& body, const std::string& token = "") {
    // An empty token falls back to the fixture's own token, so this helper cannot send a call
    // without a token.
    return server_.call(method, "/api/" + path, body, token.empty() ? token_ : token);
  }
  // Commits one write directly to the document store, bypassing HTTP and its checks. A failed
  // commit ends only this helper, through ASSERT.
  void put(const std::string& path, const Json& data) {
    documents::Write w;
    w.path = documents::parse_document_path("users/" + uid_ + "/" + path).value();
    w.data = data;
    ASSERT_TRUE(server_.backend().documents().commit({w}).ok());
  }
  // Lists a client's cards through the admin endpoint and answers the items array.
  Json cards(const std::string& client) {
    return api("POST", "users/admin/client/payment-methods", Json{{"adminUid", uid_}, {"clientUid", client}}).json()["items"];
  }
  Json data(const std::string& path) {
    auto d = server_.backend().documents().get(documents::parse_document_path("users/" + uid_ + "/" + path).value());
    // A missing document answers null Json, which the passenger test relies on.
    return d ? documents::plain_value(*d) : Json();
  }

  TestServer server_;
  std::string uid_, token_;
};

// The refused forms include loopback written short (127.1), as one decimal number and in hex. They
// also include localhost with a trailing dot or as a parent name, private, link-local and
// unspecified IPv4 addresses, and IPv6 loopback, link-local, unique-local and v4-mapped addresses.
// User info, port 0 and a space in the host are refused too.
TEST_F(WidgetPeopleTest, TermsCheckRefusesInwardAndMalformedAddressesAndOnlyChecksFormOffline) {
  for (const char* url : {"", "example.com/terms", "/terms", "ftp://example.com/", "javascript:alert(1)",
                          "data:text/html,x", "http://127.0.0.1/terms", "http://127.1/", "http://2130706433/",
                          "http://0x7f.0.0.1/", "http://localhost:8080/", "http://LOCALHOST./", "http://app.localhost/",
                          "http://10.1.2.3/", "http://172.16.0.1/", "http://192.168.1.10/", "http://169.254.169.254/",
                          "http://0.0.0.0/", "http://[::1]/", "http://[fe80::1]/", "http://[fd00::1]/",
                          "http://[::ffff:127.0.0.1]/", "http://user@example.com/", "http://example.com:0/",
                          "http://exa mple.com/"}) {
    auto r = api("POST", "widget/terms-url/check", Json{{"url", url}});
    EXPECT_EQ(r.status, 400) << url << " -> " << r.body;
  }
  // Public https and http addresses pass, including ones with a port, a query or upper-case
  // letters. The answer reports checked false.
  for (const char* url : {"https://example.com/terms", "http://example.com:8080/a?b=1", "HTTPS://Sub.Example.COM"}) {
    auto r = api("POST", "widget/terms-url/check", Json{{"url", url}});
    EXPECT_EQ(r.status, 200) << url << " -> " << r.body;
    EXPECT_EQ(r.json(), (Json{{"status", 200}, {"checked", false}})) << url;
  }
  EXPECT_EQ(api("POST", "widget/terms-url/check", Json{{"url", "https://example.com"}}, "bad-token").status, 401);
}

TEST_F(WidgetPeopleTest, LiveTermsFetchChecksTheResolvedAddressAgain) {
  // A name given past the form check (here an address record built directly) is refused once it
  // resolves inward, before anything is sent.
  widget::WebAddress inward{"http", "127.0.0.1", server_.port(), "/"};
  // The address uses the test server's own port, so a request that went out would find a listener;
  // the refusal must come from the address check itself.
  auto r = widget::fetch_status(inward);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("public"), std::string::npos);
}

// An older default card exists first, so each save with setAsDefault must take the default from
// whichever card held it.
TEST_F(WidgetPeopleTest, TestCardScenariosSaveADefaultCardWhoseChargesBehaveAsNamed) {
  put("clients/c1/payment-methods/old", Json{{"brand", "visa"}, {"last4", "1111"}, {"isDefault", true}});
  struct Case {
    const char* scenario;
    const char* last4;
    bool charge_ok;
  };
  // Each scenario saves a card with its own last4. A charge on that card succeeds only for visa;
  // the other two are refused with kCardRefused.
  for (const Case& k : {Case{"visa", "4242", true}, Case{"charge_customer_fail", "0341", false},
                        Case{"authentication_required", "3155", false}}) {
    auto r = api("POST", "widget/" + uid_ + "/cp1/save-test-payment-method",
                 Json{{"targetUserId", "c1"}, {"customerEmail", "ava@x.test"}, {"scenario", k.scenario}, {"setAsDefault", true}});
    ASSERT_EQ(r.status, 200) << k.scenario << " " << r.body;
    EXPECT_FALSE(r.json().value("note", "").empty());
    std::string id = r.json()["id"];
    int defaults = 0;
    for (const Json& card : cards("c1")) {
      if (card["isDefault"] == true) {
        ++defaults;
        EXPECT_EQ(card["id"], id) << k.scenario;
        EXPECT_EQ(card["last4"], k.last4);
      }
    }
    EXPECT_EQ(defaults, 1) << k.scenario;
    // The store's mutex is held while payments::charge runs directly on the store, and the guard
    // releases it at the end of each pass.
    std::lock_guard lock(server_.backend().documents().mutex());
    auto charged = payments::charge(server_.backend().documents(), uid_, "c1", id, payments::GatewayKind::Stripe);
    EXPECT_EQ(charged.ok(), k.charge_ok) << k.scenario;
    if (!charged.ok()) {
      EXPECT_EQ(charged.error().code, payments::kCardRefused);
    }
  }
  // Four cards remain: the old one and the three saved.
  EXPECT_EQ(cards("c1").size(), 4u);
}

// Each refusal has its own status: 400 for an unknown scenario, 404 for an unknown client or
// profile, and 403 for another company's admin token.
TEST_F(WidgetPeopleTest, CardToolsRefuseUnknownScenarioClientProfileAndAnotherCompany) {
  auto save = [&](const std::string& owner, const std::string& profile, const Json& body, const std::string& token = "") {
    return api("POST", "widget/" + owner + "/" + profile + "/save-test-payment-method", body, token);
  };
  Json good{{"targetUserId", "c1"}, {"scenario", "visa"}, {"setAsDefault", true}};
  Json unknown_scenario = good;
  unknown_scenario["scenario"] = "mastercard";
  Json unknown_client = good;
  unknown_client["targetUserId"] = "nobody";
  EXPECT_EQ(save(uid_, "cp1", unknown_scenario).status, 400);
  EXPECT_EQ(save(uid_, "cp1", unknown_client).status, 404);
  EXPECT_EQ(save(uid_, "cp-missing", good).status, 404);
  EXPECT_EQ(save(uid_, "cp1", good, server_.token_for("admin@b.test")).status, 403);
  EXPECT_EQ(api("POST", "widget/" + uid_ + "/cp1/sync-payment-methods", unknown_client).status, 404);
  // None of the refused calls may leave a card behind.
  EXPECT_EQ(cards("c1").size(), 0u);
}

TEST_F(WidgetPeopleTest, SyncCopiesTheCustomersCardsOnce) {
  put("payment-methods/pm-cust", Json{{"brand", "amex"}, {"last4", "0005"}, {"outcome", "success"},
                                       {"customerEmail", "AVA@x.test"}});
  put("payment-methods/pm-other", Json{{"brand", "visa"}, {"last4", "4242"}, {"customerEmail", "b@x.test"}});
  Json body{{"targetUserId", "c1"}, {"customerEmail", nullptr}, {"setAsDefault", true}};
  auto first = api("POST", "widget/" + uid_ + "/cp1/sync-payment-methods", body);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["note"], "1 card synced from the customer.");
  Json list = cards("c1");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["last4"], "0005");
  EXPECT_EQ(list[0]["isDefault"], true);
  // A second sync finds the card already copied and adds nothing.
  EXPECT_EQ(api("POST", "widget/" + uid_ + "/cp1/sync-payment-methods", body).json()["note"], "No new cards on the customer.");
}

// escape_rules_markup keeps lower-case <b> and </b> and an <a> with an https href plus target and
// rel as in link. A javascript: href, extra attributes such as onclick or onmouseover, upper-case
// tags and an unclosed tag are escaped. Every refused < becomes &lt; while > is left as it is.
TEST_F(WidgetPeopleTest, CancellationRulesKeepOnlyBoldAndPlainLinks) {
  const std::string link = "<a href=\"https://x.test/p?a=1&b=2\" target=\"_blank\" rel=\"noopener noreferrer\">terms</a>";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Free <b>24 h</b> " + link, "Free <b>24 h</b> " + link},
      {"<script>alert(1)</script>", "&lt;script>alert(1)&lt;/script>"},
      {"<a href=\"javascript:alert(1)\" target=\"_blank\" rel=\"noopener noreferrer\">x</a>",
       "&lt;a href=\"javascript:alert(1)\" target=\"_blank\" rel=\"noopener noreferrer\">x</a>"},
      {"<a href=\"https://x.test\" onclick=\"e()\">x</a>", "&lt;a href=\"https://x.test\" onclick=\"e()\">x</a>"},
      {"<b onmouseover=x>y</b>", "&lt;b onmouseover=x>y</b>"},
      {"<B>upper</B> <img src=x onerror=y>", "&lt;B>upper&lt;/B> &lt;img src=x onerror=y>"},
      {"unclosed <b", "unclosed &lt;b"},
  };
  for (const auto& c : cases) EXPECT_EQ(widget::escape_rules_markup(c.in), c.out) << c.in;

  // Creating and updating a company profile pass cancelationRules through the same escaping before
  // storing, so the svg tag and the <i> tags come back escaped.
  auto created = api("POST", "company-profiles/create",
                     Json{{"companyProfile", {{"name", "W"}, {"webwidget", {{"cancelationRules", "<b>ok</b><svg onload=x>"}}}}}});
  ASSERT_EQ(created.status, 200) << created.body;
  std::string id = created.json()["id"];
  EXPECT_EQ(data("company-profiles/" + id)["webwidget"]["cancelationRules"], "<b>ok</b>&lt;svg onload=x>");
  auto updated = api("POST", "company-profiles/update",
                     Json{{"companyProfileId", id}, {"companyProfile", {{"name", "W"}, {"webwidget", {{"cancelationRules", "<i>x</i>"}}}}}});
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(data("company-profiles/" + id)["webwidget"]["cancelationRules"], "&lt;i>x&lt;/i>");
}

// The foreign passenger id is refused with 400; it is neither copied under c1 nor changed under
// c2. After that, c1's own passenger is updated normally.
TEST_F(WidgetPeopleTest, AClientUpdateRefusesThePassengerIdOfAnotherClient) {
  put("clients/c1/passengers/p-own", Json{{"firstName", "Ava"}});
  put("clients/c2/passengers/p-foreign", Json{{"firstName", "Secret"}, {"email", "secret@x.test"}});
  auto refused = api("PATCH", "clients", Json{{"clientId", "c1"}, {"client", {{"type", "individual"}}},
                                              {"passengers", Json::array({Json{{"id", "p-foreign"}, {"firstName", "X"}}})}});
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_TRUE(data("clients/c1/passengers/p-foreign").is_null());
  EXPECT_EQ(data("clients/c2/passengers/p-foreign")["firstName"], "Secret");
  auto own = api("PATCH", "clients", Json{{"clientId", "c1"}, {"client", {{"type", "individual"}}},
                                          {"passengers", Json::array({Json{{"id", "p-own"}, {"firstName", "Eva"}}})}});
  EXPECT_EQ(own.status, 200) << own.body;
  EXPECT_EQ(data("clients/c1/passengers/p-own")["firstName"], "Eva");
}

}  // namespace
}  // namespace tessaro::testing
