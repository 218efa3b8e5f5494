// Hostile input over HTTP and the listener socket: every message costs at most a 4xx, never the
// process; write rules, path bytes and nesting limits hold wherever input enters.
#include <gtest/gtest.h>

#include "common/text.h"
#include "documents/store.h"
#include "documents/value.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Builds depth opening brackets followed by as many closing ones, so depth 2 gives [[]], one array
// nested depth levels deep with nothing inside.
std::string nested_arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Wraps the number 1 in depth single-key maps, so depth 2 gives {"a":{"a":1}}; unlike
// nested_arrays, the innermost level holds a scalar.
std::string nested_maps(size_t depth) {
  std::string out;
  for (size_t i = 0; i < depth; ++i) out += "{\"a\":";
  return out + "1" + std::string(depth, '}');
}

// A token with this header and payload, signed by nobody.
std::string token_with(const std::string& header, const std::string& payload) {
  // Header and payload are encoded byte for byte as given, even when they are not JSON objects, so
  // the server's token decoding sees exactly the text each case picks; the third part is 64 filler
  // bytes.
  return text::base64url_encode(header) + "." + text::base64url_encode(payload) + "." +
         text::base64url_encode(std::string(64, 'x'));
}

// Depth is refused during parsing and reported through the flag. The flag is set only on depth
// failures and is cleared again by a later call that succeeds or fails for another reason.
TEST(JsonLimits, DeepInputIsRefusedWhileParsing) {
  bool too_deep = false;
  EXPECT_TRUE(parse_json(nested_arrays(150000), &too_deep).is_discarded());
  EXPECT_TRUE(too_deep);
  // The arrays alone sit exactly at the limit, so the surrounding object adds the one level that
  // pushes the input over.
  EXPECT_TRUE(parse_json("{\"a\":" + nested_arrays(kMaxJsonDepth) + "}", &too_deep).is_discarded());
  EXPECT_TRUE(too_deep);
  // At exactly kMaxJsonDepth levels the parse succeeds and the outer array holds its single inner
  // array; too_deep must go back to false although the previous call left it true.
  EXPECT_EQ(parse_json(nested_arrays(kMaxJsonDepth), &too_deep).size(), 1u);
  EXPECT_FALSE(too_deep);
  // Truncated input is discarded without setting the flag, so a caller can tell a syntax error
  // from a depth refusal.
  EXPECT_TRUE(parse_json("{\"a\": [1, 2", &too_deep).is_discarded());
  EXPECT_FALSE(too_deep);
}

// Each test gets its own server with one account and a token for it. post sends a JSON body with
// that bearer token, and doc builds a document path in the account's own clients collection.
class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    me_ = server_.add_account("me@example.com");
    token_ = server_.token_for("me@example.com");
  }
  HttpResult post(const std::string& target, const std::string& body, const std::string& token) {
    return http_call(server_.port(), "POST", target, body,
                     {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}});
  }
  std::string doc(const std::string& id) { return "users/" + me_ + "/clients/" + id; }

  TestServer server_;
  std::string me_, token_;
};

TEST_F(HostileTest, HttpAnswersA4xxAndKeepsServing) {
  // The deep nesting sits inside a write's data field rather than at the top of the body, so depth
  // must be refused wherever it appears in the request.
  std::string deep_data = "{\"writes\":[{\"op\":\"set\",\"path\":\"" + doc("a") + "\",\"data\":{\"x\":" +
                          nested_arrays(150000) + "}}]}";
  std::string deep_map =
      "{\"writes\":[{\"op\":\"set\",\"path\":\"" + doc("a") + "\",\"data\":" + nested_maps(150000) + "}]}";
  // One request per case: the target it goes to, the body it carries, the token it presents, and
  // the status and error code it must get back.
  struct Case {
    const char* name;
    std::string target, body, token;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"commit data nesting 150 000 arrays", "/db/v1/commit", deep_data, token_, 400, "invalid-argument"},
      {"commit data nesting 150 000 maps", "/db/v1/commit", deep_map, token_, 400, "invalid-argument"},
      {"body of 150 000 nested arrays", "/db/v1/query", nested_arrays(150000), token_, 400, "invalid-argument"},
      {"orderBy direction 5", "/db/v1/query",
       Json{{"collection", "users/" + me_ + "/clients"}, {"orderBy", {{"field", "v"}, {"direction", 5}}}}.dump(),
       token_, 400, "invalid-argument"},
      {"filter value nested past 20 levels", "/db/v1/query",
       "{\"collection\":\"users/" + me_ + "/clients\",\"where\":[{\"field\":\"v\",\"op\":\"==\",\"value\":" +
           nested_maps(30) + "}]}",
       token_, 400, "invalid-argument"},
      {"token header alg 1", "/db/v1/query", Json{{"collection", "statuses"}}.dump(),
       token_with(R"({"alg":1,"typ":"JWT"})", "{}"), 401, "unauthenticated"},
      {"token header of nested arrays", "/db/v1/query", Json{{"collection", "statuses"}}.dump(),
       token_with(nested_arrays(4000), "{}"), 401, "unauthenticated"},
      {"token header not an object", "/db/v1/query", Json{{"collection", "statuses"}}.dump(),
       token_with("\"EdDSA\"", "{}"), 401, "unauthenticated"},
      {"sign-in with an email that is a number", "/auth/v1/sign-in", R"({"email":1,"password":{"a":[]}})", "", 400,
       "auth/invalid-email"},
  };
  // Every case goes to the same server in turn, so a crash or hang on one would also fail each
  // later case and the checks after the loop.
  for (const auto& c : cases) {
    auto r = post(c.target, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  // The server still answering after the whole list shows that no case took the process down.
  EXPECT_EQ(server_.call("GET", "/health").status, 200);
  // Document a reads as not existing, so neither deep commit stored anything before it was
  // refused.
  EXPECT_FALSE(server_.call("GET", "/db/v1/documents/" + doc("a"), std::nullopt, token_).json()["exists"].get<bool>());
}

// Over the listener socket an error arrives as a message of type error. A bad token also closes
// the socket, while any other refusal leaves it open for further messages.
TEST_F(HostileTest, ListenerSocketAnswersAnErrorAndKeepsServing) {
  std::string deep_token_message = "{\"type\":\"auth\",\"token\":" + nested_arrays(150000) + "}";  // about 300 KB
  struct Case {
    const char* name;
    std::string message;
    bool authenticated;  // sent after a valid auth
    std::string error;
    // Whether the server ends the connection after its error message.
    bool closes;
  };
  // A token given as deeply nested JSON fails when the message is parsed, so it gets
  // invalid-argument and the socket stays open. The same depth hidden inside the token's encoded
  // header text is found only when the token is decoded, so it gets unauthenticated and a close.
  const Case cases[] = {
      {"auth whose token header has alg 1", Json{{"type", "auth"}, {"token", token_with(R"({"alg":1})", "{}")}}.dump(),
       false, "unauthenticated", true},
      {"auth whose token is 150 000 nested arrays", deep_token_message, false, "invalid-argument", false},
      {"auth whose token text holds 150 000 nested arrays",
       Json{{"type", "auth"}, {"token", token_with(nested_arrays(100000), "{}")}}.dump(), false, "unauthenticated",
       true},
      {"a message of 150 000 nested arrays", nested_arrays(150000), true, "invalid-argument", false},
      {"listen with orderBy direction 5",
       Json{{"type", "listen"}, {"id", 1},
            {"query", {{"collection", "users/" + me_ + "/clients"}, {"orderBy", {{"field", "v"}, {"direction", 5}}}}}}
           .dump(),
       true, "invalid-argument", false},
      {"listen with a filter value nested past 20 levels",
       "{\"type\":\"listen\",\"id\":2,\"query\":{\"collection\":\"users/" + me_ +
           "/clients\",\"where\":[{\"field\":\"v\",\"op\":\"==\",\"value\":" + nested_maps(40) + "}]}}",
       true, "invalid-argument", false},
      {"listen whose id is a map", R"({"type":"listen","id":{"a":1},"document":"x/y"})", true, "invalid-argument",
       false},
  };
  for (const auto& c : cases) {
    // A fresh connection per case keeps one case's closed or authenticated state from carrying
    // into the next.
    WsClient ws(server_.port(), "/db/v1/listen");
    if (c.authenticated) {
      ws.send(Json{{"type", "auth"}, {"token", token_}});
      EXPECT_EQ(ws.next()["type"], "ready") << c.name;
    }
    ws.send_text(c.message);
    Json answer = ws.next();
    EXPECT_EQ(answer["type"], "error") << c.name;
    EXPECT_EQ(answer["error"], c.error) << c.name << ": " << answer;
    if (c.closes) {
      // receive returning false means no further message came before the connection ended.
      EXPECT_FALSE(ws.receive()) << c.name;
      EXPECT_TRUE(ws.closed()) << c.name;
    } else {
      // The socket still serves: a listener opens and gets its first snapshot.
      if (!c.authenticated) {
        ws.send(Json{{"type", "auth"}, {"token", token_}});
        EXPECT_EQ(ws.next()["type"], "ready") << c.name;
      }
      // Listening on a document and getting its first snapshot shows that the connection still
      // authenticates and serves after the refused message.
      ws.send(Json{{"type", "listen"}, {"id", "after"}, {"document", doc("a")}});
      EXPECT_EQ(ws.next()["type"], "snapshot") << c.name;
    }
  }
  // The process survived every case.
  EXPECT_EQ(server_.call("GET", "/health").status, 200);
}

// Text that is not UTF-8 cannot be answered as JSON, so paths holding it are refused where they enter.
TEST_F(HostileTest, PathSegmentsThatAreNotUtf8AreRefused) {
  // Each byte string is malformed UTF-8 appended as the last segment. The failing input is printed
  // in hex so the test output itself stays readable text.
  for (const char* bad : {"\xff", "\xc3\x28", "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80"}) {
    auto path = documents::parse_path("users/u/c/" + std::string(bad));
    ASSERT_FALSE(path.ok()) << text::hex(bad);
    EXPECT_EQ(path.error().code, "invalid-argument");
  }
  // Non-ASCII letters, ideographs and an emoji pass, so only malformed byte sequences are refused,
  // not multibyte text.
  EXPECT_TRUE(documents::parse_path("users/u/c/Zürich-東京-🚗").ok());

  std::string files = "users/" + me_ + "/files/";
  struct Case {
    const char* name;
    std::string method, target;
  };
  // The same kinds of bytes arrive percent-escaped in a URL path, in a query parameter and in an
  // encoded object name, so each entry point must check the decoded text.
  const Case cases[] = {
      {"document read", "GET", "/db/v1/documents/users/" + me_ + "/clients/%FF"},
      {"simple upload", "POST", "/storage/v1/o?path=" + files + "%C3%28"},
      {"object metadata", "GET", "/storage/v1/o/" + text::percent_encode(files) + "%ED%A0%80"},
      {"file listing", "GET", "/storage/v1/list?prefix=" + files + "%FF"},
  };
  for (const auto& c : cases) {
    // The same small text body goes with every request, though only the upload route would use it.
    auto r = http_call(server_.port(), c.method, c.target, "bytes",
                       {{"Authorization", "Bearer " + token_}, {"Content-Type", "text/plain"}});
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.body;
    EXPECT_EQ(r.error(), "invalid-argument") << c.name;
  }
  // Nothing was stored: the account's listing still answers.
  auto listing = server_.call("GET", "/storage/v1/list?prefix=users/" + me_, std::nullopt, token_);
  // An empty item list under the account's whole prefix shows that the refused upload left no
  // object behind.
  EXPECT_EQ(listing.status, 200);
  EXPECT_EQ(listing.json()["items"], Json::array());
}

// The write rules: sentinels only where the protocol allows them, and a path's parts count as
// levels of the document.
TEST(WriteRules, SentinelsAndDepth) {
  // dotted(3) gives p0.p1.p2, a field path of three parts.
  auto dotted = [](int parts) {
    std::string path = "p0";
    for (int i = 1; i < parts; ++i) path += ".p" + std::to_string(i);
    return path;
  };
  // Six wrappings give {"m":{"m":...1}}, a value six maps deep.
  Json deep_value = 1;
  for (int i = 0; i < 6; ++i) deep_value = Json{{"m", deep_value}};
  Json del = Json{{"$delete", true}};
  Json stamp = Json{{"$serverTimestamp", true}};
  struct Case {
    const char* name;
    Json write;
    bool ok;
  };
  // Both helpers target document c/d; set also takes merge, so the same data can be tried with and
  // without it.
  auto update = [](Json fields) { return Json{{"op", "update"}, {"path", "c/d"}, {"fields", std::move(fields)}}; };
  auto set = [](Json data, bool merge) { return Json{{"op", "set"}, {"path", "c/d"}, {"data", std::move(data)}, {"merge", merge}}; };
  // $delete is accepted only as the direct value of an update's field path or inside maps of a
  // merge set, never in arrays or a plain set; $serverTimestamp may sit inside a map. A field
  // path's parts and the value's depth count against one limit: 20 parts pass, 21 fail, 14 + 6
  // passes, and 15 + 6 fails.
  const Case cases[] = {
      {"update: $delete as a path's value", update({{"a.b", del}}), true},
      {"update: $delete inside a map value", update({{"a", {{"b", del}}}}), false},
      {"update: $delete inside a $map value", update({{"a", {{"$map", {{"$x", del}}}}}}), false},
      {"update: $delete in an array", update({{"a", Json::array({del})}}), false},
      {"update: $serverTimestamp inside a map value", update({{"a", {{"b", stamp}}}}), true},
      {"update: 20-part path", update({{dotted(20), 1}}), true},
      {"update: 21-part path", update({{dotted(21), 1}}), false},
      {"update: 700-part path", update({{dotted(700), 1}}), false},
      {"update: 14 parts plus a value 6 deep", update({{dotted(14), deep_value}}), true},
      {"update: 15 parts plus a value 6 deep", update({{dotted(15), deep_value}}), false},
      {"set: $delete anywhere", set({{"a", {{"b", del}}}}, false), false},
      {"merge set: $delete in a nested map", set({{"a", {{"b", del}}}}, true), true},
      {"merge set: $delete in an array", set({{"a", Json::array({del})}}, true), false},
      {"merge set: $delete with another value", set({{"a", {{"$delete", false}}}}, true), false},
  };
  for (const auto& c : cases) {
    // Each case is wrapped alone in a writes array, so the result reflects that case's own rule.
    auto parsed = documents::parse_writes(Json{{"writes", {c.write}}});
    EXPECT_EQ(parsed.ok(), c.ok) << c.name << (parsed.ok() ? "" : ": " + parsed.error().message);
    if (!parsed.ok()) {
      // Every refusal here must be reported as invalid-argument, not under another code.
      EXPECT_EQ(parsed.error().code, "invalid-argument") << c.name;
    }
  }
}

// A merge never stores a sentinel literally, also where the merged map does not exist yet.
TEST(WriteRules, MergeAppliesNestedSentinels) {
  // Runs against a store over a fresh database file, with no server in between.
  TempDir dir;
  auto db = db::Database::open(dir.path / "t.db");
  documents::DocumentStore store(*db);
  auto commit = [&](const Json& write) {
    auto parsed = documents::parse_writes(Json{{"writes", {write}}});
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    ASSERT_TRUE(store.commit(*parsed).ok());
  };
  // The first write gives old two fields, x and y, and leaves no field named new.
  commit(Json{{"op", "set"}, {"path", "c/d"}, {"data", {{"old", {{"x", 1}, {"y", 2}}}}}});
  // The merge deletes old.x and stamps old.at. The map new does not exist yet, so its $delete has
  // nothing to remove, kept is added and at is stamped.
  commit(Json{{"op", "set"}, {"path", "c/d"}, {"merge", true},
              {"data", {{"old", {{"x", {{"$delete", true}}}, {"at", {{"$serverTimestamp", true}}}}},
                        {"new", {{"gone", {{"$delete", true}}}, {"kept", 1}, {"at", {{"$serverTimestamp", true}}}}}}}});
  Json data = *store.get(*documents::parse_document_path("c/d"));
  // Two fields, y and at, show that x was deleted and that the sentinel map was not stored as
  // data.
  EXPECT_EQ(data["old"].size(), 2u) << data;
  EXPECT_EQ(data["old"]["y"], 2);
  EXPECT_EQ(documents::value_type(data["old"]["at"]), documents::ValueType::Timestamp) << data;
  // Two fields, kept and at, show that the delete under a map created by this merge left no gone
  // key behind.
  EXPECT_EQ(data["new"].size(), 2u) << data;
  EXPECT_EQ(data["new"]["kept"], 1);
  EXPECT_EQ(documents::value_type(data["new"]["at"]), documents::ValueType::Timestamp) << data;
}

}  // namespace
}  // namespace tessaro::testing
