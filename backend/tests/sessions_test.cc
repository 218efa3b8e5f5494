// Ending an account's sessions (password reset, sign-out everywhere, changes by another process),
// listener caps, and password hashing kept off the I/O threads.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>

#include "auth/auth_service.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Every call happens in the same second: a reset must end tokens issued just before it anyway.
class SessionTest : public ::testing::Test {
 protected:
  // The fixed clock gives every token and every reset the same time, which is the same-second case
  // the class comment describes.
  SessionTest()
      : server_([] {
          app::BackendConfig config;
          config.clock = [] { return int64_t{1800000000000}; };
          config.session_check_ms = 0;  // the tests call check_sessions() themselves
          return config;
        }()) {}
  // Each test gets a fresh account using the test password.
  void SetUp() override { uid_ = server_.add_account("ada@example.com"); }

  // The document need not exist. Reading it only shows whether a token is accepted: 200 or 401.
  std::string doc() const { return "/db/v1/documents/users/" + uid_ + "/clients/c1"; }
  int status_with(const std::string& id_token) { return server_.call("GET", doc(), std::nullopt, id_token).status; }

  // Requests a reset and takes the code from the outbox mail files. It then confirms the reset
  // with the new password. Each test resets at most once, so the outbox holds only that mail.
  void reset_password(const std::string& password) {
    ASSERT_EQ(server_.call("POST", "/auth/v1/reset", Json{{"email", "ada@example.com"}}).status, 204);
    std::string code;
    for (const auto& entry : std::filesystem::directory_iterator(server_.data_dir() / "data" / "outbox")) {
      std::smatch m;
      std::string mail = *platform::read_file(entry.path());
      // Captures the URL-safe characters that follow "code=" in the mail text.
      if (std::regex_search(mail, m, std::regex("code=([A-Za-z0-9_-]+)"))) code = m[1];
    }
    ASSERT_EQ(server_.call("POST", "/auth/v1/reset/confirm", Json{{"code", code}, {"password", password}}).status, 204);
  }

  // A socket signed in with `id_token` and one open listener.
  std::unique_ptr<WsClient> listening(const std::string& id_token) {
    // Fails the test unless the socket answers auth with ready and the listen with a snapshot.
    auto ws = std::make_unique<WsClient>(server_.port(), "/db/v1/listen");
    ws->send(Json{{"type", "auth"}, {"token", id_token}});
    EXPECT_EQ(ws->next()["type"], "ready");
    ws->send(Json{{"type", "listen"}, {"id", 1}, {"document", "users/" + uid_ + "/clients/c1"}});
    EXPECT_EQ(ws->next()["type"], "snapshot");
    return ws;
  }

  // A session ended by the server sends an unauthenticated error with no id, because it answers no
  // particular request. After it the socket sends nothing more and is closed.
  static void expect_ended(WsClient& ws) {
    Json ended = ws.next();
    EXPECT_EQ(ended["type"], "error");
    EXPECT_EQ(ended["error"], "unauthenticated");
    EXPECT_FALSE(ended.contains("id"));
    EXPECT_FALSE(ws.receive());
    EXPECT_TRUE(ws.closed());
  }

  TestServer server_;
  std::string uid_;
};

TEST_F(SessionTest, PasswordResetEndsTheSessionsOfTheSameSecond) {
  Json session = server_.sign_in("ada@example.com");
  std::string token = session["idToken"].get<std::string>();
  // The token must work before the reset, so the 401 afterwards is caused by the reset.
  ASSERT_EQ(status_with(token), 200);
  auto ws = listening(token);

  reset_password("brand-new-pw");
  expect_ended(*ws);
  // The same token that got 200 above is now refused on plain HTTP requests too.
  EXPECT_EQ(status_with(token), 401);
  auto refresh = server_.call("POST", "/auth/v1/refresh", Json{{"refreshToken", session["refreshToken"]}});
  // The refresh token from the same sign-in is refused with this specific error code.
  EXPECT_EQ(refresh.error(), "auth/user-token-expired");
  // A new socket cannot authenticate with the old token either.
  WsClient again(server_.port(), "/db/v1/listen");
  again.send(Json{{"type", "auth"}, {"token", token}});
  EXPECT_EQ(again.next()["error"], "unauthenticated");

  // Under the fixed clock this token has the same issue time as the refused one, so issue time
  // alone is not what separates them.
  std::string fresh = server_.sign_in("ada@example.com", "brand-new-pw")["idToken"].get<std::string>();
  EXPECT_EQ(status_with(fresh), 200);
  listening(fresh);
}

TEST_F(SessionTest, SignOutEverywhereEndsEverySessionAndPlainSignOutOnlyItsOwn) {
  Json first = server_.sign_in("ada@example.com"), second = server_.sign_in("ada@example.com");
  // A plain sign-out revokes only the given refresh token, so the second session's ID and refresh
  // tokens keep working.
  EXPECT_EQ(server_.call("POST", "/auth/v1/sign-out", Json{{"refreshToken", first["refreshToken"]}}).status, 204);
  EXPECT_EQ(status_with(second["idToken"]), 200);
  EXPECT_EQ(server_.call("POST", "/auth/v1/refresh", Json{{"refreshToken", second["refreshToken"]}}).status, 200);
  // everywhere must be a JSON boolean; the string "yes" is rejected with 400.
  EXPECT_EQ(server_.call("POST", "/auth/v1/sign-out", Json{{"refreshToken", "x"}, {"everywhere", "yes"}}).status, 400);

  Json third = server_.sign_in("ada@example.com");
  auto ws = listening(second["idToken"]);
  // A sign-out everywhere, made with the third session's refresh token, also ends the second
  // session's open listener.
  EXPECT_EQ(server_.call("POST", "/auth/v1/sign-out", Json{{"refreshToken", third["refreshToken"]}, {"everywhere", true}})
                .status,
            204);
  expect_ended(*ws);
  // After the sign-out everywhere, both sessions' ID tokens and refresh tokens are refused.
  for (const Json& s : {second, third}) {
    EXPECT_EQ(status_with(s["idToken"]), 401);
    EXPECT_EQ(server_.call("POST", "/auth/v1/refresh", Json{{"refreshToken", s["refreshToken"]}}).status, 401);
  }
}

// The `user` sub-command changes accounts from another process, in the same database.
TEST_F(SessionTest, AccountChangeFromAnotherProcessEndsSessions) {
  std::string token = server_.token_for("ada@example.com");
  auto ws = listening(token);
  // Opens the server's database file a second time, with its own AccountStore and AuthService. It
  // uses the same signing key, outbox and fixed clock, as another process would.
  std::filesystem::path data = server_.data_dir() / "data";
  auto db = db::Database::open(data / "tessaro.db");
  auth::AccountStore accounts(*db);
  auth::AuthService other(accounts, auth::TokenSigner::load_or_create(data / "signing-key"), data / "outbox",
                          [] { return int64_t{1800000000000}; });

  auth::AuthService::AccountChange same;  // nothing in the token changes: sessions go on
  same.email = "ada@example.com";
  same.claims = Json{{"role", "company-admin"}};
  ASSERT_TRUE(other.upsert_account(same).ok());
  // session_check_ms is 0, so the test runs the session check by hand. An unchanged token keeps
  // working after it.
  server_.backend().check_sessions();
  EXPECT_EQ(status_with(token), 200);

  auth::AuthService::AccountChange demote = same;
  // Changing role and activeRole changes what the token says, so this change must end the session.
  demote.claims = Json{{"role", "driver"}, {"activeRole", "driver"}};
  ASSERT_TRUE(other.upsert_account(demote).ok());
  // The HTTP check sees the change at once, with no check_sessions call.
  EXPECT_EQ(status_with(token), 401);
  // Before the backend notices, a new listen on the open socket is already refused.
  ws->send(Json{{"type", "listen"}, {"id", 2}, {"document", "users/" + uid_ + "/clients/c2"}});
  Json refused = ws->next();
  EXPECT_EQ(refused["error"], "unauthenticated");
  // Unlike the error that ends a session, this refusal carries the id of the listen it answers.
  EXPECT_EQ(refused["id"], 2);
  // The open socket is only closed once the session check runs.
  server_.backend().check_sessions();
  expect_ended(*ws);
  // The demoted account can still get a token; only the old sessions end.
  EXPECT_EQ(server_.token_for("ada@example.com").empty(), false);
}

// Folders written before token generations existed: old rows keep working, without a generation claim too.
TEST(SessionMigration, DataFoldersFromBeforeGenerationsKeepWorking) {
  // Builds a data folder by hand with the older tables, which have no generation column. The
  // server must accept its refresh token and password.
  TempDir dir;
  std::filesystem::create_directories(dir.path);
  std::string refresh_token = "old-refresh-token";
  {
    auto db = db::Database::open(dir.path / "tessaro.db");
    db->exec(
        "CREATE TABLE accounts(uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,"
        " email_verified INTEGER NOT NULL, display_name TEXT NOT NULL, phone_number TEXT NOT NULL,"
        " claims TEXT NOT NULL, tokens_valid_after INTEGER NOT NULL);"
        "CREATE TABLE refresh_tokens(hash TEXT PRIMARY KEY, uid TEXT NOT NULL, created_ms INTEGER NOT NULL,"
        " revoked INTEGER NOT NULL DEFAULT 0);");
    // The password is stored through hash_password, and the refresh token by its token_hash. The
    // client keeps the raw value old-refresh-token.
    db->prepare("INSERT INTO accounts VALUES('u1', 'old@example.com', ?1, 1, '', '', '{}', 0)")
        .bind(1, crypto::hash_password(kPassword))
        .run();
    db->prepare("INSERT INTO refresh_tokens(hash, uid, created_ms) VALUES(?1, 'u1', 0)")
        .bind(1, crypto::token_hash(refresh_token))
        .run();
  }
  // The Backend opens the folder directly, unlike TestServer, which uses a "data" subfolder.
  app::BackendConfig config;
  config.data_dir = dir.path;
  app::Backend backend(std::move(config));
  // No socket listens here. The port only has to match the Host header, because requests go
  // straight into handle().
  backend.set_port(47800);
  // Each call builds a POST request by hand and fills its parsed target fields with parse_target.
  // settle then turns the handler's result into a response.
  auto call = [&](const std::string& target, const Json& body) {
    http::Request r;
    r.method = "POST";
    r.target = target;
    r.headers["host"] = "127.0.0.1:47800";
    r.body = body.dump();
    http::parse_target(r);
    return http::settle(backend.handle(r));
  };
  auto refreshed = call("/auth/v1/refresh", Json{{"refreshToken", refresh_token}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  auto signed_in = call("/auth/v1/sign-in", Json{{"email", "old@example.com"}, {"password", kPassword}});
  ASSERT_EQ(signed_in.status, 200) << signed_in.body;
  // The ID tokens returned by the refresh and by the sign-in must both authenticate.
  for (const auto& r : {refreshed, signed_in})
    EXPECT_TRUE(backend.auth().authenticate(Json::parse(r.body)["idToken"].get<std::string>()).ok());
  // A token signed before generations (no "gen" claim) counts as generation 0.
  auto account = backend.auth().find_account("old@example.com");
  // token_claims gives the claims a new token would carry. Removing gen and signing with the same
  // key at the current second gives a token like one issued before generations.
  Json claims = backend.auth().token_claims(*account);
  claims.erase("gen");
  auto signer = auth::TokenSigner::load_or_create(dir.path / "signing-key");
  EXPECT_TRUE(backend.auth().authenticate(signer.sign(claims, platform::now_millis() / 1000)).ok());
}

class ListenerCapTest : public ::testing::Test {
 protected:
  // The per-account cap defaults to kMaxListenersPerAccount. AccountCapTest passes a smaller cap
  // through this parameter.
  explicit ListenerCapTest(size_t per_account = app::kMaxListenersPerAccount)
      : server_([per_account] {
          app::BackendConfig config;
          config.max_listeners_per_account = per_account;
          return config;
        }()) {
    uid_ = server_.add_account("ada@example.com");
    token_ = server_.token_for("ada@example.com");
  }
  std::unique_ptr<WsClient> socket() {
    auto ws = std::make_unique<WsClient>(server_.port(), "/db/v1/listen");
    ws->send(Json{{"type", "auth"}, {"token", token_}});
    EXPECT_EQ(ws->next()["type"], "ready");
    return ws;
  }
  // Sends a listen with id N on document add-ons/dN, so each id watches its own document. It does
  // not wait for the reply.
  void listen(WsClient& ws, int id) {
    ws.send(Json{{"type", "listen"}, {"id", id}, {"document", "users/" + uid_ + "/add-ons/d" + std::to_string(id)}});
  }
  TestServer server_;
  std::string uid_, token_;
};

// For all 500 listens to get snapshots, the default per-account cap must be at least 500. This
// test therefore reaches the per-socket limit.
TEST_F(ListenerCapTest, ASocketHoldsAtMost500Listeners) {
  auto ws = socket();
  // All 500 listens go out before any reply is read.
  for (int id = 0; id < 500; ++id) listen(*ws, id);
  for (int id = 0; id < 500; ++id) ASSERT_EQ(ws->next()["type"], "snapshot") << id;
  listen(*ws, 500);
  Json refused = ws->next();
  EXPECT_EQ(refused["error"], "resource-exhausted");
  EXPECT_EQ(refused["id"], 500);
  // The unlisten gets no reply; the next message read is the snapshot for id 501.
  ws->send(Json{{"type", "unlisten"}, {"id", 0}});
  listen(*ws, 501);
  EXPECT_EQ(ws->next()["type"], "snapshot");
  // 500 listeners, minus id 0, plus id 501, leaves 500 on the server.
  EXPECT_EQ(server_.backend().listeners().size(), 500u);
}

class AccountCapTest : public ListenerCapTest {
 protected:
  AccountCapTest() : ListenerCapTest(3) {}
};

// With a cap of 3, socket a holds ids 1 and 2 and socket b holds id 3. b's fourth listen is then
// refused, although b alone holds only one.
TEST_F(AccountCapTest, AnAccountHoldsAtMostItsCapAcrossSockets) {
  auto a = socket(), b = socket();
  listen(*a, 1);
  listen(*a, 2);
  listen(*b, 3);
  for (WsClient* ws : {a.get(), a.get(), b.get()}) EXPECT_EQ(ws->next()["type"], "snapshot");
  listen(*b, 4);
  EXPECT_EQ(b->next()["error"], "resource-exhausted");
  a->send(Json{{"type", "unlisten"}, {"id", 1}});
  // The unlisten has no reply, so an invalid message is sent to get an answer that proves the
  // unlisten ran first.
  a->send(Json{{"type", "nothing"}});  // answered after the unlisten: it is done
  EXPECT_EQ(a->next()["error"], "invalid-argument");
  // a now holds one listener and b one, so b's id 4 brings the total back to 3.
  listen(*b, 4);
  EXPECT_EQ(b->next()["type"], "snapshot");
  a.reset();  // a closed socket gives its listeners back
  // Polls for up to 200 × 10 ms, that is 2 s, until the server holds only b's two listeners.
  for (int i = 0; i < 200 && server_.backend().listeners().size() > 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  listen(*b, 5);
  EXPECT_EQ(b->next()["type"], "snapshot");
}

// Sign-ins wait in the password hasher while the I/O threads (two in tests) go on serving.
TEST(SlowWork, HealthAndListenersAnswerWhileSignInsHash) {
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false, release = false;
  int waiting = 0;
  app::BackendConfig config;
  // The hook runs before slow work. Until armed it returns at once, so add_account's own password
  // hashing is not blocked. Once armed, each caller counts itself and waits until release.
  config.before_slow_work = [&] {
    std::unique_lock lock(mutex);
    if (!armed) return;
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  };
  TestServer server(config);
  std::string uid = server.add_account("ada@example.com");
  std::string token = server.token_for("ada@example.com");
  WsClient ws(server.port(), "/db/v1/listen");
  ws.send(Json{{"type", "auth"}, {"token", token}});
  EXPECT_EQ(ws.next()["type"], "ready");
  ws.send(Json{{"type", "listen"}, {"id", 1}, {"document", "users/" + uid + "/add-ons/d"}});
  EXPECT_EQ(ws.next()["type"], "snapshot");

  {
    std::lock_guard lock(mutex);
    armed = true;
  }
  std::vector<std::future<Json>> sign_ins;
  // Four sign-ins run at once, each on its own thread.
  for (int i = 0; i < 4; ++i)
    sign_ins.push_back(std::async(std::launch::async, [&] { return server.sign_in("ada@example.com"); }));
  bool both_hashing;
  {
    std::unique_lock lock(mutex);
    // Waits up to 30 s until at least two sign-ins are parked in the hook.
    both_hashing = changed.wait_for(lock, std::chrono::seconds(30), [&] { return waiting >= 2; });
  }
  EXPECT_TRUE(both_hashing);
  // A deadlock guard, not a speed goal: served on an I/O thread, these answer at once.
  auto health = std::async(std::launch::async, [&] { return server.call("GET", "/health").status; });
  bool answered = health.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  auto commit = std::async(std::launch::async, [&] {
    return server.call("POST", "/db/v1/commit",
                       Json{{"writes", {{{"op", "set"}, {"path", "users/" + uid + "/add-ons/d"}, {"data", {{"v", 1}}}}}}},
                       token).status;
  });
  bool committed = commit.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // The listener on the socket must still receive the committed change while the sign-ins are
  // held.
  Json delivered = ws.next();
  int still_signing_in = 0;
  // Checks each future without waiting. All four must still be unfinished, because the hook holds
  // them.
  for (auto& f : sign_ins) still_signing_in += f.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  {
    // The sign-ins are released before any expectation is checked. Without this, the get calls and
    // the std::async future destructors would block forever.
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();

  EXPECT_TRUE(answered);
  EXPECT_TRUE(committed);
  EXPECT_EQ(still_signing_in, 4);
  EXPECT_EQ(health.get(), 200);
  EXPECT_EQ(commit.get(), 200);
  EXPECT_EQ(delivered["document"]["data"]["v"], 1);
  for (auto& f : sign_ins) EXPECT_TRUE(f.get().contains("idToken"));
}

}  // namespace
}  // namespace tessaro::testing
