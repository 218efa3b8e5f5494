// Partner relationships through the company API: both accounts' sides change together, the caller is
// the token's account whatever the body says, and nothing personal leaves before a link.
#include <gtest/gtest.h>

#include <set>

#include "common/text.h"
#include "documents/writes.h"
#include "seed/seed.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// The three collections where a relationship is recorded. Each account holds its entry about the
// other under the other account's uid.
const char* const kCollections[] = {"incoming-user-requests", "outgoing-user-requests", "linked-users"};

// Three accounts: a company admin, a driver with a full profile and one fleet car, and a second
// company admin with an empty profile. Each is both an auth account and a user document.
class PartnersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each call creates an auth account carrying the role and code as claims, and writes the user
    // document with the uid, email and code added.
    company_ = add("company@example.com", "company-admin", "COA-2001",
                   Json{{"companyName", "Alpha Cars"}, {"phone", "+12125550000"}});
    driver_ = add("driver@example.com", "driver", "COA-2002",
                  Json{{"general", {{"name", "Dee"}, {"lastname", "River"}, {"email", "driver@example.com"},
                                    {"phone", "+13475550000"}, {"displayName", "Dee River"}}},
                       {"tlc", {{"number", "5000001"}, {"expiration", ""}, {"storage", nullptr}}},
                       {"areas", Json::array({"Queens, NY", "Bronx, NY"})},
                       {"rating", 0}});
    // This fleet car is what shared info and validation expose once the driver is linked.
    put("users/" + driver_ + "/fleet/car-1", Json{{"name", "Sedan"}, {"passengers", 3}});
    other_ = add("other@example.com", "company-admin", "COA-2003", Json::object());
    // The map of tokens is keyed by uid, so "as" picks the caller by uid.
    tokens_[company_] = server_.token_for("company@example.com");
    tokens_[driver_] = server_.token_for("driver@example.com");
    tokens_[other_] = server_.token_for("other@example.com");
  }

  // The document passed in is filled in with the uid, email and code from the account, so the
  // search and the request entries can read them from the stored document.
  std::string add(const std::string& email, const std::string& role, const std::string& code, Json doc) {
    auth::AuthService::AccountChange change;
    change.email = email;
    change.password = kPassword;
    change.email_verified = true;
    change.claims = Json{{"activeRole", role}, {"role", role}, {"code", code}};
    std::string uid = server_.backend().auth().upsert_account(change).value().uid;
    doc["uid"] = uid;
    doc["email"] = email;
    doc["code"] = code;
    put("users/" + uid, doc);
    return uid;
  }

  void put(const std::string& path, Json data) {
    documents::Write w;
    w.path = documents::parse_document_path(path).value();
    w.data = std::move(data);
    ASSERT_TRUE(server_.backend().documents().commit({w}).ok());
  }

  // Returns the stored document or nothing, without converting it to plain JSON.
  std::optional<Json> doc(const std::string& path) { return server_.backend().documents().get(
      documents::parse_document_path(path).value()); }

  // The token decides who the caller is. A uid missing from the map gets an empty token through
  // operator[].
  HttpResult as(const std::string& uid, const std::string& method, const std::string& route,
                const std::optional<Json>& body) {
    return server_.call(method, "/api/" + route, body, tokens_[uid]);
  }

  // "company:outgoing-user-requests" for every entry either account holds about the other.
  std::set<std::string> state() {
    std::set<std::string> out;
    // Records each of the three collections in which the owner holds a document named after the
    // other account, prefixed with the label.
    auto side = [&](const std::string& owner, const std::string& other, const std::string& label) {
      for (const char* c : kCollections)
        if (doc("users/" + owner + "/" + c + "/" + other)) out.insert(label + ":" + c);
    };
    side(company_, driver_, "company");
    side(driver_, company_, "driver");
    return out;
  }

  TestServer server_;
  std::string company_, driver_, other_;
  std::map<std::string, std::string> tokens_;
};

// Every step must leave exactly the listed entries on both accounts, so a step that updates only
// one side, or leaves a stale entry, fails.
TEST_F(PartnersTest, EveryActionChangesBothAccountsInAllThreeCollections) {
  struct Step {
    const char* name;
    bool by_company;  // else by the driver
    const char* method;
    const char* route;
    Json body;  // "@C" / "@D" stand for the company's / the driver's uid
    std::set<std::string> after;
  };
  // A pending request from the company is an outgoing entry on the company's side and an incoming
  // entry on the driver's side.
  const std::set<std::string> pending{"company:outgoing-user-requests", "driver:incoming-user-requests"};
  const std::set<std::string> linked{"company:linked-users", "driver:linked-users"};
  // A rejection leaves the pending entries in place, and the rejected request can still be
  // accepted afterwards. Unlinking and withdrawing remove every entry, and the same actions work
  // when the driver is the one who sends.
  const std::vector<Step> steps = {
      {"send", true, "POST", "users/request", Json{{"receiver", {{"uid", "@D"}}}}, pending},
      {"reject", false, "PATCH", "users/request/reject", Json{{"sender", {{"id", "@C"}}}}, pending},
      {"accept rejected", false, "POST", "users/request/accept", Json{{"sender", {{"id", "@C"}}}}, linked},
      {"unlink", true, "PATCH", "users/unlink", Json{{"executer", {{"docId", "@D"}}}}, {}},
      {"send again", true, "POST", "users/request", Json{{"receiver", {{"uid", "@D"}}}}, pending},
      {"withdraw", true, "PATCH", "users/request", Json{{"outgoingId", "@D"}}, {}},
      {"driver sends", false, "POST", "users/request", Json{{"receiver", {{"uid", "@C"}}}},
       {"driver:outgoing-user-requests", "company:incoming-user-requests"}},
      {"company accepts", true, "POST", "users/request/accept", Json{{"sender", {{"id", "@D"}}}}, linked},
      {"driver unlinks", false, "PATCH", "users/unlink", Json{{"executer", {{"docId", "@C"}}}}, {}},
  };
  // Both accounts start with no entries about each other.
  EXPECT_TRUE(state().empty());
  for (const auto& step : steps) {
    // The uids are known only at run time, so the "@C" and "@D" marks are replaced by text in the
    // dumped JSON, then parsed back into the body.
    std::string text = step.body.dump();
    for (auto [mark, uid] : {std::pair{std::string("@C"), company_}, std::pair{std::string("@D"), driver_}})
      for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), uid);
    auto r = as(step.by_company ? company_ : driver_, step.method, step.route, Json::parse(text));
    EXPECT_EQ(r.status, 200) << step.name << ": " << r.body;
    EXPECT_EQ(state(), step.after) << step.name;
  }
}

// A request is recorded under the token's account, and both entries are built from the stored
// accounts, whatever the body claims about sender or receiver.
TEST_F(PartnersTest, RequestEntriesComeFromStoredAccountsNotFromTheBody) {
  // The other company claims to be the company and describes the driver falsely.
  Json forged{{"sender", {{"uid", company_}, {"email", "company@example.com"}, {"role", "operator"}}},
              {"receiver", {{"uid", driver_}, {"email", "evil@example.com"}, {"displayName", "Forged"}}}};
  ASSERT_EQ(as(other_, "POST", "users/request", forged).status, 200);
  EXPECT_FALSE(doc("users/" + driver_ + "/incoming-user-requests/" + company_));
  auto incoming = doc("users/" + driver_ + "/incoming-user-requests/" + other_);
  ASSERT_TRUE(incoming);
  EXPECT_EQ((*incoming)["email"], "other@example.com");
  EXPECT_EQ((*incoming)["role"], "company-admin");
  EXPECT_EQ((*incoming)["code"], "COA-2003");
  // The receiver's new entry starts with readed false.
  EXPECT_EQ((*incoming)["readed"], false);
  auto outgoing = doc("users/" + other_ + "/outgoing-user-requests/" + driver_);
  ASSERT_TRUE(outgoing);
  EXPECT_EQ((*outgoing)["email"], "driver@example.com");
  // The displayName comes from the driver's stored profile, not from the forged receiver object.
  EXPECT_EQ((*outgoing)["displayName"], "Dee River");
  EXPECT_FALSE(doc("users/" + company_ + "/outgoing-user-requests/" + driver_));

  // The company cannot accept, reject or withdraw what was not sent to or by it.
  Json names_other{{"sender", {{"id", other_}, {"uid", other_}}}, {"receiver", {{"uid", driver_}}}};
  // The company was not party to the other company's request, so all three actions are 404 and the
  // request stays pending.
  EXPECT_EQ(as(company_, "POST", "users/request/accept", names_other).status, 404);
  EXPECT_EQ(as(company_, "PATCH", "users/request/reject", names_other).status, 404);
  EXPECT_EQ(as(company_, "PATCH", "users/request", Json{{"outgoingId", driver_}}).status, 404);
  EXPECT_TRUE(doc("users/" + driver_ + "/incoming-user-requests/" + other_));
  EXPECT_FALSE(doc("users/" + driver_ + "/linked-users/" + other_));

  // Oneself and an existing relationship (either direction) are refused.
  EXPECT_EQ(as(company_, "POST", "users/request", Json{{"receiver", {{"uid", company_}}}}).status, 409);
  // The other company already has a request pending to the driver, and the driver asking the other
  // company is refused just the same, so either direction counts.
  EXPECT_EQ(as(other_, "POST", "users/request", Json{{"receiver", {{"uid", driver_}}}}).status, 409);
  EXPECT_EQ(as(driver_, "POST", "users/request", Json{{"receiver", {{"uid", other_}}}}).status, 409);
  EXPECT_EQ(as(company_, "POST", "users/request", Json{{"receiver", {{"uid", "nobody"}}}}).status, 404);
  // A uid containing a slash cannot be a single document-path segment and is rejected as 400.
  EXPECT_EQ(as(company_, "POST", "users/request", Json{{"receiver", {{"uid", "a/b"}}}}).status, 400);

  // The receiver is told.
  documents::Query q;
  // The forged request was the only one that succeeded, so the driver holds exactly one
  // user-linking notification.
  q.collection.segments = {"users", driver_, "notifications"};
  auto notes = server_.backend().documents().query(q).value();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].data["type"], "user-linking");
}

// A search matches a code exactly, after trimming spaces, or an email without regard to case. A
// partial code or address, the caller's own code or email, the account added here and an empty
// query all find nothing.
TEST_F(PartnersTest, SearchMatchesCodeOrEmailExactlyAndNeverTheCaller) {
  // An added account that the search must never return.
  server_.add_account("unverified@example.com", "driver", false);
  struct Case {
    const char* query;
    std::vector<std::string> uids;
  };
  const std::vector<Case> cases = {
      {"COA-2002", {driver_}},
      {"  COA-2002 ", {driver_}},
      {"COA-200", {}},
      {"coa-2002", {}},
      {"DRIVER@example.com", {driver_}},
      {"driver@example", {}},
      {"COA-2001", {}},  // the caller's own code
      {"company@example.com", {}},
      {"unverified@example.com", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // The query is percent-encoded, so the spaces and the "@" reach the server intact.
    auto r = as(company_, "GET", std::string("users/search?query=") + text::percent_encode(c.query), std::nullopt);
    ASSERT_EQ(r.status, 200) << c.query;
    std::vector<std::string> uids;
    Json answer = r.json();
    for (const Json& u : answer["users"]) uids.push_back(u["auth"]["uid"]);
    EXPECT_EQ(uids, c.uids) << c.query;
  }
  // A hit gives its auth data (email and claims) and an array of profiles.
  Json found = as(company_, "GET", "users/search?query=COA-2002", std::nullopt).json()["users"][0];
  EXPECT_EQ(found["auth"]["email"], "driver@example.com");
  EXPECT_EQ(found["auth"]["customClaims"]["activeRole"], "driver");
  EXPECT_EQ(found["auth"]["customClaims"]["code"], "COA-2002");
  EXPECT_TRUE(found["profiles"].is_array());
}

// Shared info is given only across an existing link: before that the answer is 403 in both
// directions. A third account gets 403 even after the link, and a malformed parameter is a 400.
TEST_F(PartnersTest, SharedInfoOnlyForALinkedPartner) {
  auto info = [&](const std::string& caller, const std::string& uid) {
    // Both the claimer and the requested user are passed as JSON objects, percent-encoded into the
    // query string.
    return as(caller, "GET", "users/shared-info?claimer=" + text::percent_encode(Json{{"uid", caller}}.dump()) +
                                 "&requestedUser=" + text::percent_encode(Json{{"uid", uid}}.dump()),
              std::nullopt);
  };
  EXPECT_EQ(info(company_, driver_).status, 403);
  ASSERT_EQ(as(driver_, "POST", "users/request", Json{{"receiver", {{"uid", company_}}}}).status, 200);
  EXPECT_EQ(info(company_, driver_).status, 403);  // a request is not a link
  EXPECT_EQ(info(driver_, company_).status, 403);
  ASSERT_EQ(as(company_, "POST", "users/request/accept", Json{{"sender", {{"id", driver_}}}}).status, 200);
  auto shared = info(company_, driver_);
  ASSERT_EQ(shared.status, 200) << shared.body;
  EXPECT_EQ(shared.json()["sharedInfo"]["general"]["name"], "Dee");
  EXPECT_EQ(shared.json()["sharedInfo"]["fleet"][0]["name"], "Sedan");
  EXPECT_EQ(info(other_, driver_).status, 403);
  EXPECT_EQ(as(company_, "GET", "users/shared-info?requestedUser=oops", std::nullopt).status, 400);
}

TEST_F(PartnersTest, ValidationSendsPresenceMarkersUntilLinked) {
  // Asks about three uids at once: the driver, the other company and an unknown uid. Only a
  // related driver appears in the answer.
  auto validate = [&] {
    Json body{{"claimer", {{"uid", company_}}},
              {"requestedUsers", Json::array({Json{{"uid", driver_}}, Json{{"uid", other_}}, Json{{"uid", "nobody"}}})}};
    auto r = as(company_, "POST", "users/shared-drivers-validation", body);
    EXPECT_EQ(r.status, 200);
    return r.json()["drivers"];
  };
  EXPECT_TRUE(validate().empty());  // no relationship yet: nothing at all
  ASSERT_EQ(as(driver_, "POST", "users/request", Json{{"receiver", {{"uid", company_}}}}).status, 200);
  Json before = validate();
  ASSERT_EQ(before.size(), 1u);  // only the driver; the other company is no driver and not related
  Json p = before[0]["userProfile"];
  // Before a link, each present value is replaced by "provided", so the caller learns which fields
  // are filled in but not what they hold.
  EXPECT_EQ(p["general"]["name"], "provided");
  EXPECT_EQ(p["general"]["phone"], "provided");
  EXPECT_EQ(p["tlc"]["number"], "provided");
  EXPECT_EQ(p["tlc"]["expiration"], "");     // blank stays blank
  EXPECT_TRUE(p["tlc"]["storage"].is_null());  // absent stays absent
  EXPECT_EQ(p["rating"], "provided");          // 0 is a value
  // Arrays are masked entry by entry, so the number of areas still shows.
  EXPECT_EQ(before[0]["areas"], Json::array({"provided", "provided"}));
  EXPECT_EQ(before[0]["fleet"][0]["name"], "provided");
  EXPECT_EQ(before[0]["fleet"][0]["passengers"], "provided");
  // Neither the name nor the licence number appears anywhere in the masked answer.
  EXPECT_EQ(before.dump().find("Dee"), std::string::npos);
  EXPECT_EQ(before.dump().find("5000001"), std::string::npos);

  ASSERT_EQ(as(company_, "POST", "users/request/accept", Json{{"sender", {{"id", driver_}}}}).status, 200);
  Json after = validate();
  ASSERT_EQ(after.size(), 1u);
  // Once linked, the real values come back, including numbers such as 3 passengers.
  EXPECT_EQ(after[0]["userProfile"]["general"]["name"], "Dee");
  EXPECT_EQ(after[0]["fleet"][0]["passengers"], 3);
  EXPECT_EQ(after[0]["areas"][1], "Bronx, NY");
}

// For each seeded relationship, both accounts hold the matching entries: an incoming entry on one
// side pairs with an outgoing one on the other, and a link is a linked-users entry on both sides.
TEST(PartnersSeed, BothSidesOfEverySeededRelationshipAreStored) {
  TestServer server;
  auto seeded = seed::seed_demo(server.backend(), {"admin@demo.tessaro.test", std::string(kPassword)});
  ASSERT_TRUE(seeded.created);
  auto& store = server.backend().documents();
  const std::string admin = seeded.admin_uid;
  struct Mirror {
    const char* admin_side;
    const char* partner_side;
  };
  const std::map<std::string, Mirror> mirrors = {
      {"partner-jordan", {"incoming-user-requests", "outgoing-user-requests"}},
      {"partner-sam", {"incoming-user-requests", "outgoing-user-requests"}},
      {"partner-morgan", {"incoming-user-requests", "outgoing-user-requests"}},
      {"partner-taylor", {"outgoing-user-requests", "incoming-user-requests"}},
      {"demo-driver-2", {"linked-users", "linked-users"}},
      {"demo-partner", {"linked-users", "linked-users"}},
  };
  for (const auto& [uid, m] : mirrors) {
    // Each entry is looked up under the uid of the account on the other side of the relationship.
    EXPECT_TRUE(store.get(documents::Path{{"users", admin, m.admin_side, uid}})) << uid;
    EXPECT_TRUE(store.get(documents::Path{{"users", uid, m.partner_side, admin}})) << uid;
  }
  std::string token = server.token_for("admin@demo.tessaro.test");
  // The seeded partner is found by its code, just as the accounts created in the tests are.
  auto found = server.call("GET", "/api/users/search?query=COA-1003", std::nullopt, token).json()["users"];
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["auth"]["uid"], "partner-casey");
  // The partners sign in with the demo password.
  EXPECT_EQ(server.sign_in("casey.nguyen@partners.tessaro.test")["user"]["uid"], "partner-casey");
}

}  // namespace
}  // namespace tessaro::testing
