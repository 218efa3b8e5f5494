// The demo seed, the company API's people lists and the `user` sub-command.
#include <gtest/gtest.h>

#include <sstream>

#include "app/user_command.h"
#include "common/text.h"
#include "seed/seed.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Reads the claims of a session's ID token. It takes the middle dot-separated part of idToken,
// base64url-decodes it and parses it as JSON, so it expects a well-formed three-part token whose
// payload decodes.
Json claims_of(const Json& session) {
  return Json::parse(*text::base64url_decode(text::split(session["idToken"].get<std::string>(), '.')[1]));
}

// Each test starts from a freshly seeded backend with a known admin password. The fixture keeps
// the admin's uid and a bearer token for that admin, which the API calls below use.
class SeededTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second field is the admin password. Here it is given; the idempotency test passes
    // nullopt and expects no generated password, because the store is already seeded.
    auto result = seed::seed_demo(server_.backend(), {"admin@demo.tessaro.test", std::string(kPassword)});
    // A fresh data directory must report a new seed. ASSERT stops SetUp, so no test runs against
    // an unexpected store.
    ASSERT_TRUE(result.created);
    admin_uid_ = result.admin_uid;
    token_ = server_.token_for("admin@demo.tessaro.test");
  }
  TestServer server_;
  std::string admin_uid_, token_;
};

// Seeding a second time must create nothing, generate no password and report the same admin uid as
// the first run.
TEST_F(SeededTest, SeedIsIdempotentAndKeepsFixedStatusIds) {
  auto again = seed::seed_demo(server_.backend(), {"admin@demo.tessaro.test", std::nullopt});
  EXPECT_FALSE(again.created);
  EXPECT_FALSE(again.generated_password);
  EXPECT_EQ(again.admin_uid, admin_uid_);

  // This is an unfiltered query on the top-level statuses collection. Each returned document has
  // an id, plus data holding a name and a type.
  auto statuses = server_.call("POST", "/db/v1/query", Json{{"collection", "statuses"}}, token_).json()["docs"];
  std::map<std::string, std::string> by_id;
  std::set<std::string> types;
  // The loop maps document id to name, so the fixed ids can be checked, and it collects the
  // distinct status types.
  for (const Json& d : statuses) {
    by_id[d["id"]] = d["data"]["name"];
    types.insert(d["data"]["type"].get<std::string>());
  }
  // Exactly these four types are allowed; any extra or missing type fails.
  EXPECT_EQ(types, (std::set<std::string>{"driver", "payment", "reservation", "trip"}));
  // The statuses are looked up by fixed document ids, so anything that refers to those ids finds
  // the same names after every seed.
  EXPECT_EQ(by_id["Eni0aM7IqPYqG7ZYCPBn"], "Quoted");
  EXPECT_EQ(by_id["quoteRequested"], "Quote Requested");
  EXPECT_EQ(by_id["GyMszTAcBIYXgbsv3eLQ"], "Picked up");
  // The job type at this fixed id must exist after seeding.
  auto airport = server_.call("GET", "/db/v1/documents/job-types/kdX0cDgqGrijDqZvHXQ2", std::nullopt, token_).json();
  EXPECT_TRUE(airport["exists"].get<bool>());
}

TEST_F(SeededTest, DemoAccountsCarryTheirRolesAndCodes) {
  // The admin's claims must carry its role and verified email. Its claim "code" must equal the
  // code stored in its users document.
  Json admin = claims_of(server_.sign_in("admin@demo.tessaro.test"));
  EXPECT_EQ(admin["activeRole"], "company-admin");
  EXPECT_TRUE(admin["email_verified"].get<bool>());
  auto user_doc = server_.call("GET", "/db/v1/documents/users/" + admin_uid_, std::nullopt, token_).json();
  EXPECT_EQ(user_doc["data"]["code"], admin["code"]);

  Json driver = claims_of(server_.sign_in("driver@demo.tessaro.test"));
  EXPECT_EQ(driver["activeRole"], "driver");
  // ownerUid ties the driver account to the admin's company.
  EXPECT_EQ(driver["ownerUid"], admin_uid_);
  // An unverified account still signs in; only its email_verified claim is false.
  Json unverified = claims_of(server_.sign_in("unverified@demo.tessaro.test"));
  EXPECT_FALSE(unverified["email_verified"].get<bool>());
}

TEST_F(SeededTest, CompanyResourcesAreSeeded) {
  // count runs an unfiltered query on a subcollection under the admin's user document and returns
  // the number of documents.
  auto count = [&](const std::string& collection) {
    return server_.call("POST", "/db/v1/query", Json{{"collection", "users/" + admin_uid_ + "/" + collection}}, token_)
        .json()["docs"].size();
  };
  // Every listed company collection must be non-empty. The collection name goes into the failure
  // message to show which one failed.
  for (const char* c : {"clients", "service-types", "bonuses", "vehicle-types", "company-profiles", "merchant-accounts",
                        "linked-users", "notifications"})
    EXPECT_GT(count(c), 0u) << c;
  auto profile = server_.call("GET", "/db/v1/documents/users/" + admin_uid_ + "/company-profiles/cp-new-york",
                              std::nullopt, token_).json();
  EXPECT_EQ(profile["data"]["timeZone"], "America/New_York");
  // An equality filter on vehicleType against an empty array must match exactly one seeded service
  // type.
  auto restricted = server_.call("POST", "/db/v1/query",
                                 Json{{"collection", "users/" + admin_uid_ + "/service-types"},
                                      {"where", {{{"field", "vehicleType"}, {"op", "==",}, {"value", Json::array()}}}}},
                                 token_).json()["docs"];
  EXPECT_EQ(restricted.size(), 1u);
  // The field name "readed" is the one stored in the documents. At least one seeded notification
  // must be unread.
  auto unread = server_.call("POST", "/db/v1/query",
                             Json{{"collection", "users/" + admin_uid_ + "/notifications"},
                                  {"where", {{{"field", "readed"}, {"op", "==",}, {"value", false}}}}},
                             token_).json()["docs"];
  EXPECT_GT(unread.size(), 0u);
  Json accounts = server_.call("POST", "/db/v1/query",
                               Json{{"collection", "users/" + admin_uid_ + "/merchant-accounts"}}, token_).json()["docs"];
  // The merchant accounts returned by the query must not carry a "secret" field in their data.
  for (const Json& m : accounts) EXPECT_FALSE(m["data"].contains("secret"));
}

TEST_F(SeededTest, DriversAndDispatchersComeFromTheTokensCompany) {
  // ownerUid in the query names another company: the token decides.
  auto drivers = server_.call("GET", "/api/drivers?ownerEmail=x@y.z&ownerUid=someone-else&roleToGet=driver",
                              std::nullopt, token_);
  // ASSERT stops the test here, so the body is never read from a failed response.
  ASSERT_EQ(drivers.status, 200);
  Json users = drivers.json()["users"];
  std::set<std::string> emails;
  for (const Json& u : users) emails.insert(u["email"].get<std::string>());
  // The comparison is between sets, so order and duplicates don't matter. Any seeded driver that
  // is missing or extra fails the test.
  EXPECT_EQ(emails, (std::set<std::string>{"driver@demo.tessaro.test", "miguel.ortiz@drivers.example.com",
                                          // the assignment fixtures' drivers
                                          "nadia.brooks@drivers.example.com", "omar.haddad@drivers.example.com",
                                          "lena.park@drivers.example.com", "victor.alvarez@drivers.example.com",
                                          "grace.kim@drivers.example.com", "peter.novak@drivers.example.com",
                                          "sam.rivera@drivers.example.com",
                                          // the people fixtures' drivers on the global base vehicle types
                                          "hana.mori@drivers.example.com", "tomas.reyes@drivers.example.com",
                                          "ines.costa@drivers.example.com", "victor.hale@drivers.example.com",
                                          // the live-location fixtures' drivers
                                          "marco.silva@drivers.tessaro.test", "priya.shah@drivers.tessaro.test",
                                          "owen.brooks@drivers.tessaro.test", "felix.ward@drivers.tessaro.test",
                                          "rosa.diaz@drivers.tessaro.test", "kenji.ito@drivers.tessaro.test",
                                          "amara.okafor@drivers.tessaro.test", "bruno.costa@drivers.tessaro.test",
                                          "chloe.martin@drivers.tessaro.test", "dmitri.volkov@drivers.tessaro.test",
                                          "elena.rossi@drivers.tessaro.test"}));
  auto dispatchers = server_.call("GET", "/api/dispatchers?roleToGet=dispatcher", std::nullopt, token_).json()["users"];
  // Exactly one dispatcher exists, and its timestamp comes back as an object with a _seconds
  // field.
  ASSERT_EQ(dispatchers.size(), 1u);
  EXPECT_EQ(dispatchers[0]["id"], "demo-dispatcher");
  EXPECT_TRUE(dispatchers[0]["timestamp"].contains("_seconds"));

  // With no token the answer is 401. An unknown /api path gives 404 even with a token, and POST on
  // the drivers list gives 405.
  EXPECT_EQ(server_.call("GET", "/api/drivers").status, 401);
  EXPECT_EQ(server_.call("GET", "/api/nothing", std::nullopt, token_).status, 404);
  EXPECT_EQ(server_.call("POST", "/api/drivers", Json::object(), token_).status, 405);
}

// Runs the user sub-command in-process against a temporary data directory, reading the password
// from a stream in place of standard input.
TEST(UserCommand, CreatesAndUpdatesAnAccountWithThePasswordFromStandardInput) {
  TempDir dir;
  std::ostringstream out, err;
  std::istringstream password("s3cret-pass\n");
  std::vector<std::string> args{"--data", dir.path.string(), "--email", " New@Example.com", "--role", "company-admin",
                                "--verified", "true", "--name", "New Admin", "--claims", R"({"ownerUid":"o1"})"};
  ASSERT_EQ(app::run_user_command(args, password, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("created new@example.com"), std::string::npos);

  std::istringstream keep("\n");  // an empty line keeps the password
  // The second run only sets --verified false. The checks below show that role, the extra claims
  // and the password all survive it.
  ASSERT_EQ(app::run_user_command({"--data", dir.path.string(), "--email", "new@example.com", "--verified", "false"},
                                  keep, out, err), 0) << err.str();
  // A separate Backend is opened on the same directory after both runs, to read the stored
  // account.
  app::BackendConfig config;
  config.data_dir = dir.path;
  app::Backend backend(config);
  auto account = backend.auth().find_account("new@example.com");
  ASSERT_TRUE(account);
  EXPECT_FALSE(account->email_verified);
  EXPECT_EQ(account->claims["activeRole"], "company-admin");
  EXPECT_EQ(account->claims["ownerUid"], "o1");
  // Signing in with the first password still works, which shows the empty line kept it.
  EXPECT_TRUE(backend.auth().sign_in("new@example.com", "s3cret-pass").ok());

  // For a new account, a stream with no line at all must make the command fail.
  std::istringstream none("");
  EXPECT_NE(app::run_user_command({"--data", dir.path.string(), "--email", "x@example.com"}, none, out, err), 0);
}

}  // namespace
}  // namespace tessaro::testing
