// Accounts over HTTP: sign-in, errors without enumeration, lockout, token checks, refresh, reset.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>

#include "common/text.h"
#include "platform/files.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Fixture whose server reads the time through a lambda, so tests jump forward in time by adding to
// offset_ms_ instead of sleeping.
class AuthTest : public ::testing::Test {
 protected:
  // offset_ms_ is declared before server_, so the atomic already exists when server_ is built with
  // the lambda that reads it.
  AuthTest() : server_([this] { return platform::now_millis() + offset_ms_.load(); }) {}
  // Milliseconds added to the real clock. Tests raise it to pass token expiry and lockout windows.
  std::atomic<int64_t> offset_ms_{0};
  TestServer server_;
};

TEST_F(AuthTest, SignInNormalisesTheEmailAndCarriesTheClaims) {
  std::string uid = server_.add_account("ada@example.com");
  // Surrounding spaces and mixed case still reach the account added in lower case, and the reply
  // carries the stored lower-case address.
  Json session = server_.sign_in("  ADA@Example.com ");
  ASSERT_TRUE(session.contains("idToken")) << session;
  EXPECT_EQ(session["expiresIn"], 3600);
  EXPECT_EQ(session["user"]["uid"], uid);
  EXPECT_EQ(session["user"]["email"], "ada@example.com");
  EXPECT_TRUE(session["user"]["emailVerified"].get<bool>());

  // The ID token is three dot-separated base64url parts: header, claims and signature. Only the
  // first two are decoded and checked here.
  auto parts = text::split(session["idToken"].get<std::string>(), '.');
  ASSERT_EQ(parts.size(), 3u);
  Json header = Json::parse(*text::base64url_decode(parts[0]));
  Json claims = Json::parse(*text::base64url_decode(parts[1]));
  EXPECT_EQ(header["alg"], "EdDSA");
  EXPECT_EQ(claims["user_id"], uid);
  EXPECT_EQ(claims["activeRole"], "company-admin");
  EXPECT_EQ(claims["email_verified"], true);
  // exp minus iat equals the 3600 in expiresIn, so the token lives one hour.
  EXPECT_EQ(claims["exp"].get<int64_t>() - claims["iat"].get<int64_t>(), 3600);
}

TEST_F(AuthTest, UnknownAddressAndWrongPasswordAnswerTheSame) {
  server_.add_account("ada@example.com");
  auto wrong = server_.call("POST", "/auth/v1/sign-in", Json{{"email", "ada@example.com"}, {"password", "nope-nope"}});
  auto unknown = server_.call("POST", "/auth/v1/sign-in", Json{{"email", "bob@example.com"}, {"password", "nope-nope"}});
  EXPECT_EQ(wrong.status, 400);
  // Identical bodies for a bad password and for an unknown address keep callers from learning
  // which addresses have accounts.
  EXPECT_EQ(wrong.body, unknown.body);
  EXPECT_EQ(wrong.error(), "auth/invalid-credential");
  EXPECT_EQ(server_.call("POST", "/auth/v1/sign-in", Json{{"email", "not-an-email"}, {"password", "x"}}).error(),
            "auth/invalid-email");
  // A malformed JSON body sent with a JSON content type is answered with 400.
  EXPECT_EQ(server_.call("POST", "/auth/v1/sign-in", "{oops", "", {{"Content-Type", "application/json"}}).status, 400);
}

TEST_F(AuthTest, RepeatedFailuresLockTheAddressForAWhile) {
  server_.add_account("ada@example.com");
  // Each of the five wrong passwords still gets invalid-credential. The lock shows only on the
  // attempt after them.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(server_.sign_in("ada@example.com", "wrong-password")["error"], "auth/invalid-credential");
  // Once the address is locked, even the correct password is refused with 429.
  auto locked = server_.call("POST", "/auth/v1/sign-in", Json{{"email", "ada@example.com"}, {"password", kPassword}});
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.error(), "auth/too-many-requests");
  // 16 * 60 * 1000 ms is sixteen minutes, after which the lock has lapsed and the right password
  // works again.
  offset_ms_ += 16 * 60 * 1000;
  EXPECT_TRUE(server_.sign_in("ada@example.com").contains("idToken"));
}

TEST_F(AuthTest, MissingGarbledForgedAndExpiredTokensAre401) {
  std::string uid = server_.add_account("ada@example.com");
  std::string token = server_.token_for("ada@example.com");
  std::string doc = "/db/v1/documents/users/" + uid + "/clients/c1";
  EXPECT_EQ(server_.call("GET", doc, std::nullopt, token).status, 200);

  std::string forged = token;
  // Changes the middle character, A to B and anything else to A, so it always differs while the
  // token keeps its length and shape.
  forged[forged.size() / 2] = forged[forged.size() / 2] == 'A' ? 'B' : 'A';
  // An empty string, a non-token and a tampered token must each give 401 with the same error code.
  for (const std::string& bad : {std::string(), std::string("garbage"), forged}) {
    auto r = server_.call("GET", doc, std::nullopt, bad);
    EXPECT_EQ(r.status, 401) << bad;
    EXPECT_EQ(r.error(), "unauthenticated");
  }
  // 3601 seconds is one past the 3600-second lifetime, so the unchanged token is now expired.
  offset_ms_ += 3601 * 1000;
  EXPECT_EQ(server_.call("GET", doc, std::nullopt, token).status, 401);
}

TEST_F(AuthTest, RefreshGivesAFreshTokenUntilSignOutRevokesIt) {
  server_.add_account("ada@example.com");
  Json session = server_.sign_in("ada@example.com");
  offset_ms_ += 2 * 3600 * 1000;  // the ID token has expired; the refresh token still works
  auto refreshed = server_.call("POST", "/auth/v1/refresh", Json{{"refreshToken", session["refreshToken"]}});
  ASSERT_EQ(refreshed.status, 200);
  EXPECT_NE(refreshed.json()["idToken"], session["idToken"]);
  EXPECT_EQ(server_.call("GET", "/api/drivers", std::nullopt, refreshed.json()["idToken"]).status, 200);

  // Sign-out takes the refresh token and answers 204. Afterwards that refresh token is refused.
  EXPECT_EQ(server_.call("POST", "/auth/v1/sign-out", Json{{"refreshToken", session["refreshToken"]}}).status, 204);
  auto revoked = server_.call("POST", "/auth/v1/refresh", Json{{"refreshToken", session["refreshToken"]}});
  EXPECT_EQ(revoked.status, 401);
  EXPECT_EQ(revoked.error(), "auth/user-token-expired");
}

TEST_F(AuthTest, PasswordResetMailLinksToAFormThatSetsTheNewPassword) {
  server_.add_account("ada@example.com");
  Json old_session = server_.sign_in("ada@example.com");
  // An unknown address still answers 204, so reset requests reveal nothing, and no outbox folder
  // is created for it.
  EXPECT_EQ(server_.call("POST", "/auth/v1/reset", Json{{"email", "nobody@example.com"}}).status, 204);
  EXPECT_FALSE(std::filesystem::exists(server_.data_dir() / "data" / "outbox"));
  EXPECT_EQ(server_.call("POST", "/auth/v1/reset", Json{{"email", " Ada@Example.com"}}).status, 204);

  std::filesystem::path mail;
  // Keeps the last entry found. The outbox is expected to hold a single mail, because the unknown
  // address wrote none.
  for (const auto& entry : std::filesystem::directory_iterator(server_.data_dir() / "data" / "outbox")) mail = entry.path();
  std::string text = *platform::read_file(mail);
  EXPECT_NE(text.find("To: ada@example.com"), std::string::npos);
  std::smatch link;
  // Group 1 is the port, group 2 the path with its query, and group 3 the code, made of base64url
  // characters.
  ASSERT_TRUE(std::regex_search(text, link, std::regex("http://127\\.0\\.0\\.1:(\\d+)(/auth/v1/reset\\?code=([A-Za-z0-9_-]+))")));
  EXPECT_EQ(std::stoi(link[1]), server_.port());

  auto form = server_.call("GET", link[2]);
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("name=\"password\""), std::string::npos);
  // The form carries the code, so submitting the form sends the code back.
  EXPECT_NE(form.body.find(link[3].str()), std::string::npos);

  std::map<std::string, std::string> form_type{{"Content-Type", "application/x-www-form-urlencoded"}};
  std::string code = link[3];
  // A three-character password is refused with 400, and the code remains usable, as the next call
  // shows.
  EXPECT_EQ(http_call(server_.port(), "POST", "/auth/v1/reset/confirm", "code=" + code + "&password=abc", form_type).status, 400);
  auto done = http_call(server_.port(), "POST", "/auth/v1/reset/confirm", "code=" + code + "&password=brand-new-pw", form_type);
  EXPECT_EQ(done.status, 200);
  EXPECT_NE(done.body.find("Password changed"), std::string::npos);

  // After the reset the old password no longer signs in.
  EXPECT_EQ(server_.sign_in("ada@example.com")["error"], "auth/invalid-credential");
  EXPECT_TRUE(server_.sign_in("ada@example.com", "brand-new-pw").contains("idToken"));
  // The code works once; sessions from before the reset are over.
  EXPECT_EQ(server_.call("POST", "/auth/v1/reset/confirm", Json{{"code", code}, {"password", "another-pw"}}).error(),
            "auth/invalid-action-code");
  EXPECT_EQ(server_.call("POST", "/auth/v1/refresh", Json{{"refreshToken", old_session["refreshToken"]}}).status, 401);
}

}  // namespace
}  // namespace tessaro::testing
