// The company API's resource endpoints against a real server: clients and passengers, company
// profiles with their areas and deletion checks, merchant accounts and their secrets, the user-data
// refresh; tenants, bad bodies and the seed's resource fixtures.
#include <gtest/gtest.h>

#include <set>

#include "documents/value.h"
#include "seed/seed.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Each test gets a fresh TestServer with two admin accounts, so tenant isolation can be checked by
// calling with the second account's token and by reading the second account's tree.
class ResourcesTest : public ::testing::Test {
 protected:
  // Keeps both uids and tokens; api, docs, doc and put default to the first account, and the
  // second one is only used when a test passes it explicitly.
  void SetUp() override {
    uid_ = server_.add_account("admin@a.test");
    other_uid_ = server_.add_account("admin@b.test");
    token_ = server_.token_for("admin@a.test");
    other_token_ = server_.token_for("admin@b.test");
  }

  // Prefixes "/api/" and falls back to the first admin's token when none is given, so passing
  // other_token_ is the only way a test acts as the second company.
  HttpResult api(const std::string& method, const std::string& path, const Json& body, const std::string& token = "") {
    return server_.call(method, "/api/" + path, body, token.empty() ? token_ : token);
  }
  // Every document below users/{uid}/{collection} (and, for `sub`, each document's subcollection).
  Json docs(const std::string& collection, const std::string& uid = "") {
    // Reads with the token matching the uid, so listing the second tenant's collection is
    // authorised as that tenant rather than being refused for the first admin.
    return server_.call("POST", "/db/v1/query", Json{{"collection", "users/" + (uid.empty() ? uid_ : uid) + "/" + collection}},
                        token_for(uid))
        .json()["docs"];
  }
  // A missing document still comes back as a body whose "exists" is false, which the tests check
  // after deletes instead of expecting an error status.
  Json doc(const std::string& path, const std::string& uid = "") {
    return server_.call("GET", "/db/v1/documents/users/" + (uid.empty() ? uid_ : uid) + "/" + path, std::nullopt,
                        token_for(uid))
        .json();
  }
  // Any uid other than empty or uid_ maps to other_token_; this is enough because the fixture
  // creates exactly two accounts.
  const std::string& token_for(const std::string& uid) { return uid.empty() || uid == uid_ ? token_ : other_token_; }
  // Writes straight through the backend's document store, bypassing the HTTP API, to plant fixture
  // data such as server-owned fields that the endpoints refuse to set. The fatal ASSERT returns
  // from this helper only, not from the calling test.
  void put(const std::string& path, const Json& data) {
    documents::Write w;
    w.path = documents::parse_document_path("users/" + uid_ + "/" + path).value();
    w.data = data;
    ASSERT_TRUE(server_.backend().documents().commit({w}).ok());
  }
  // Two profiles, so that neither is the company's last one.
  std::string create_profile(const std::string& name, const Json& areas = Json::array()) {
    // The body tries to forge the tenant and ownerUserId; the profile test later checks that the
    // owner comes from the token. EXPECT is used because a fatal ASSERT cannot appear in a
    // function returning a value, and a missing id yields "".
    auto r = api("POST", "company-profiles/create",
                 Json{{"uid", "someone-else"}, {"companyProfile", {{"name", name}, {"ownerUserId", "forged"}}}, {"areas", areas}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json().value("id", "");
  }

  TestServer server_;
  std::string uid_, other_uid_, token_, other_token_;
};

// Creates a client with no passengers and an adminUid naming the other tenant, then checks that
// the passenger upsert and removal stay scoped to that one client.
TEST_F(ResourcesTest, ClientCreateWritesTheDefaultPassengerAndUpdateTouchesOnlyThatClient) {
  auto created = api("POST", "clients",
                     Json{{"client", {{"type", "individual"}, {"firstName", "Ava"}, {"email", "ava@x.test"}, {"phone", "1"}}},
                          {"passengers", Json::array()}, {"adminUid", other_uid_}});
  ASSERT_EQ(created.status, 200) << created.body;
  std::string id = created.json()["id"];
  EXPECT_EQ(docs("clients", other_uid_).size(), 0u);  // the tenant is the token's, not the body's
  // With an empty passengers array the create still yields exactly one passenger, copied from the
  // client's firstName and flagged default.
  Json passengers = docs("clients/" + id + "/passengers");
  ASSERT_EQ(passengers.size(), 1u);
  EXPECT_EQ(passengers[0]["data"]["firstName"], "Ava");
  EXPECT_EQ(passengers[0]["data"]["default"], true);
  std::string first = passengers[0]["id"];

  // A second client owning a passenger with the fixed id "p-b" gives a foreign id that the update
  // below must not be able to remove.
  auto other = api("POST", "clients", Json{{"client", {{"type", "corporate"}, {"name", "B"}}},
                                           {"passengers", Json::array({Json{{"id", "p-b"}, {"firstName", "Bo"}}})}});
  std::string other_id = other.json()["id"];

  // Upsert by id under this client; a removed id of another client's passenger is not reached.
  auto updated = api("PATCH", "clients",
                     Json{{"clientId", id}, {"uid", other_uid_}, {"client", {{"type", "individual"}, {"firstName", "Eva"}}},
                          {"passengers", Json::array({Json{{"id", first}, {"firstName", "Eva"}}, Json{{"firstName", "New"}}})},
                          {"removedPassengers", Json::array({"p-b"})}});
  // Expected count is 2: the default passenger kept by its id and renamed, plus one added without
  // an id; the "p-b" removal finds nothing under this client.
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(doc("clients/" + id)["data"]["firstName"], "Eva");
  EXPECT_FALSE(doc("clients/" + id)["data"].contains("email"));  // replaced, not merged
  EXPECT_EQ(docs("clients/" + id + "/passengers").size(), 2u);
  EXPECT_EQ(doc("clients/" + other_id + "/passengers/p-b")["exists"], true);

  // Removing the default passenger leaves only the one added by the previous update, so the count
  // goes from 2 to 1.
  auto removed = api("PATCH", "clients", Json{{"clientId", id}, {"client", {{"type", "individual"}}},
                                              {"removedPassengers", Json::array({first})}});
  ASSERT_EQ(removed.status, 200);
  EXPECT_EQ(docs("clients/" + id + "/passengers").size(), 1u);

  // Another company cannot update this client, and a direct delete takes the passengers along.
  EXPECT_EQ(api("PATCH", "clients", Json{{"clientId", id}, {"client", {{"name", "x"}}}}, other_token_).status, 404);
  // Deletes through the generic commit endpoint rather than the clients API; the passengers
  // subcollection still disappears, while the other client's "p-b" survives.
  auto del = server_.call("POST", "/db/v1/commit",
                          Json{{"writes", {{{"op", "delete"}, {"path", "users/" + uid_ + "/clients/" + id}}}}}, token_);
  ASSERT_EQ(del.status, 200) << del.body;
  EXPECT_EQ(docs("clients/" + id + "/passengers").size(), 0u);
  EXPECT_EQ(doc("clients/" + other_id + "/passengers/p-b")["exists"], true);
}

TEST_F(ResourcesTest, BadBodiesAnswer400AndWriteNothing) {
  // A real profile, merchant and client c1 exist first, so cases naming them fail on body shape
  // and not on a missing target.
  std::string profile = create_profile("Main");
  auto merchant = api("POST", "create-merchant", Json{{"account", {{"name", "M"}}}, {"user", uid_}});
  std::string merchant_id = merchant.json()["id"];
  put("clients/c1", Json{{"name", "C"}});
  struct Case {
    const char* method;
    std::string path;
    Json body;
  };
  // Each case breaks one rule: a non-object client or account, passengers not an array, a
  // non-object passenger or area, an id with a slash, a non-string removed id or profile id, a
  // missing clientId, companyProfileId, companyProfile or account, an array profile, a missing
  // confirmation name, and a numeric secret.
  const Case cases[] = {
      {"POST", "clients", Json{{"client", "text"}}},
      {"POST", "clients", Json{{"client", {{"type", "individual"}}}, {"passengers", "all"}}},
      {"POST", "clients", Json{{"client", {{"name", "A"}}}, {"passengers", Json::array({Json{{"firstName", "ok"}}, 5})}}},
      {"POST", "clients", Json{{"client", {{"name", "A"}}}, {"passengers", Json::array({Json{{"id", "a/b"}}})}}},
      {"PATCH", "clients", Json{{"client", {{"name", "A"}}}}},
      {"PATCH", "clients", Json{{"clientId", "c1"}, {"client", {{"name", "A"}}}, {"removedPassengers", Json::array({7})}}},
      {"POST", "company-profiles/create", Json{{"companyProfile", {{"name", "X"}}}, {"areas", Json::array({1})}}},
      {"POST", "company-profiles/create", Json{{"areas", Json::array()}}},
      {"POST", "company-profiles/update", Json{{"companyProfileId", profile}, {"companyProfile", Json::array()}}},
      {"POST", "company-profiles/update", Json{{"companyProfile", {{"name", "X"}}}}},
      {"POST", "company-profiles/delete", Json{{"companyProfileId", profile}}},
      {"POST", "company-profiles/delete-preflight", Json{{"companyProfileId", 3}}},
      {"POST", "create-merchant", Json{{"account", {{"name", "X"}}}, {"secret", 42}}},
      {"POST", "create-merchant", Json{{"user", uid_}}},
      {"PUT", "update-merchant/" + merchant_id, Json{{"account", "X"}}},
  };
  // Covers every collection the cases could write to and compares them as one JSON value, so any
  // created, changed or removed document fails the final check.
  auto snapshot = [&] {
    return Json::array({docs("clients"), docs("clients/c1/passengers"), docs("company-profiles"),
                        docs("company-profiles/" + profile + "/areas"), docs("merchant-accounts")});
  };
  Json before = snapshot();
  for (const auto& c : cases) {
    auto r = api(c.method, c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.method << " " << c.path << " " << c.body.dump() << " -> " << r.body;
    EXPECT_FALSE(r.json().value("message", "").empty()) << c.path;
  }
  // Unparseable JSON is sent through http_call directly, because api always serialises a Json
  // value.
  auto raw = http_call(server_.port(), "POST", "/api/clients", "{not json",
                       {{"Authorization", "Bearer " + token_}, {"Content-Type", "application/json"}});
  EXPECT_EQ(raw.status, 400);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(ResourcesTest, ProfileCreateOwnsAndIndexesAreasUpdateKeepsServerOwnedFields) {
  // Three points per ring, and the area below holds the same ring twice, giving two paths.
  Json ring = Json::array({Json{{"lat", 1}, {"lng", 2}}, Json{{"lat", 3}, {"lng", 4}}, Json{{"lat", 5}, {"lng", 6}}});
  std::string id = create_profile("Main", Json::array({Json{{"name", "Area"}, {"paths", Json::array({ring, ring})}}}));
  Json stored = doc("company-profiles/" + id)["data"];
  EXPECT_EQ(stored["ownerUserId"], uid_);
  Json areas = docs("company-profiles/" + id + "/areas");
  ASSERT_EQ(areas.size(), 1u);
  // Stored paths are a map keyed by index strings, so two paths become the keys "0" and "1";
  // map_fields unwraps that stored map.
  Json paths = *documents::map_fields(areas[0]["data"]["paths"]);
  EXPECT_EQ(paths.size(), 2u);
  EXPECT_TRUE(paths.contains("0") && paths.contains("1"));

  // Plants a pending tlcBaseClaim with put, because the update endpoint does not let a client set
  // it.
  put("company-profiles/" + id, Json{{"name", "Main"}, {"ownerUserId", uid_}, {"tlcBaseClaim", {{"status", "pending"}}}});
  // The update tries to change ownerUserId, commercialPartner and tlcBaseClaim; only the name is
  // applied and the server-owned fields keep their stored values.
  auto r = api("POST", "company-profiles/update",
               Json{{"companyProfileId", id},
                    {"companyProfile", {{"name", "Renamed"}, {"ownerUserId", "x"}, {"commercialPartner", {{"status", "approved"}}},
                                        {"tlcBaseClaim", {{"status", "approved"}, {"dispatchEligible", true}, {"dispatchEnabled", true}}}}}});
  ASSERT_EQ(r.status, 200) << r.body;
  stored = doc("company-profiles/" + id)["data"];
  EXPECT_EQ(stored["name"], "Renamed");
  EXPECT_EQ(stored["ownerUserId"], uid_);
  // plain_value turns the stored typed value into plain JSON before "status" is indexed.
  EXPECT_EQ(documents::plain_value(stored["tlcBaseClaim"])["status"], "pending");
  EXPECT_FALSE(stored.contains("commercialPartner"));
  // Another tenant's update answers 404, not 403.
  EXPECT_EQ(api("POST", "company-profiles/update", Json{{"companyProfileId", id}, {"companyProfile", {{"name", "x"}}}},
                other_token_).status, 404);
}

TEST_F(ResourcesTest, ProfileDeletionChecksBlockersAndTheExactName) {
  // In this fresh tenant "Only one" is the sole profile, so preflight reports last-company-profile
  // and even a correctly named delete gets 409.
  std::string only = create_profile("Only one");
  auto last = api("POST", "company-profiles/delete-preflight", Json{{"companyProfileId", only}});
  ASSERT_EQ(last.status, 200);
  EXPECT_FALSE(last.json()["canDelete"].get<bool>());
  EXPECT_EQ(last.json()["blockers"][0]["code"], "last-company-profile");
  EXPECT_EQ(api("POST", "company-profiles/delete", Json{{"companyProfileId", only}, {"confirmationName", "Only one"}}).status, 409);

  Json ring = Json::array({Json{{"lat", 1}, {"lng", 2}}});
  // Two areas, one with paths only and one with a name only; the impact count is 2 regardless of
  // their content.
  std::string doomed = create_profile("Doomed Limo", Json::array({Json{{"paths", Json::array({ring})}}, Json{{"name", "B"}}}));
  // Replaces the profile with selections whose counts the preflight reports: 2 service types, 1
  // vehicle type, a single merchantAccount string counted as 1, and 1 dispatcher.
  put("company-profiles/" + doomed, Json{{"name", "Doomed Limo"}, {"serviceTypes", Json::array({"a", "b"})},
                                         {"vehicleTypes", Json::array({"v"})}, {"merchantAccount", "m"},
                                         {"dispatchers", Json::array({"d"})},
                                         {"webwidget", {{"websiteDomain", "doomed.test"}}}});
  // Only r1 points at the doomed profile, so ownerReservations is 1, not 2.
  put("reservations/r1", Json{{"companyProfileId", doomed}});
  put("reservations/r2", Json{{"companyProfileId", only}});
  auto pre = api("POST", "company-profiles/delete-preflight", Json{{"companyProfileId", doomed}});
  ASSERT_EQ(pre.status, 200);
  Json p = pre.json();
  EXPECT_TRUE(p["canDelete"].get<bool>());
  EXPECT_EQ(p["companyProfileName"], "Doomed Limo");
  EXPECT_EQ(p["impact"]["ownerReservations"], 1);
  EXPECT_EQ(p["impact"]["areas"], 2);
  EXPECT_EQ(p["impact"]["selectedResources"], (Json{{"serviceTypes", 2}, {"vehicleTypes", 1}, {"merchantAccounts", 1}}));
  EXPECT_EQ(p["impact"]["dispatcherProfiles"], 1);
  EXPECT_EQ(p["impact"]["websiteDomain"], "doomed.test");

  // The confirmation must match exactly: empty, a different case, and a prefix are each refused
  // with 400.
  for (const char* typed : {"", "doomed limo", "Doomed"}) {
    auto wrong = api("POST", "company-profiles/delete", Json{{"companyProfileId", doomed}, {"confirmationName", typed}});
    EXPECT_EQ(wrong.status, 400) << typed;
  }
  EXPECT_EQ(doc("company-profiles/" + doomed)["exists"], true);
  // The other tenant gets 404 even with the correct name.
  EXPECT_EQ(api("POST", "company-profiles/delete", Json{{"companyProfileId", doomed}, {"confirmationName", "Doomed Limo"}},
                other_token_).status, 404);
  auto done = api("POST", "company-profiles/delete", Json{{"companyProfileId", doomed}, {"confirmationName", "Doomed Limo"}});
  ASSERT_EQ(done.status, 200) << done.body;
  // The reply is exactly this object; websiteDomainSync is empty although the profile had a
  // websiteDomain.
  EXPECT_EQ(done.json(), (Json{{"deleted", true}, {"websiteDomainSync", Json::object()}}));
  EXPECT_EQ(doc("company-profiles/" + doomed)["exists"], false);
  EXPECT_EQ(docs("company-profiles/" + doomed + "/areas").size(), 0u);

  // Dispatch authority blocks too, and the refusal carries the blockers.
  std::string tlc = create_profile("TLC Base");
  // With "Only one" still present this profile is not the last one, so the first blocker comes
  // from the approved, eligible and enabled claim.
  put("company-profiles/" + tlc, Json{{"name", "TLC Base"},
                                      {"tlcBaseClaim", {{"status", "approved"}, {"dispatchEligible", true}, {"dispatchEnabled", true}}}});
  // The delete itself, not just the preflight, refuses with 409, the blocker list and a message.
  auto refused = api("POST", "company-profiles/delete", Json{{"companyProfileId", tlc}, {"confirmationName", "TLC Base"}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.json()["blockers"][0]["code"], "dispatch-authority");
  EXPECT_FALSE(refused.json().value("message", "").empty());
  EXPECT_EQ(doc("company-profiles/" + tlc)["exists"], true);
}

TEST_F(ResourcesTest, MerchantSecretsNeverReachADocument) {
  const std::string secret = "sk_test_SECRETVALUE9876";
  const std::string password = "payflow-PASSWORD-55";
  // Only the top-level secret is used, padded with spaces; the account's own secret and its
  // hasSecret false are ignored, and the credentials password is also kept out of the document.
  auto created = api("POST", "create-merchant",
                     Json{{"account", {{"name", "Stripe"}, {"gateway", "Stripe"}, {"secret", "sk_inline_IGNORED"},
                                       {"hasSecret", false}, {"credentials", {{"username", "u"}, {"password", password}}}}},
                          {"user", other_uid_}, {"secret", "  " + secret + " "}});
  ASSERT_EQ(created.status, 200) << created.body;
  std::string id = created.json()["id"];
  // Searches both the single document and the query listing for any secret text. secretLast4
  // "9876" shows the padding was trimmed; untrimmed, the last four characters would end in a
  // space.
  auto check = [&](const char* step) {
    Json stored = doc("merchant-accounts/" + id);
    std::string text = stored.dump() + docs("merchant-accounts").dump();
    EXPECT_EQ(text.find(secret), std::string::npos) << step;
    EXPECT_EQ(text.find(password), std::string::npos) << step;
    EXPECT_EQ(text.find("IGNORED"), std::string::npos) << step;
    EXPECT_EQ(stored["data"]["hasSecret"], true) << step;
    EXPECT_EQ(stored["data"]["secretLast4"], "9876") << step;
    EXPECT_EQ(stored["data"]["hasPassword"], true) << step;
    EXPECT_FALSE(stored["data"].contains("secret")) << step;
  };
  check("create");
  // The body's user field names the other tenant, but the account is created under the token's
  // tenant.
  EXPECT_EQ(docs("merchant-accounts", other_uid_).size(), 0u);

  // Blank and absent secrets keep the stored ones.
  auto blank = api("PUT", "update-merchant/" + id,
                   Json{{"account", {{"name", "Renamed"}, {"credentials", {{"password", ""}}}}}, {"secret", ""}});
  ASSERT_EQ(blank.status, 200) << blank.body;
  check("blank update");
  EXPECT_EQ(doc("merchant-accounts/" + id)["data"]["name"], "Renamed");
  ASSERT_EQ(api("PUT", "update-merchant/" + id, Json{{"account", {{"name", "Again"}}}}).status, 200);
  check("absent secret");
  // A non-blank secret replaces the stored one, so secretLast4 becomes "1111".
  ASSERT_EQ(api("PUT", "update-merchant/" + id, Json{{"account", {{"name", "New key"}}}, {"secret", "sk_new_1111"}}).status, 200);
  EXPECT_EQ(doc("merchant-accounts/" + id)["data"]["secretLast4"], "1111");

  // Both another tenant's account and an unknown id answer 404.
  EXPECT_EQ(api("PUT", "update-merchant/" + id, Json{{"account", {{"name", "x"}}}}, other_token_).status, 404);
  EXPECT_EQ(api("PUT", "update-merchant/missing", Json{{"account", {{"name", "x"}}}}).status, 404);
  // Created without any secret, so hasSecret is false.
  auto plain = api("POST", "create-merchant", Json{{"account", {{"name", "Plain"}}}});
  EXPECT_EQ(doc("merchant-accounts/" + plain.json()["id"].get<std::string>())["data"]["hasSecret"], false);
}

// The uid in the path must equal the token's own uid; another tenant's uid gets 403 here, not 404.
TEST_F(ResourcesTest, FlushUpdateOnlyForTheCallersOwnUid) {
  EXPECT_EQ(api("PATCH", "users/" + uid_ + "/flush-update", Json::object()).status, 200);
  EXPECT_EQ(api("PATCH", "users/" + other_uid_ + "/flush-update", Json::object()).status, 403);
}

TEST(ResourceSeedTest, SeededResourceFixtures) {
  TestServer server;
  // Seeds the demo data into the server's backend; seeded.admin_uid roots the document paths read
  // below.
  auto seeded = seed::seed_demo(server.backend(), {"admin@demo.tessaro.test", std::string(kPassword)});
  std::string token = server.token_for("admin@demo.tessaro.test");
  auto get = [&](const std::string& path) {
    return server.call("GET", "/db/v1/documents/users/" + seeded.admin_uid + "/" + path, std::nullopt, token).json();
  };
  // The seeded merchant reports a secret, yet no key text appears in its document.
  Json stripe = get("merchant-accounts/ma-stripe");
  EXPECT_EQ(stripe["data"]["hasSecret"], true);
  EXPECT_EQ(stripe.dump().find("sk_test"), std::string::npos);
  // The seeded key is kept: an update without a secret still reports it.
  auto r = server.call("PUT", "/api/update-merchant/ma-stripe", Json{{"account", {{"name", "Demo Stripe"}}}}, token);
  ASSERT_EQ(r.status, 200) << r.body;
  // The seeded last four survive an update that carries no secret.
  EXPECT_EQ(get("merchant-accounts/ma-stripe")["data"]["secretLast4"], "4242");
  // The seeded profile "cp-tlc-base" cannot be deleted.
  auto tlc = server.call("POST", "/api/company-profiles/delete-preflight", Json{{"companyProfileId", "cp-tlc-base"}}, token);
  EXPECT_EQ(tlc.json()["canDelete"], false);
  // The add-on document's id and the id inside its data differ, and the seed stores both as given.
  EXPECT_EQ(get("add-ons/addon-legacy-doc")["data"]["id"], "addon-legacy");
  // The seeded geofence has no order field, and none is added.
  EXPECT_FALSE(get("geofences/geofence-unordered")["data"].contains("order"));
}

}  // namespace
}  // namespace tessaro::testing
