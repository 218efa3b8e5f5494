// The company API's reservation endpoints against a real server: the filter, reservation numbers,
// the server-owned fields, cancel and delete rules, the change feed, the test hooks and the seed.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "common/text.h"
#include "db/sqlite.h"
#include "documents/store.h"
#include "documents/value.h"
#include "reservations/filter_rows.h"
#include "reservations/record.h"
#include "reservations/service.h"
#include "seed/seed.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Keeps the result order, so comparisons check the order as well as the members.
std::vector<std::string> ids_of(const Json& results) {
  std::vector<std::string> ids;
  for (const Json& r : results) ids.push_back(r["id"].get<std::string>());
  return ids;
}

// Two companies with their tokens. The flag becomes TestServer's third argument, and
// ReservationHooksTest sets it to enable the test-hook routes.
class ReservationsTest : public ::testing::Test {
 protected:
  explicit ReservationsTest(bool hooks = false) : server_({}, std::nullopt, hooks) {}
  void SetUp() override {
    uid_ = server_.add_account("admin@a.test");
    other_uid_ = server_.add_account("admin@b.test");
    token_ = server_.token_for("admin@a.test");
    other_token_ = server_.token_for("admin@b.test");
    std::vector<documents::Write> writes;
    // The seed's shared reference documents are committed before every test, beside each company's
    // reservations.
    for (const auto& d : seed::shared_reference_documents()) writes.push_back(set(d.path, d.data));
    ASSERT_TRUE(server_.backend().documents().commit(writes).ok());
  }

  // Builds a write from only a path and data. The value() call takes for granted that the path
  // parses.
  static documents::Write set(const std::string& path, const Json& data) {
    documents::Write w;
    w.path = documents::parse_document_path(path).value();
    w.data = data;
    return w;
  }
  // Stores records as a server process would (the company API is the only client-facing writer).
  void put(const std::string& uid, const std::map<std::string, Json>& records) {
    std::vector<documents::Write> writes;
    for (const auto& [id, data] : records) writes.push_back(set("users/" + uid + "/reservations/" + id, data));
    ASSERT_TRUE(server_.backend().documents().commit(writes).ok());
  }
  HttpResult filter(const std::string& query, const std::string& token = "") {
    // An empty token means this fixture's first company; pass other_token_ to act as the second
    // company.
    return server_.call("GET", "/api/reservations/filter?" + query, std::nullopt, token.empty() ? token_ : token);
  }
  HttpResult create(const Json& record, const std::string& token = "") {
    return server_.call("POST", "/api/reservation/create", Json{{"reservation", record}}, token.empty() ? token_ : token);
  }
  Json stored(const std::string& id) {
    // Reads through the generic document route. The answer carries "exists" and "data", both used
    // by the tests below.
    return server_.call("GET", "/db/v1/documents/users/" + uid_ + "/reservations/" + id, std::nullopt, token_).json();
  }
  Json feed() {
    // Newest first by createdAt, so docs[0] is the latest change.
    return server_.call("POST", "/db/v1/query",
                        Json{{"collection", "users/" + uid_ + "/live-api-changes"},
                             {"orderBy", {{"field", "createdAt"}, {"direction", "desc"}}}},
                        token_).json()["docs"];
  }

  TestServer server_;
  std::string uid_, other_uid_, token_, other_token_;
};

TEST_F(ReservationsTest, FilterSemantics) {
  const int64_t d = 1767225600;  // 2026-01-01T00:00:00Z
  auto place = [](const char* address) { return Json{{"formatted_address", address}}; };
  // The records mix readableId stored as a number and as text, present and missing days, a price
  // stored as a number, as text and left out, the profile as a snapshot object or as
  // companyProfileId, and the status as a string or as an object.
  put(uid_, {
      {"r1", {{"readableId", 1001}, {"day", d}, {"generatedPrice", 100}, {"companyProfile", {{"id", "cp-a"}}},
              {"client", {{"id", "c-ava"}, {"firstName", "Ava"}, {"lastName", "Thompson"}}},
              {"pu", place("350 5th Ave, New York")}, {"reservationStatus", "reservation-confirmed"},
              {"createdAt", documents::make_timestamp({d - 500, 0})}}},
      {"r2", {{"readableId", "1002"}, {"day", d + 86400}, {"companyProfileId", "cp-a"},
              {"passengers", Json::array({Json{{"email", "Sofia@Example.com"}, {"phone", "+12125550199"}}})},
              {"createdAt", documents::make_timestamp({d - 100, 0})}}},
      {"r3", {{"readableId", 1042}, {"day", d - 1}, {"generatedPrice", 50},
              {"waypoints", Json::array({Json{{"formatted_address", "Lincoln Center"}, {"waitingTime", 10}}})},
              {"createdAt", documents::make_timestamp({d - 900, 0})}}},
      {"r4", {{"day", d + 3600}, {"generatedPrice", 75}, {"locations", {{"do", "JFK Terminal 4"}}},
              {"reservationStatus", {{"id", "reservation-confirmed"}, {"name", "Confirmed"}}}}},
      {"r5", {{"readableId", 1003}, {"generatedPrice", "not a number"}}},
      {"r6", {{"readableId", 1004}, {"day", d + 86401}}},
  });
  // The range d to d+86400 takes r1 (d), r4 (d+3600) and r2 (d+86400). It leaves out r3 (d-1), r6
  // (d+86401) and r5, which has no day.
  std::string range = "fromDate=" + std::to_string(d) + "&toDate=" + std::to_string(d + 86400);
  struct Case {
    std::string query;
    std::vector<std::string> ids;
    int64_t total;
  };
  const Case cases[] = {
      // The range is inclusive at both ends.
      {range + "&sort=day&sortOrder=asc", {"r1", "r4", "r2"}, 3},
      {range + "&sort=day&sortOrder=desc", {"r2", "r4", "r1"}, 3},
      // Missing values last in both directions; ties and missing values ordered by number.
      {"sort=day", {"r3", "r1", "r4", "r2", "r6", "r5"}, 6},
      {"sort=generatedPrice&sortOrder=asc", {"r3", "r4", "r1", "r2", "r5", "r6"}, 6},
      {"sort=generatedPrice&sortOrder=desc", {"r1", "r4", "r3", "r6", "r5", "r2"}, 6},
      {"sort=readableId", {"r1", "r2", "r5", "r6", "r3", "r4"}, 6},  // the text "1002" sorts as its number
      {"sort=createdAt&sortOrder=desc", {"r2", "r1", "r3", "r6", "r5", "r4"}, 6},
      // Paging, and a page past the end keeps the true total.
      {"sort=readableId&pageSize=2&page=2", {"r5", "r6"}, 6},
      {"sort=readableId&pageSize=2&page=10", {}, 6},
      // Search: number (with or without "#", stored as number or text), names, e-mails, phones, addresses.
      {"search=%231042", {"r3"}, 1},
      {"search=1002", {"r2"}, 1},
      {"search=AVA%20thompson", {"r1"}, 1},
      {"search=sofia%40example", {"r2"}, 1},
      {"search=5550199", {"r2"}, 1},
      {"search=lincoln", {"r3"}, 1},
      {"search=5th%20ave", {"r1"}, 1},
      {"search=terminal%204", {"r4"}, 1},
      {"search=nobody", {}, 0},
      // Profile (snapshot id or companyProfileId) and status (id or object id).
      {"companyProfileId=cp-a&sort=readableId", {"r1", "r2"}, 2},
      {"reservationStatus=reservation-confirmed&sort=day", {"r1", "r4"}, 2},
      // Identity parameters are the token's business, not the query's.
      {"user=someone-else&resOwnerUid=someone-else&sort=readableId&pageSize=1", {"r1"}, 6},
  };
  for (const auto& c : cases) {
    auto res = filter(c.query);
    ASSERT_EQ(res.status, 200) << c.query << " " << res.body;
    EXPECT_EQ(ids_of(res.json()["results"]), c.ids) << c.query;
    EXPECT_EQ(res.json()["totalResults"], c.total) << c.query;
  }
  // Another company sees none of these.
  EXPECT_EQ(filter("", other_token_).json()["totalResults"], 0);
  // Stored numbers stay type-strict for document queries: the text "1042" is not the number 1042.
  auto by_number = [&](const Json& value) {
    return ids_of(server_.call("POST", "/db/v1/query",
                               Json{{"collection", "users/" + uid_ + "/reservations"},
                                    {"where", {{{"field", "readableId"}, {"op", "=="}, {"value", value}}}}},
                               token_).json()["docs"]);
  };
  EXPECT_EQ(by_number("1042"), std::vector<std::string>{});
  EXPECT_EQ(by_number(1042), std::vector<std::string>{"r3"});
  EXPECT_EQ(by_number("1002"), std::vector<std::string>{"r2"});
}

TEST_F(ReservationsTest, FilterFollowsEveryWrite) {
  // Checks that the filter follows creates, updates and deletes through the API, and also a record
  // committed directly.
  std::string id = create(Json{{"client", {{"firstName", "Zed"}}}, {"day", 1767225600}}).json()["id"];
  auto total = [&](const std::string& q) { return filter(q).json()["totalResults"].get<int64_t>(); };
  EXPECT_EQ(total("search=zed"), 1);
  server_.call("PATCH", "/api/reservation/update/" + id, Json{{"reservation", {{"client", {{"firstName", "Quinn"}}}}}},
               token_);
  EXPECT_EQ(total("search=zed"), 0);
  EXPECT_EQ(total("search=quinn"), 1);
  put(uid_, {{"written-elsewhere", {{"day", 1767225601}}}});
  // The range takes the created record (day 1767225600) and the one written elsewhere
  // (1767225601).
  EXPECT_EQ(total("fromDate=1767225600&toDate=1767225601"), 2);
  server_.call("DELETE", "/api/reservations/" + id, std::nullopt, token_);
  EXPECT_EQ(total("search=quinn"), 0);
  // After the delete only the directly written record remains.
  EXPECT_EQ(total(""), 1);
}

TEST_F(ReservationsTest, FilterRefusesBadParameters) {
  // Covers an unknown sort field, a bad direction, pages below 1 or not whole numbers, a zero,
  // non-numeric or oversized page size, and a date that is not a number. Each must give 400
  // invalid-argument with a non-empty message.
  for (const char* q : {"sort=price", "sortOrder=up", "page=0", "page=-1", "pageSize=0", "pageSize=x",
                        "pageSize=100000", "fromDate=yesterday", "toDate=", "page=1.5"}) {
    auto res = filter(q);
    if (std::string(q) == "toDate=") {  // an empty parameter is no parameter
      EXPECT_EQ(res.status, 200) << q;
      continue;
    }
    EXPECT_EQ(res.status, 400) << q;
    EXPECT_EQ(res.error(), "invalid-argument") << q;
    EXPECT_FALSE(res.json().value("message", "").empty()) << q;
  }
}

TEST_F(ReservationsTest, ConcurrentCreatesGetDistinctNumbers) {
  // 30 creates in all from 6 threads.
  constexpr int kThreads = 6, kEach = 5;
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::vector<Json> numbers;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        auto res = create(Json{{"notesForAll", "concurrent"}});
        std::lock_guard lock(mutex);
        // A failed create stores its body as a string, so the integer assertion below fails and
        // shows that body.
        numbers.push_back(res.status == 200 ? res.json()["readableId"] : Json(res.body));
      }
    });
  for (auto& t : threads) t.join();
  std::set<int64_t> seen;
  for (const Json& n : numbers) {
    ASSERT_TRUE(n.is_number_integer()) << n;
    seen.insert(n.get<int64_t>());
  }
  // 30 distinct numbers whose smallest is 1001 and largest is 1030 must be exactly 1001 to 1030,
  // with no gaps.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(*seen.begin(), 1001);
  EXPECT_EQ(*seen.rbegin(), 1001 + kThreads * kEach - 1);

  // Never reused: deleting the newest does not give its number back. Each company counts on its own.
  auto newest = filter("sort=readableId&sortOrder=desc&pageSize=1").json()["results"][0];
  ASSERT_EQ(server_.call("DELETE", "/api/reservations/" + newest["id"].get<std::string>(), Json::object(), token_).status,
            200);
  EXPECT_EQ(create(Json::object()).json()["readableId"], 1001 + kThreads * kEach);
  EXPECT_EQ(create(Json::object(), other_token_).json()["readableId"], 1001);
}

TEST_F(ReservationsTest, CreateAndUpdateKeepServerOwnedFields) {
  // readableId 7 becomes the next number (1001), user becomes the caller's uid, and creator.email
  // becomes the token's address. The transactions are emptied, acceptedOffers is dropped, and
  // createdAt is set as a timestamp.
  auto created = create(Json{{"readableId", 7}, {"user", "forged"}, {"transactions", Json::array({Json{{"amount", 99}}})},
                             {"creator", {{"email", "forged@x.test"}}}, {"notesForAll", "first"}, {"day", 1767225600},
                             {"acceptedOffers", 3}});
  ASSERT_EQ(created.status, 200) << created.body;
  Json answer = created.json();
  std::string id = answer["id"];
  EXPECT_EQ(answer["readableId"], 1001);
  EXPECT_EQ(answer["reservation"]["id"], id);
  Json data = stored(id)["data"];
  EXPECT_EQ(data["readableId"], 1001);
  EXPECT_EQ(data["user"], uid_);
  EXPECT_EQ(data["creator"]["email"], "admin@a.test");
  EXPECT_EQ(data["transactions"], Json::array());
  EXPECT_FALSE(data.contains("acceptedOffers"));
  EXPECT_TRUE(data["createdAt"].contains("$timestamp"));

  // The console's JSON editor can send anything: money and identity stay the server's.
  Json forged{{"readableId", 1}, {"user", "forged"}, {"transactions", Json::array({Json{{"amount", 500}}})},
              {"createdAt", 5}, {"updatedAt", 6}, {"acceptedOffers", 9}, {"notesForAll", "second"},
              {"dispatchingBaseSnapshot", {{"id", "forged"}}}, {"id", "another-id"}};
  // userReservationTenantUid names the other company and the body carries another id, yet the
  // write lands on the caller's own record at the path's id.
  auto updated = server_.call("PATCH", "/api/reservation/update/" + id,
                              Json{{"userReservationTenantUid", other_uid_}, {"reservation", forged},
                                   {"sendNotifications", false}},
                              token_);
  ASSERT_EQ(updated.status, 200) << updated.body;
  Json after = stored(id)["data"];
  EXPECT_EQ(after["readableId"], 1001);
  EXPECT_EQ(after["user"], uid_);
  EXPECT_EQ(after["transactions"], Json::array());
  EXPECT_EQ(after["createdAt"], data["createdAt"]);
  EXPECT_TRUE(after["updatedAt"].contains("$timestamp"));
  EXPECT_FALSE(after.contains("acceptedOffers"));
  EXPECT_FALSE(after.contains("dispatchingBaseSnapshot"));
  EXPECT_EQ(after["notesForAll"], "second");
  EXPECT_EQ(after["day"], 1767225600);  // fields the body leaves out are kept
  EXPECT_EQ(updated.json()["reservation"]["id"], id);
  EXPECT_EQ(updated.json()["reservation"]["notesForAll"], "second");

  // Another company cannot update it; bad bodies are refused.
  EXPECT_EQ(server_.call("PATCH", "/api/reservation/update/" + id, Json{{"reservation", forged}}, other_token_).status,
            404);
  // An empty object, or a reservation that is text or an array, is refused on both routes; so is a
  // JSON request with no body at all.
  for (const Json& body : {Json::object(), Json{{"reservation", "text"}}, Json{{"reservation", Json::array()}}}) {
    EXPECT_EQ(server_.call("PATCH", "/api/reservation/update/" + id, body, token_).status, 400) << body;
    EXPECT_EQ(server_.call("POST", "/api/reservation/create", body, token_).status, 400) << body;
  }
  EXPECT_EQ(server_.call("POST", "/api/reservation/create", std::nullopt, token_, {{"Content-Type", "application/json"}})
                .status,
            400);
}

TEST_F(ReservationsTest, CancelOnlyThroughTheOwnAddress) {
  std::string id = create(Json{{"companyProfile", {{"id", "cp-1"}, {"ownerUserId", uid_}}},
                               {"client", {{"id", "client-1"}}}, {"reservationStatus", "reservation-pending"}})
                       .json()["id"];
  auto cancel = [&](const std::string& owner, const std::string& profile, const std::string& client,
                    const std::string& token) {
    // The cancel address is owner uid / profile id / client id / reservation id. Each refused case
    // below changes one part, or uses the other company's token.
    return server_.call("PATCH", "/api/widget/" + owner + "/" + profile + "/" + client + "/reservations/" + id + "/cancel",
                        std::nullopt, token);
  };
  struct Case {
    std::string owner, profile, client, token;
  };
  const Case refused[] = {
      {uid_, "cp-1", "client-1", other_token_},  // another company with the right address
      {other_uid_, "cp-1", "client-1", other_token_},
      {other_uid_, "cp-1", "client-1", token_},
      {uid_, "cp-2", "client-1", token_},
      {uid_, "cp-1", "client-2", token_},
  };
  for (const auto& c : refused) {
    auto res = cancel(c.owner, c.profile, c.client, c.token);
    EXPECT_EQ(res.status, 404) << c.owner << " " << c.profile << " " << c.client;
  }
  // None of the refused calls changed the status.
  EXPECT_EQ(stored(id)["data"]["reservationStatus"], "reservation-pending");
  auto done = cancel(uid_, "cp-1", "client-1", token_);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.json()["reservationStatus"], "reservation-cancelled");
  EXPECT_EQ(stored(id)["data"]["reservationStatus"], "reservation-cancelled");
}

TEST_F(ReservationsTest, DeleteFollowsThePaymentStatus) {
  auto paid = [](double amount) {
    return Json{{"id", "TR-1"}, {"amount", amount}, {"action", "collect"}, {"status", "succeeded"}};
  };
  Json refund{{"amount", 30}, {"action", "refund"}, {"refundedId", "TR-1"}};
  Json marked = paid(50);
  marked["refunded"] = true;
  marked["refunds"] = Json::array({10, 5});
  struct Case {
    std::string id;
    Json record;
    std::string label;
    int status;
  };
  const Case cases[] = {
      // 100.00 collected, 30.00 refunded separately: against 70.00 paid, against 80.00 partially.
      {"paid", {{"generatedPrice", 70}, {"transactions", Json::array({paid(100), refund})}}, "Paid", 409},
      {"partial", {{"generatedPrice", 80}, {"transactions", Json::array({paid(100), refund})}}, "Partially paid", 409},
      // Marked refunded with refunds [10, 5]: 15.00 comes off, not the whole 50.00.
      {"marked", {{"autoRate", false}, {"manualRatesPack", {{"roundedPrice", 50}}}, {"transactions", Json::array({marked})}},
       "Partially paid", 409},
      // A refund naming it replaces its own refunds: 50.00 - 5.00 against 45.00.
      {"named", {{"generatedPrice", 45},
                 {"transactions", Json::array({marked, Json{{"amount", 5}, {"refundedId", "TR-1"}, {"type", "refund"}}})}},
       "Paid", 409},
      {"stored-id", {{"paymentStatus", "payment-paid"}}, "payment-paid", 409},  // the status named Paid
      {"pending", {{"generatedPrice", 80}, {"transactions", Json::array({Json{{"amount", 80}, {"status", "Pending"}}})}},
       "Unpaid", 200},
      {"deleted", {{"generatedPrice", 80}, {"transactions", Json::array({Json{{"amount", 80}, {"deleted", true}}})}},
       "Unpaid", 200},
      {"refunded", {{"generatedPrice", 100}, {"transactions", Json::array({paid(100), Json{{"amount", -100}}})}},
       "Unpaid", 200},
      {"none", {{"paymentStatus", "payment-unpaid"}}, "payment-unpaid", 200},
  };
  std::map<std::string, Json> records;
  for (const auto& c : cases) records[c.id] = c.record;
  put(uid_, records);
  // These child documents sit under "pending", a record that may be deleted, so its delete must
  // also remove its offers and job-logs.
  std::vector<documents::Write> children{set("users/" + uid_ + "/reservations/pending/offers/o1", Json{{"v", 1}}),
                                         set("users/" + uid_ + "/reservations/pending/job-logs/l1", Json{{"v", 1}})};
  ASSERT_TRUE(server_.backend().documents().commit(children).ok());

  for (const auto& c : cases) {
    Json plain = c.record;
    // The label comes from the raw record; the route's answer must follow it, with 409 for the
    // paid labels and 200 for the unpaid ones.
    EXPECT_EQ(reservations::derive_payment_status(plain), c.label) << c.id;
    auto res = server_.call("DELETE", "/api/reservations/" + c.id, Json{{"userReservationTenantUid", uid_}}, token_);
    EXPECT_EQ(res.status, c.status) << c.id << " " << res.body;
    // A refused delete keeps the record; an allowed one removes it.
    EXPECT_EQ(stored(c.id)["exists"], c.status != 200) << c.id;
    if (c.status == 409) {
      EXPECT_EQ(res.json()["message"], "Paid or partially paid reservations cannot be deleted.");
    }
  }
  auto child = server_.call("GET", "/db/v1/documents/users/" + uid_ + "/reservations/pending/offers/o1", std::nullopt,
                            token_);
  EXPECT_EQ(child.json()["exists"], false);
  EXPECT_EQ(server_.call("GET", "/db/v1/documents/users/" + uid_ + "/reservations/pending/job-logs/l1", std::nullopt,
                         token_).json()["exists"], false);
  // An unknown id gives 404. A delete with a JSON content type and no body still succeeds.
  EXPECT_EQ(server_.call("DELETE", "/api/reservations/missing", std::nullopt, token_).status, 404);
  put(uid_, {{"again", Json::object()}});
  EXPECT_EQ(server_.call("DELETE", "/api/reservations/again", std::nullopt, token_,
                         {{"Content-Type", "application/json"}}).status,
            200);
}

TEST_F(ReservationsTest, EveryMutationAddsOneChangeFeedDocument) {
  // Four mutations succeed. The update after the delete (404) and the filter read must add
  // nothing, so the feed holds 4 documents.
  Json created = create(Json{{"companyProfileId", "cp-1"}, {"clientId", "client-1"}}).json();
  std::string id = created["id"];
  server_.call("PATCH", "/api/reservation/update/" + id, Json{{"reservation", {{"notesForAll", "x"}}}}, token_);
  server_.call("PATCH", "/api/widget/" + uid_ + "/cp-1/client-1/reservations/" + id + "/cancel", std::nullopt, token_);
  server_.call("DELETE", "/api/reservations/" + id, std::nullopt, token_);
  server_.call("PATCH", "/api/reservation/update/" + id, Json{{"reservation", {{"notesForAll", "y"}}}}, token_);  // 404
  filter("");
  Json docs = feed();
  ASSERT_EQ(docs.size(), 4u);
  std::vector<std::string> actions;
  for (const Json& d : docs) {
    EXPECT_EQ(d["data"]["scope"], "reservations");
    EXPECT_EQ(d["data"]["reservationId"], id);
    // Even the delete's feed document carries the record's readableId.
    EXPECT_EQ(d["data"]["readableId"], 1001);
    EXPECT_TRUE(d["data"]["createdAt"].contains("$timestamp"));
    actions.push_back(d["data"]["action"]);
  }
  // The feed reads newest first, so the actions come in the reverse of the order they were done.
  EXPECT_EQ(actions, (std::vector<std::string>{"delete", "cancel", "update", "create"}));
  // The other company's feed stays empty.
  EXPECT_EQ(server_.call("POST", "/db/v1/query", Json{{"collection", "users/" + other_uid_ + "/live-api-changes"}},
                         other_token_).json()["docs"].size(),
            0u);

  // Old feed documents are pruned.
  std::vector<documents::Write> old;
  // 300 documents with very old createdAt values, 306 feed documents in all before the two
  // creates. After the creates the feed must hold exactly kChangeFeedKeep documents.
  for (int i = 0; i < 300; ++i)
    old.push_back(set("users/" + uid_ + "/live-api-changes/old-" + std::to_string(1000 + i),
                      Json{{"scope", "reservations"}, {"createdAt", documents::make_timestamp({1000000 + i, 0})}}));
  ASSERT_TRUE(server_.backend().documents().commit(old).ok());
  create(Json::object());
  create(Json::object());
  EXPECT_EQ(feed().size(), reservations::kChangeFeedKeep);
}

class ReservationHooksTest : public ReservationsTest {
 protected:
  // The same fixture with the test-hook routes enabled.
  ReservationHooksTest() : ReservationsTest(true) {}
};

TEST_F(ReservationsTest, TestHooksAreOffByDefault) {
  // Without the flag the route is not there, and nothing reaches the feed.
  EXPECT_EQ(server_.call("POST", "/api/test-hooks/live-api-changes", Json{{"scope", "offers"}}, token_).status, 404);
  EXPECT_EQ(feed().size(), 0u);
}

TEST_F(ReservationHooksTest, HooksWriteTheFeedAndChangeFieldsAsAnotherClient) {
  std::string id = create(Json{{"notesForAll", "a"}}).json()["id"];
  size_t before = feed().size();
  // The feed hook adds one document with the given scope and reservation; as the newest, it reads
  // as docs[0].
  auto added = server_.call("POST", "/api/test-hooks/live-api-changes",
                            Json{{"scope", "offers"}, {"reservationId", id}, {"readableId", 1001}}, token_);
  EXPECT_EQ(added.status, 204) << added.body;
  Json docs = feed();
  ASSERT_EQ(docs.size(), before + 1);
  EXPECT_EQ(docs[0]["data"]["scope"], "offers");
  EXPECT_EQ(docs[0]["data"]["reservationId"], id);

  // The field hook takes dotted names, so "pu.postalCode" sets a field inside the pu map.
  auto changed = server_.call("PATCH", "/api/test-hooks/reservations/" + id,
                              Json{{"fields", {{"driverStatus", "driver-assigned"}, {"pu.postalCode", "10001"}}}}, token_);
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(stored(id)["data"]["driverStatus"], "driver-assigned");
  EXPECT_EQ(stored(id)["data"]["pu"]["postalCode"], "10001");
  // Unlike the API mutations, this write adds no feed document.
  EXPECT_EQ(feed().size(), before + 1);  // a client's own write announces nothing
  EXPECT_EQ(server_.call("PATCH", "/api/test-hooks/reservations/missing", Json{{"fields", {{"a", 1}}}}, token_).status,
            404);
  EXPECT_EQ(server_.call("PATCH", "/api/test-hooks/reservations/" + id, Json{{"fields", 3}}, token_).status, 400);
  EXPECT_EQ(server_.call("POST", "/api/test-hooks/live-api-changes", Json{{"scope", Json::array()}}, token_).status, 400);
}

// The filter's rows kept beside the documents, at the service level over a data folder that is closed
// and opened again as a restart would.
class FilterRowsTest : public ::testing::Test {
 protected:
  static constexpr const char* kUid = "rowscompany";
  // One fixed instant for the seeded days and the date ranges in queries().
  static constexpr int64_t kNow = 1767225600;

  void SetUp() override { reopen(); }
  // The new store takes the old one's address, as a store made again in one process may: rows
  // remembered in memory must not pass for the reopened data folder's.
  void reopen() {
    // store_ was built over *db_, so it is destroyed before the database.
    store_.reset();
    db_.reset();
    db_ = db::Database::open(dir_.path / "t.db");
    store_.emplace(*db_);
  }
  static documents::Write write_of(documents::Write::Kind kind, const std::string& id, Json data = nullptr) {
    documents::Write w;
    w.kind = kind;
    w.path = documents::parse_document_path(std::string("users/") + kUid + "/reservations/" + id).value();
    (kind == documents::Write::Kind::Update ? w.fields : w.data) = std::move(data);
    return w;
  }
  // The demo company's reservations with their payments, and the statuses the payment filter names.
  std::vector<seed::SeedDocument> demo() {
    auto docs = seed::demo_reservation_documents(kUid, "admin@rows.test", kNow);
    seed::add_demo_payments(docs, kUid, kNow);
    for (auto& d : seed::shared_reference_documents()) docs.push_back(std::move(d));
    return docs;
  }
  void commit_all(const std::vector<seed::SeedDocument>& docs) {
    // Commits in batches of 400 writes; 403 documents, for example, go as writes 0–399 and then
    // 400–402.
    for (size_t first = 0; first < docs.size(); first += 400) {
      std::vector<documents::Write> writes;
      for (size_t i = first; i < std::min(docs.size(), first + 400); ++i) {
        documents::Write w;
        w.path = documents::parse_document_path(docs[i].path).value();
        w.data = docs[i].data;
        writes.push_back(std::move(w));
      }
      ASSERT_TRUE(store_->commit(writes).ok());
    }
  }
  reservations::RowSources refresh() {
    reservations::RowSources sources;
    // The store's mutex is held here, around current_filter_rows, which fills in the counts of
    // rows kept, rebuilt and dropped.
    std::lock_guard lock(store_->mutex());
    reservations::current_filter_rows(*store_, *db_, kUid, &sources);
    return sources;
  }
  // Whole answers (records and totals) to a table of queries: sorts both ways, ties, pages, search,
  // profile, statuses and payment labels.
  static std::vector<std::map<std::string, std::string>> queries() {
    // first_ids uses these by index: 1 is price descending, 3 is readableId descending, and 5
    // searches "zephyrine".
    return {
        {{"pageSize", "10000"}},
        {{"sort", "generatedPrice"}, {"sortOrder", "desc"}, {"pageSize", "60"}},
        {{"sort", "createdAt"}, {"pageSize", "7"}, {"page", "3"}},
        {{"sort", "readableId"}, {"sortOrder", "desc"}, {"pageSize", "30"}},
        {{"search", "thompson"}, {"pageSize", "500"}},
        {{"search", "zephyrine"}},
        {{"paymentStatus", "payment-paid"}, {"pageSize", "500"}},
        {{"paymentStatus", "payment-partially-paid"}, {"pageSize", "500"}},
        {{"reservationStatus", "reservation-cancelled"}, {"sort", "day"}, {"sortOrder", "desc"}},
        {{"companyProfileId", "cp-chicago"}, {"fromDate", std::to_string(kNow - 30 * 86400)},
         {"toDate", std::to_string(kNow + 30 * 86400)}, {"pageSize", "500"}},
    };
  }
  Json answer(const std::map<std::string, std::string>& query) {
    // The value() call takes for granted that each query in the table parses.
    auto page = reservations::filter(*store_, *db_, kUid, reservations::parse_filter(query).value());
    return Json{{"results", std::move(page.results)}, {"total", page.total}};
  }
  Json answers() {
    Json out = Json::array();
    for (const auto& q : queries()) out.push_back(answer(q));
    return out;
  }
  std::vector<std::string> first_ids(size_t query) {
    std::vector<std::string> ids;
    const Json page = answer(queries()[query]);
    for (const Json& r : page["results"]) ids.push_back(r["id"].get<std::string>());
    return ids;
  }

  TempDir dir_;
  std::unique_ptr<db::Database> db_;
  std::optional<documents::DocumentStore> store_;
};

TEST_F(FilterRowsTest, RestartReusesTheStoredRowsAndRereadsWhatWasWrittenMeanwhile) {
  using Kind = documents::Write::Kind;
  commit_all(demo());
  // The first start has no stored rows, so one row is built for each of the 400 demo reservations.
  auto first = refresh();
  const int64_t count = first.rebuilt;
  ASSERT_EQ(count, 400);
  const Json before = answers();

  reopen();
  // After a reopen every row is reused from the database, none is rebuilt, and the answers stay
  // the same.
  auto restarted = refresh();
  EXPECT_EQ(restarted.kept, count);
  EXPECT_EQ(restarted.rebuilt, 0);
  EXPECT_EQ(answers(), before);

  // Written while no filter ran (as by any server module, or a crash before the rows were stored):
  // a changed record, a deleted one, a new one.
  std::vector<documents::Write> meanwhile{
      write_of(Kind::Update, "res-1001",
               Json{{"generatedPrice", 99999}, {"passengers", Json::array({Json{{"firstName", "Zephyrine"}}})}}),
      write_of(Kind::Delete, "res-1002"),
      write_of(Kind::Set, "res-new", Json{{"readableId", 5000}, {"day", kNow}})};
  ASSERT_TRUE(store_->commit(meanwhile).ok());
  reopen();
  auto after_writes = refresh();
  // res-1001 changed and res-1002 deleted leave 398 kept. res-1001 and res-new are rebuilt (2) and
  // res-1002 is dropped (1), so the total stays at 400.
  EXPECT_EQ(after_writes.kept, count - 2);
  EXPECT_EQ(after_writes.rebuilt, 2);
  EXPECT_EQ(after_writes.dropped, 1);
  const Json after = answers();
  EXPECT_EQ(after[0]["total"], count);
  // Only the changed res-1001 now holds "Zephyrine". Its price of 99999 leads the price sort, and
  // res-new's 5000 leads the readableId sort.
  EXPECT_EQ(first_ids(5), std::vector<std::string>{"res-1001"});
  EXPECT_EQ(first_ids(1).front(), "res-1001");
  EXPECT_EQ(first_ids(3).front(), "res-new");
  for (const Json& r : after[0]["results"]) EXPECT_NE(r["id"], "res-1002");

  // The same answers as rows made from the documents alone.
  db_->exec("DELETE FROM reservation_filter_rows");
  reopen();
  EXPECT_EQ(refresh().rebuilt, count);
  EXPECT_EQ(answers(), after);

  // A write seen by a running filter is stored for the next start.
  ASSERT_TRUE(store_->commit({write_of(Kind::Delete, "res-new")}).ok());
  // The running filter sees the delete at once and drops res-new's row. The later price change
  // then leads the sort with no refresh in between.
  EXPECT_EQ(refresh().dropped, 1);
  ASSERT_TRUE(store_->commit({write_of(Kind::Update, "res-1003", Json{{"generatedPrice", 123456}})}).ok());
  EXPECT_EQ(first_ids(1).front(), "res-1003");
  reopen();
  auto last = refresh();
  // After the reopen the 399 rows come back unchanged and none is rebuilt, so the running filter
  // had already stored them.
  EXPECT_EQ(last.kept, count - 1);
  EXPECT_EQ(last.rebuilt, 0);
  EXPECT_EQ(first_ids(1).front(), "res-1003");
  EXPECT_EQ(answers()[0]["total"], count - 1);
}

TEST_F(FilterRowsTest, RowsFromStoredTextEqualRowsFromParsedDocuments) {
  auto docs = demo();
  // Three odd records join the 400 demo reservations; the reference documents lie in other
  // collections, so the scan sees 403.
  docs.push_back({std::string("users/") + kUid + "/reservations/wrapped",  // field maps in their wrapper
                  Json{{"$map", {{"readableId", "77"}, {"day", "2026-01-02"},
                                 {"passenger", {{"$map", {{"firstName", "Wrapped"}}}}}}}}});
  docs.push_back({std::string("users/") + kUid + "/reservations/texts",  // brackets and quotes inside texts
                  Json{{"readableId", "7\"8"}, {"client", {{"name", "A \\ \"B\" {[,"}}},
                       {"notes", "}],\"day\":1"}, {"day", 1767225600}, {"stops", Json::array({"[", "]}"})}}});
  docs.push_back({std::string("users/") + kUid + "/reservations/escaped",  // a key written with an escape
                  Json{{"we\"ird", "x"}, {"readableId", 9}, {"day", 1767225600}}});
  commit_all(docs);
  const documents::Path collection{{"users", kUid, "reservations"}};
  int rows = 0;
  // For each stored text, the row read from that text must equal the row made from the fully
  // parsed document with the same version.
  store_->scan_texts(collection, [&](std::string_view id, std::string_view text, int64_t version) {
    documents::Path path = collection;
    path.segments.emplace_back(id);
    auto parsed = store_->get(path);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(reservations::filter_row_from_text(version, text) == reservations::make_filter_row(version, *parsed)) << id;
    ++rows;
  });
  EXPECT_EQ(rows, 403);
}

TEST(ReservationSeedTest, DemoCompanyHasReservationsAndTheNamedFixtures) {
  TestServer server;
  // Seeds the demo company and its administrator account, which signs in for the filter below.
  auto result = seed::seed_demo(server.backend(), {"admin@demo.tessaro.test", std::string(kPassword)});
  std::string token = server.token_for("admin@demo.tessaro.test");
  // pageSize=1000 fits all 427 records in one page.
  auto all = server.call("GET", "/api/reservations/filter?pageSize=1000", std::nullopt, token).json();
  EXPECT_EQ(all["totalResults"], 400 + 12 + 15);  // the demo year, the income month's and the live-location fixtures
  std::set<std::string> profiles, statuses, payment_labels;
  for (const Json& r : all["results"]) {
    profiles.insert(r.value("companyProfileId", ""));
    statuses.insert(r.value("reservationStatus", ""));
    payment_labels.insert(reservations::derive_payment_status(r));
  }
  EXPECT_EQ(profiles, (std::set<std::string>{"cp-new-york", "cp-chicago", "cp-montreal", "cp-income-usd", "cp-income-eur"}));
  for (const char* s : {"reservation-cancelled", "Eni0aM7IqPYqG7ZYCPBn", "quoteRequested", "reservation-completed"})
    EXPECT_TRUE(statuses.count(s)) << s;
  // The stored status id "payment-paid" shows up as its own label beside the three labels derived
  // from payments.
  EXPECT_EQ(payment_labels, (std::set<std::string>{"Paid", "Partially paid", "Unpaid", "payment-paid"}));

  auto fixture = [&](const std::string& n) {
    return server.call("GET", "/db/v1/documents/users/" + result.admin_uid + "/reservations/res-" + n, std::nullopt, token)
        .json()["data"];
  };
  // Fixture 1042 keeps readableId as a number and 1047 as text, matching the two forms the
  // filter's search handles.
  EXPECT_TRUE(fixture("1042")["readableId"].is_number_integer());
  EXPECT_EQ(fixture("1047")["readableId"], "1047");
  EXPECT_EQ(reservations::derive_payment_status(documents::plain_value(fixture("1043"))), "Paid");
  EXPECT_EQ(reservations::derive_payment_status(documents::plain_value(fixture("1044"))), "Partially paid");
  EXPECT_EQ(fixture("1049")["duplication"]["roundTrip"], true);
  // New reservations continue after the seeded numbers.
  auto created = server.call("POST", "/api/reservation/create", Json{{"reservation", Json::object()}}, token).json();
  // The company's counter continues after the seeded numbers, so the first new record gets 1401.
  EXPECT_EQ(created["readableId"], 1401);
}

}  // namespace
}  // namespace tessaro::testing
