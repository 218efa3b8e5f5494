// The collection table inside a tenant, over real commits, reads and listeners: what a client may
// write in its own tree, and that reading stays open on its own tree and shut on other tenants.
#include <gtest/gtest.h>

#include "documents/writes.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Seeds the own tree directly in the document store, so the seeded documents exist regardless of
// client rules. token_ acts as me_ for every HTTP and socket call.
class TenantRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    me_ = server_.add_account("me@example.com");
    other_ = server_.add_account("other@example.com");
    token_ = server_.token_for("me@example.com");
    // Written as the server writes: straight into the store.
    server_write({
        {mine(""), {{"code", "C-1"}, {"role", "company-admin"}}},
        {mine("reservations/r1"), {{"paymentStatus", "unpaid"}, {"total", 100}}},
        {mine("company-profiles/cp1"), {{"name", "New York"}, {"order", 1}}},
        {mine("clients/c1"), {{"email", "client@example.com"}}},
        {mine("merchant-accounts/m1"), {{"name", "Stripe"}, {"order", 1}}},
        {mine("notifications/n1"), {{"title", "New request"}, {"readed", false}}},
        {mine("incoming-user-requests/q1"), {{"status", "pending"}, {"readed", false}}},
        {mine("linked-users/l1"), {{"role", "driver"}}},
        {mine("vehicle-types/vt1"), {{"type", "Sedan"}, {"rates", {{"base", 90}}}}},
        {mine("fleet/f1"), {{"plate", "T-1"}}},
        {"users/" + other_ + "/add-ons/a1", {{"name", "Water"}}},
    });
  }

  // mine("") is the account document itself (users/ME); mine("x/y") is users/ME/x/y.
  std::string mine(const std::string& below) const { return "users/" + me_ + (below.empty() ? "" : "/" + below); }

  // Builds one set per document and parses the batch as a client batch is parsed. It then commits
  // on the document store instead of over HTTP, so no client rule applies. The ASSERTs end SetUp
  // when the batch is malformed or the commit fails.
  void server_write(const std::vector<std::pair<std::string, Json>>& docs) {
    Json writes = Json::array();
    for (const auto& [path, data] : docs) writes.push_back({{"op", "set"}, {"path", path}, {"data", data}});
    auto parsed = documents::parse_writes(Json{{"writes", writes}});
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    ASSERT_TRUE(server_.backend().documents().commit(*parsed).ok());
  }

  // Every call sends one batch as me_; the status and error code tell whether the rules let it
  // through.
  HttpResult commit(const Json& writes) {
    return server_.call("POST", "/db/v1/commit", Json{{"writes", writes}}, token_);
  }
  // Returns the whole read answer with exists and data, so callers can check either one.
  Json stored(const std::string& path) {
    return server_.call("GET", "/db/v1/documents/" + path, std::nullopt, token_).json();
  }

  TestServer server_;
  std::string me_, other_, token_;
};

// One client write: op is set, merge (set with merge), update (body is its fields) or delete.
Json client_write(const std::string& op, const std::string& path, const Json& body) {
  // A delete carries only the path; the body is ignored.
  if (op == "delete") return {{"op", "delete"}, {"path", path}};
  if (op == "update") return {{"op", "update"}, {"path", path}, {"fields", body}};
  // set and merge both go out as set and differ only in the merge flag.
  return {{"op", "set"}, {"path", path}, {"data", body}, {"merge", op == "merge"}};
}

// Cases run in order against the same seeded data, and allowed writes stay applied, so the final
// checks see only what the allowed cases changed.
TEST_F(TenantRulesTest, ClientWritesFollowTheCollectionTable) {
  const bool allowed = true, denied = false;
  struct Case {
    std::string path;
    std::string op;
    Json body;
    bool allowed;
  };
  // A one-field body for cases where only the operation and the path matter.
  const Json any{{"v", 1}};
  // Update keys are field paths. rates.base reaches into vehicle-types rates, while name.order on
  // a profile is refused even though order alone is allowed. Merge is judged by its fields like
  // update, but a merge on a missing document is a creation and is refused (cp2). A plain set
  // replaces the whole document and is refused even when it holds only order.
  const Case cases[] = {
      // The account document: code, role and claims are the server's.
      {mine(""), "update", {{"code", "FORGED"}}, denied},
      {mine(""), "merge", {{"role", "partner"}}, denied},
      {mine(""), "set", any, denied},
      // Reservations change only through the company API.
      {mine("reservations/r1"), "update", {{"paymentStatus", "paid"}}, denied},
      {mine("reservations/r1"), "merge", {{"total", 0}}, denied},
      {mine("reservations/r2"), "set", any, denied},
      {mine("reservations/r1"), "delete", nullptr, denied},
      {mine("reservations/r1/offers/o1"), "set", any, denied},
      {mine("reservations/r1/job-logs/j1"), "set", any, denied},
      // Clients, merchant accounts and company profiles are saved through the company API; the console
      // deletes clients and merchant accounts, reorders profiles and accounts, and keeps covered areas.
      {mine("clients/c1"), "set", any, denied},
      {mine("clients/c1"), "update", {{"email", "forged@example.com"}}, denied},
      {mine("clients/c1"), "delete", nullptr, allowed},
      {mine("clients/c1/passengers/p1"), "set", any, denied},
      {mine("clients/c1/passengers/p1"), "delete", nullptr, denied},
      {mine("merchant-accounts/m1"), "set", {{"secretKey", "sk"}}, denied},
      {mine("merchant-accounts/m1"), "update", {{"order", 2}}, allowed},
      {mine("merchant-accounts/m1"), "update", {{"order", 2}, {"secretKey", "sk"}}, denied},
      {mine("merchant-accounts/m1"), "delete", nullptr, allowed},
      {mine("company-profiles/cp1"), "update", {{"order", 3}}, allowed},
      {mine("company-profiles/cp1"), "merge", {{"order", 3}}, allowed},
      {mine("company-profiles/cp1"), "update", {{"order", 3}, {"name", "Forged"}}, denied},
      {mine("company-profiles/cp1"), "update", {{"name.order", 1}}, denied},
      {mine("company-profiles/cp1"), "set", {{"order", 3}}, denied},
      {mine("company-profiles/cp1"), "delete", nullptr, denied},
      {mine("company-profiles/cp2"), "merge", {{"order", 1}}, denied},  // would create it
      {mine("company-profiles/cp1/areas/a1"), "set", {{"name", "JFK"}}, allowed},
      {mine("company-profiles/cp1/areas/a1"), "delete", nullptr, allowed},
      // Change feeds and relationships are the server's, but for read marks on incoming requests.
      {mine("live-api-changes/x1"), "set", any, denied},
      {mine("linked-users/l1"), "update", {{"role", "company-admin"}}, denied},
      {mine("linked-users/l2"), "set", {{"role", "driver"}}, denied},
      {mine("outgoing-user-requests/x1"), "set", any, denied},
      {mine("incoming-user-requests/q1"), "update", {{"readed", true}, {"readed_at", "1700000000000"}}, allowed},
      {mine("incoming-user-requests/q1"), "update", {{"status", "accepted"}}, denied},
      {mine("incoming-user-requests/q1"), "set", {{"readed", true}}, denied},
      // Read marks on notifications, as the bell and the notifications page write them.
      {mine("notifications/n1"), "update", {{"readed", true}, {"readed_at", "1700000000000"}}, allowed},
      {mine("notifications/n1"), "update", {{"dismissed", true}, {"dismissed_at", nullptr}}, allowed},
      {mine("notifications/n1"), "merge", {{"readed", false}}, allowed},
      {mine("notifications/n1"), "update", {{"title", "Forged"}}, denied},
      {mine("notifications/n2"), "set", {{"readed", true}}, denied},
      {mine("notifications/n1"), "delete", nullptr, denied},
      // What the console keeps itself and the resources it edits directly.
      {mine("reports/p1"), "set", any, allowed},
      {mine("docs-library/d1"), "set", any, allowed},
      {mine("add-ons/a1"), "set", any, allowed},
      {mine("bonuses/b1"), "set", any, allowed},
      {mine("communities/c1"), "set", any, allowed},
      {mine("communities/c1/group/g1"), "set", any, allowed},
      {mine("geofences/g1"), "set", any, allowed},
      {mine("overrides/o1"), "set", any, allowed},
      {mine("service-types/s1"), "merge", any, allowed},
      {mine("taxes/t1"), "set", any, allowed},
      {mine("vehicle-types/vt1"), "update", {{"rates.base", 95}}, allowed},
      {mine("fleet/f1"), "delete", nullptr, allowed},
      // Unknown collections, even below a writable one, refuse writes.
      {mine("anything/x1"), "set", any, denied},
      {mine("add-ons/a1/notes/n1"), "set", any, denied},
      // Outside the own tree nothing is written.
      {"statuses/s1", "set", any, denied},
      {"vehicle-types/sedan", "set", any, denied},
      {"users/" + other_ + "/add-ons/a1", "set", any, denied},
      {"users/" + other_ + "/notifications/n1", "update", {{"readed", true}}, denied},
  };
  // Both the status and the error code are checked; an allowed write must carry no error code.
  for (const auto& c : cases) {
    auto r = commit(Json::array({client_write(c.op, c.path, c.body)}));
    EXPECT_EQ(r.status, c.allowed ? 200 : 403) << c.op << " " << c.path << " " << c.body.dump() << ": " << r.body;
    EXPECT_EQ(r.error(), c.allowed ? "" : "permission-denied") << c.op << " " << c.path;
  }

  // The refused writes left the server's data as it was.
  EXPECT_EQ(stored(mine(""))["data"]["code"], "C-1");
  // Each check targets a field that a refused case tried to change. cp2 and n2 must still be
  // missing after their refused creations.
  EXPECT_EQ(stored(mine("reservations/r1"))["data"]["paymentStatus"], "unpaid");
  EXPECT_EQ(stored(mine("company-profiles/cp1"))["data"]["name"], "New York");
  EXPECT_FALSE(stored(mine("company-profiles/cp2"))["exists"].get<bool>());
  EXPECT_EQ(stored(mine("notifications/n1"))["data"]["title"], "New request");
  EXPECT_FALSE(stored(mine("notifications/n2"))["exists"].get<bool>());
  EXPECT_EQ(stored(mine("linked-users/l1"))["data"]["role"], "driver");
}

// The first two writes would be allowed on their own. The refused reservation update at the end
// makes the whole batch 403, so neither the read mark nor the new add-on is stored.
TEST_F(TenantRulesTest, OneRefusedWriteRefusesTheWholeBatch) {
  auto r = commit(Json::array({client_write("update", mine("notifications/n1"), {{"readed", true}}),
                               client_write("set", mine("add-ons/a2"), {{"name", "Flowers"}}),
                               client_write("update", mine("reservations/r1"), {{"paymentStatus", "paid"}})}));
  EXPECT_EQ(r.status, 403);
  EXPECT_FALSE(stored(mine("notifications/n1"))["data"]["readed"].get<bool>());
  EXPECT_FALSE(stored(mine("add-ons/a2"))["exists"].get<bool>());
}

// Each case is read over HTTP and listened to as a document. Its parent collection is also queried
// and listened to, except for users itself. An allowed listen answers with a snapshot; any other
// answer, such as an error, counts as refused.
TEST_F(TenantRulesTest, ReadsAndListenersStayOpenOnTheOwnTreeOnly) {
  const bool allowed = true, denied = false;
  struct Case {
    std::string path;  // a document; its collection is queried and listened to as well (but `users`)
    bool allowed;
  };
  const Case cases[] = {
      {mine(""), allowed},
      {mine("reservations/r1"), allowed},
      {mine("reservations/r1/offers/o1"), allowed},
      {mine("reservations/r1/job-logs/j1"), allowed},
      {mine("live-api-changes/x1"), allowed},
      {mine("linked-users/l1"), allowed},
      {mine("merchant-accounts/m1"), allowed},
      {mine("notifications/n1"), allowed},
      {mine("anything/x1"), allowed},
      {"statuses/s1", allowed},
      {"job-types/j1", allowed},
      {"vehicle-types/sedan", allowed},
      {"users/" + other_, denied},
      {"users/" + other_ + "/add-ons/a1", denied},
      {"users/" + other_ + "/reservations/r1/offers/o1", denied},
      {"secrets/s1", denied},
  };
  WsClient ws(server_.port(), "/db/v1/listen");
  ws.send(Json{{"type", "auth"}, {"token", token_}});
  // The socket must be authenticated before the first listen. value_or turns a missing answer into
  // a failed comparison rather than a crash.
  ASSERT_EQ(ws.receive().value_or(Json())["type"], "ready");
  int id = 0;
  // Each listen gets a fresh id and waits for one answer. Allowed listens stay active, but this
  // test commits nothing, so no delta can arrive in place of the next answer.
  auto listen = [&](const Json& target) {
    Json msg = target;
    msg["type"] = "listen";
    msg["id"] = ++id;
    ws.send(msg);
    auto answer = ws.receive();
    EXPECT_TRUE(answer) << target.dump();
    return answer ? (*answer)["type"] == "snapshot" : false;
  };
  for (const auto& c : cases) {
    int status = c.allowed ? 200 : 403;
    EXPECT_EQ(server_.call("GET", "/db/v1/documents/" + c.path, std::nullopt, token_).status, status) << c.path;
    EXPECT_EQ(listen({{"document", c.path}}), c.allowed) << "listen " << c.path;
    // mine("") and users/OTHER both give the collection users, which is skipped here and checked
    // once at the end.
    std::string collection = c.path.substr(0, c.path.rfind('/'));
    if (collection == "users") continue;  // the list of all accounts is nobody's
    EXPECT_EQ(server_.call("POST", "/db/v1/query", Json{{"collection", collection}}, token_).status, status)
        << "query " << collection;
    EXPECT_EQ(listen({{"query", {{"collection", collection}}}}), c.allowed) << "listen " << collection;
  }
  // Querying users is refused even for a signed-in account.
  EXPECT_EQ(server_.call("POST", "/db/v1/query", Json{{"collection", "users"}}, token_).status, 403);
}

// The listener opens before any commit, so its first snapshot holds exactly the one seeded
// notification, n1.
TEST_F(TenantRulesTest, ListenersSeeAllowedWritesAndNothingOfRefusedOnes) {
  WsClient ws(server_.port(), "/db/v1/listen");
  ws.send(Json{{"type", "auth"}, {"token", token_}});
  ASSERT_EQ(ws.receive().value_or(Json())["type"], "ready");
  ws.send(Json{{"type", "listen"}, {"id", 1}, {"query", {{"collection", mine("notifications")}}}});
  auto first = ws.receive();
  ASSERT_TRUE(first);
  ASSERT_EQ((*first)["changes"].size(), 1u);

  // The refused creation must send nothing. The next message received is therefore the delta for
  // the allowed n1 update, with a single modified change.
  EXPECT_EQ(commit(Json::array({client_write("set", mine("notifications/n2"), {{"title", "Forged"}})})).status, 403);
  EXPECT_EQ(commit(Json::array({client_write("update", mine("notifications/n1"), {{"readed", true}})})).status, 200);
  auto delta = ws.receive();
  ASSERT_TRUE(delta);
  ASSERT_EQ((*delta)["changes"].size(), 1u);
  EXPECT_EQ((*delta)["changes"][0]["type"], "modified");
  EXPECT_EQ((*delta)["changes"][0]["doc"]["id"], "n1");
  // The delta carries the document's new data, not just its id.
  EXPECT_TRUE((*delta)["changes"][0]["doc"]["data"]["readed"].get<bool>());
}

}  // namespace
}  // namespace tessaro::testing
