// Access rules and input checks over HTTP and WebSocket, against a real server.
#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace tessaro::testing {
namespace {

// Each test gets a fresh server with two accounts. token_ belongs to me_, so every helper call
// acts as that account.
class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    me_ = server_.add_account("me@example.com");
    other_ = server_.add_account("other@example.com");
    token_ = server_.token_for("me@example.com");
  }
  // Sends a one-write batch that sets {v: 1} at path, so its status is the write rule for that
  // path under the given token.
  HttpResult commit(const std::string& path, const std::string& token) {
    return server_.call("POST", "/db/v1/commit",
                        Json{{"writes", {{{"op", "set"}, {"path", path}, {"data", {{"v", 1}}}}}}}, token);
  }
  HttpResult get(const std::string& path) { return server_.call("GET", "/db/v1/documents/" + path, std::nullopt, token_); }
  HttpResult query(const std::string& collection) {
    return server_.call("POST", "/db/v1/query", Json{{"collection", collection}}, token_);
  }

  TestServer server_;
  std::string me_, other_, token_;
};

// Each row is written first, then read, then its parent collection is queried. The read column
// holds whether or not the write created the document: a missing document still reads with 200
// where reading is allowed.
TEST_F(AccessTest, Matrix) {
  struct Row {
    std::string path;  // a document path; its collection is queried too
    int read, write, query;
  };
  const Row rows[] = {
      {"users/" + me_ + "/add-ons/a1", 200, 200, 200},
      {"users/" + me_ + "/clients/c1", 200, 403, 200},
      {"users/" + me_ + "/reservations/r1/offers/o1", 200, 403, 200},  // the company API writes these
      {"users/" + me_, 200, 403, 403},  // its own user document, but not the list of all users
      {"users/" + other_ + "/clients/c1", 403, 403, 403},
      {"users/" + other_, 403, 403, 403},
      {"statuses/s1", 200, 403, 200},
      {"job-types/j1", 200, 403, 200},
      {"vehicle-types/v1", 200, 403, 200},
      {"secrets/s1", 403, 403, 403},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(commit(row.path, token_).status, row.write) << "write " << row.path;
    EXPECT_EQ(get(row.path).status, row.read) << "get " << row.path;
    // The collection is the path without its last segment. For example,
    // users/ME/reservations/r1/offers/o1 queries users/ME/reservations/r1/offers, and users/ME
    // queries users.
    std::string collection = row.path.substr(0, row.path.rfind('/'));
    EXPECT_EQ(query(collection).status, row.query) << "query " << collection;
  }
  // The denied write carries the permission-denied code, not just the 403 status.
  EXPECT_EQ(commit("users/" + other_ + "/clients/c1", token_).error(), "permission-denied");
  // The other account's data stayed untouched.
  std::string theirs = server_.token_for("other@example.com");
  // Reading with the other account's own token shows that none of the denied writes landed there.
  EXPECT_FALSE(server_.call("GET", "/db/v1/documents/users/" + other_ + "/clients/c1", std::nullopt, theirs)
                   .json()["exists"].get<bool>());
}

// Bodies are sent raw rather than encoded from Json, so malformed text reaches the server as
// written. Each case must fail with its status and a non-empty message.
TEST_F(AccessTest, BadInputGetsA4xxAndChangesNothing) {
  const std::string mine = "users/" + me_ + "/clients/";
  struct Case {
    const char* name;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"malformed JSON", "{\"writes\": [", 400},
      {"not an object", "[1,2]", 400},
      {"dot-dot path", R"({"writes":[{"op":"set","path":"users/)" + me_ + R"(/../x/y","data":{}}]})", 400},
      {"collection path", R"({"writes":[{"op":"set","path":"users/)" + me_ + R"(/clients","data":{}}]})", 400},
      {"data not a map", R"({"writes":[{"op":"set","path":")" + mine + R"(a","data":5}]})", 400},
      {"unknown typed value", R"({"writes":[{"op":"set","path":")" + mine + R"(a","data":{"t":{"$date":1}}}]})", 400},
      {"delete sentinel in a plain set", R"({"writes":[{"op":"set","path":")" + mine + R"(a","data":{"t":{"$delete":true}}}]})", 400},
      {"unknown op", R"({"writes":[{"op":"upsert","path":")" + mine + R"(a","data":{}}]})", 400},
  };
  for (const auto& c : cases) {
    auto r = http_call(server_.port(), "POST", "/db/v1/commit", c.body,
                  {{"Authorization", "Bearer " + token_}, {"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    EXPECT_FALSE(r.json().value("message", "").empty()) << c.name;
  }
  // A ".." segment in a read path is refused with 400 as well.
  EXPECT_EQ(get("users/" + me_ + "/../" + other_ + "/clients/c1").status, 400);
  // An unknown where operator in a query is also a 400.
  EXPECT_EQ(server_.call("POST", "/db/v1/query", Json{{"collection", "users/" + me_ + "/clients"},
                                                      {"where", {{{"field", "a"}, {"op", "~="}, {"value", 1}}}}},
                         token_).status,
            400);
  // None of the refused commits created a client: the own clients collection is still empty.
  EXPECT_TRUE(query("users/" + me_ + "/clients").json()["docs"].empty());

  // A body 10 bytes over 1 MiB must be refused as too large, carrying the resource-exhausted code.
  std::string huge(1024 * 1024 + 10, 'x');
  auto oversize = http_call(server_.port(), "POST", "/db/v1/commit", huge,
                            {{"Authorization", "Bearer " + token_}, {"Content-Type", "application/json"}});
  EXPECT_EQ(oversize.status, 413);
  EXPECT_EQ(oversize.error(), "resource-exhausted");
}

TEST_F(AccessTest, CorsAllowsTheConsoleOriginsOnly) {
  auto preflight = http_call(server_.port(), "OPTIONS", "/db/v1/query", "",
                             {{"Origin", "tessaro://localhost"}, {"Access-Control-Request-Method", "POST"}});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.headers["access-control-allow-origin"], "tessaro://localhost");
  EXPECT_NE(preflight.headers["access-control-allow-headers"].find("Authorization"), std::string::npos);
  std::string own = "http://127.0.0.1:" + std::to_string(server_.port());
  EXPECT_EQ(http_call(server_.port(), "GET", "/health", "", {{"Origin", own}}).headers["access-control-allow-origin"], own);
  EXPECT_FALSE(http_call(server_.port(), "GET", "/health", "", {{"Origin", "https://evil.example"}})
                   .headers.count("access-control-allow-origin"));
}

TEST_F(AccessTest, ListenerSocketChecksTokenAndRules) {
  // A listen sent before any auth message is refused as unauthenticated.
  WsClient ws(server_.port(), "/db/v1/listen");
  ws.send(Json{{"type", "listen"}, {"id", 1}, {"document", "users/" + me_ + "/clients/c1"}});
  EXPECT_EQ(ws.next()["error"], "unauthenticated");

  WsClient good(server_.port(), "/db/v1/listen");
  // A socket must send auth and receive ready before a listen is accepted.
  good.send(Json{{"type", "auth"}, {"token", token_}});
  EXPECT_EQ(good.next()["type"], "ready");
  good.send(Json{{"type", "listen"}, {"id", 2}, {"document", "users/" + other_ + "/clients/c1"}});
  Json denied = good.next();
  EXPECT_EQ(denied["error"], "permission-denied");
  // The error carries the listen id, so the client can tell which subscription failed.
  EXPECT_EQ(denied["id"], 2);

  good.send(Json{{"type", "listen"}, {"id", 3},
                 {"query", {{"collection", "users/" + me_ + "/add-ons"}, {"orderBy", {{"field", "v"}}}}}});
  // The first snapshot of a query is marked initial. With no add-ons yet, its change list is
  // empty.
  Json first = good.next();
  EXPECT_EQ(first["initial"], true);
  EXPECT_EQ(first["changes"], Json::array());
  commit("users/" + me_ + "/bonuses/x", token_);  // no snapshot for a commit outside the query
  commit("users/" + me_ + "/add-ons/c1", token_);
  // The next message must be the add-on commit's delta; a message for the bonuses commit would
  // fail the path check below.
  Json delta = good.next();
  EXPECT_EQ(delta["id"], 3);
  EXPECT_EQ(delta["changes"][0]["type"], "added");
  EXPECT_EQ(delta["changes"][0]["doc"]["path"], "users/" + me_ + "/add-ons/c1");
  // Neither refused listen left a listener behind: only the query with id 3 remains registered.
  EXPECT_EQ(server_.backend().listeners().size(), 1u);
}

// Only files under dist are served, each with a text content type and utf-8 charset. Plain,
// percent-encoded (either case) and nested ".." escapes, and a missing file, must all give 404.
TEST(ConsoleFiles, ServesTheFolderAndNothingOutsideIt) {
  TempDir site;
  std::filesystem::create_directories(site.path / "dist" / "assets");
  std::ofstream(site.path / "dist" / "index.html") << "<!doctype html>console";
  std::ofstream(site.path / "dist" / "assets" / "app.js") << "export {}";
  std::ofstream(site.path / "secret.txt") << "outside";
  // The second argument makes dist the console root, so secret.txt lies one level above it.
  TestServer server({}, site.path / "dist");

  auto index = server.call("GET", "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "<!doctype html>console");
  EXPECT_EQ(index.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_EQ(server.call("GET", "/assets/app.js").headers["content-type"], "text/javascript; charset=utf-8");
  for (const char* escape : {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt", "/assets/%2E%2E/%2E%2E/secret.txt",
                             "/nothing.html"})
    EXPECT_EQ(server.call("GET", escape).status, 404) << escape;
}

TEST(Health, AnswersStatusAndVersion) {
  TestServer server;
  auto r = server.call("GET", "/health");
  EXPECT_EQ(r.status, 200);
  // The health answer must report the version the backend was built with.
  EXPECT_EQ(r.json(), (Json{{"status", "ok"}, {"version", TESSARO_VERSION}}));
}

}  // namespace
}  // namespace tessaro::testing
