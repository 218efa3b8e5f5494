// What a hostile page or upload can send: content types that would become headers, Host names of a
// DNS-rebinding page, and floods of reset mails.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "common/text.h"
#include "http/message.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Each test gets a fresh server with one account and that account's bearer token. Every upload
// path goes under that account's own docs-library folder, so requests made with token_ act on the
// caller's own files.
class ContentTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uid_ = server_.add_account("me@example.com");
    token_ = server_.token_for("me@example.com");
  }
  std::string path(const std::string& name) { return "users/" + uid_ + "/docs-library/" + name; }
  // Starts a resumable upload with the content type carried inside the JSON body. This lets it
  // hold any JSON value, including control characters and non-strings, which a real request header
  // could not carry.
  HttpResult start_upload(const std::string& name, const Json& content_type) {
    return server_.call("POST", "/storage/v1/uploads",
                        Json{{"path", path(name)}, {"contentType", content_type}, {"size", 1}}, token_);
  }
  // Uploads a one-byte body "x" in a single request, with the content type sent as a real
  // Content-Type header. The path is percent-encoded because it travels in the query string.
  HttpResult simple_upload(const std::string& name, const std::string& content_type) {
    return http_call(server_.port(), "POST", "/storage/v1/o?path=" + text::percent_encode(path(name)), "x",
                     {{"Authorization", "Bearer " + token_}, {"Content-Type", content_type}});
  }
  // Downloads by the object's download token in the query instead of a bearer token. It expects
  // the metadata JSON an upload returns, with its "path" and "downloadToken" fields.
  HttpResult download(const Json& meta) {
    return http_call(server_.port(), "GET",
                     "/storage/v1/o/" + text::percent_encode(meta["path"].get<std::string>()) +
                         "?alt=media&token=" + meta["downloadToken"].get<std::string>());
  }

  TestServer server_;
  std::string uid_, token_;
};

TEST_F(ContentTypeTest, OnlyMediaTypesAreAccepted) {
  struct Case {
    std::string type;
    bool valid;
  };
  // Accepted types are type/subtype with optional name=value parameters; a quoted value may hold
  // spaces and semicolons, and a trailing semicolon is allowed. Refused are CR or LF, other
  // control bytes including DEL, a missing type or subtype, spaces inside a token, a parameter
  // without a value or name, an unterminated quote, and non-ASCII bytes. Length is limited too:
  // the longest accepted case, the spreadsheet type, has 65 characters, while the last case has
  // 264 and is refused.
  const Case cases[] = {
      {"application/pdf", true},
      {"text/plain; charset=utf-8", true},
      {"text/plain;charset=UTF-8", true},
      {"multipart/form-data; boundary=\"a b;c\"", true},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", true},
      {"image/svg+xml", true},
      {"text/plain;", true},
      {"text/html\r\nX-Injected: yes", false},
      {"text/html\r\n\r\n<script>alert(1)</script>", false},
      {"text/html\nContent-Security-Policy: none", false},
      {"text/plain; a=\"b\r\nX: y\"", false},
      {"text/plain\x01", false},
      {"text/plain\x7f", false},
      {"text", false},
      {"text/", false},
      {"/plain", false},
      {"text/pl ain", false},
      {"text/plain; charset", false},
      {"text/plain; =utf-8", false},
      {"text/plain; a=\"unterminated", false},
      {"t\xc3\xa9xt/plain", false},
      {"text/plain; x=" + std::string(250, 'a'), false},
  };
  for (const auto& c : cases) {
    // Every case goes through the JSON route first, since only that route can carry all of them.
    auto resumable = start_upload("r.bin", c.type);
    EXPECT_EQ(resumable.status, c.valid ? 200 : 400) << c.type << ": " << resumable.body;
    if (!c.valid) {
      EXPECT_EQ(resumable.error(), "invalid-argument") << c.type;
    }
    // Any byte below 0x20, or equal to 0x7f, marks a type that is checked on the JSON route only.
    // The cast to unsigned char makes UTF-8 bytes such as 0xc3 count as 195 rather than a negative
    // number, so the "t\xc3\xa9xt/plain" case still reaches the header route, as "text/pl ain"
    // does.
    bool control = false;
    for (char ch : c.type) control = control || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
    if (control) continue;  // cannot travel as a request header
    auto simple = simple_upload("s.bin", c.type);
    EXPECT_EQ(simple.status, c.valid ? 200 : 400) << c.type << ": " << simple.body;
  }
  // A number where the content type string belongs is refused as well.
  EXPECT_EQ(start_upload("r.bin", 5).status, 400);
}

TEST_F(ContentTypeTest, StoredObjectsOpenInPlaceOnlyWhenPdfOrRasterImages) {
  struct Case {
    std::string type;
    std::string served;
    bool attachment;
  };
  // The stored type is served back verbatim, letter case included ("IMAGE/GIF"), and an empty type
  // is served as application/octet-stream. Only PDF and the png, jpeg, gif and webp images are
  // served without Content-Disposition. SVG, which can hold scripts, is sent as an attachment like
  // HTML, plain text and JavaScript.
  const Case cases[] = {
      {"application/pdf", "application/pdf", false},
      {"image/png", "image/png", false},
      {"image/jpeg", "image/jpeg", false},
      {"IMAGE/GIF", "IMAGE/GIF", false},
      {"image/webp", "image/webp", false},
      {"image/svg+xml", "image/svg+xml", true},
      {"text/html", "text/html", true},
      {"text/plain; charset=utf-8", "text/plain; charset=utf-8", true},
      {"application/javascript", "application/javascript", true},
      {"", "application/octet-stream", true},
  };
  for (const auto& c : cases) {
    // Every case stores under a name containing a space, so the attachment header also checks the
    // RFC 5987 filename* form, where "file one.x" becomes "file%20one.x".
    auto stored = simple_upload("file one.x", c.type);
    ASSERT_EQ(stored.status, 200) << c.type << ": " << stored.body;
    auto got = download(stored.json());
    EXPECT_EQ(got.status, 200) << c.type;
    EXPECT_EQ(got.headers["content-type"], c.served) << c.type;
    EXPECT_EQ(got.headers["x-content-type-options"], "nosniff") << c.type;
    // A PDF opens in the browser's viewer, which a sandboxing policy would block; nothing else may run.
    bool pdf = c.served == std::string("application/pdf");
    // The check only looks for "sandbox" in the policy, so images get a sandboxing policy too;
    // only the PDF goes without one.
    EXPECT_EQ(got.headers["content-security-policy"].find("sandbox") != std::string::npos, !pdf) << c.type;
    if (c.attachment) {
      EXPECT_EQ(got.headers["content-disposition"], "attachment; filename*=UTF-8''file%20one.x") << c.type;
    } else {
      EXPECT_EQ(got.headers.count("content-disposition"), 0u) << c.type;
    }
  }
}

TEST_F(ContentTypeTest, MetadataReadsKeepTheTypeAndCustomMetadata) {
  // Custom metadata travels as a JSON text in the X-Tessaro-Metadata header. The later read with
  // the bearer token must return both that metadata and the full content type, parameters
  // included.
  auto stored = http_call(server_.port(), "POST", "/storage/v1/o?path=" + text::percent_encode(path("notes.txt")), "hi",
                          {{"Authorization", "Bearer " + token_},
                           {"Content-Type", "text/plain; charset=utf-8"},
                           {"X-Tessaro-Metadata", R"({"owner":"me"})"}});
  ASSERT_EQ(stored.status, 200) << stored.body;
  auto meta = server_.call("GET", "/storage/v1/o/" + text::percent_encode(path("notes.txt")), std::nullopt, token_);
  EXPECT_EQ(meta.json()["contentType"], "text/plain; charset=utf-8");
  EXPECT_EQ(meta.json()["customMetadata"], (Json{{"owner", "me"}}));
}

TEST_F(ContentTypeTest, ARowStoredBeforeTheCheckIsServedAsPlainBytes) {
  // Writes straight into the object store, past the upload checks, to stand for a stored row whose
  // content type holds CR/LF and a fake body.
  auto meta = server_.backend().objects().put(path("old.html"), "<script>alert(1)</script>",
                                              "text/html\r\nX-Injected: yes\r\n\r\n<b>", Json::object());
  ASSERT_TRUE(meta.ok());
  auto got = download(storage::meta_json(*meta));
  EXPECT_EQ(got.status, 200);
  // On download the unusable type is replaced by octet-stream and no injected header appears. The
  // object is then forced to be an attachment under a sandbox, as any non-inline type is.
  EXPECT_EQ(got.headers["content-type"], "application/octet-stream");
  EXPECT_EQ(got.headers.count("x-injected"), 0u);
  // rfind with position 0 returning 0 means the value starts with "attachment", whatever filename
  // part follows.
  EXPECT_EQ(got.headers["content-disposition"].rfind("attachment", 0), 0u);
  EXPECT_NE(got.headers["content-security-policy"].find("sandbox"), std::string::npos);
}

// Checks the response object below the server. A value and a name that both contain CR/LF are set,
// and whatever set_header keeps must contain neither character.
TEST(ResponseHeaders, NeverCarryControlCharacters) {
  http::Response r;
  r.set_header("X-Name", "a\r\nSet-Cookie: b\r\n\r\nbody");
  r.set_header("Bad\r\nName", "v");
  for (const auto& [name, value] : r.headers) {
    EXPECT_EQ(name.find_first_of("\r\n"), std::string::npos) << name;
    EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos) << value;
  }
}

TEST(HostHeader, OnlyTheBackendsOwnNamesAreServed) {
  TestServer server;
  std::string port = std::to_string(server.port());
  struct Case {
    std::string host;
    int status;
  };
  const Case cases[] = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 200},
      {"LocalHost:" + port, 200},
      {"evil.example:" + port, 421},
      {"evil.example", 421},
      {"localhost.evil.example:" + port, 421},
      {"127.0.0.1", 421},
      {"127.0.0.1:" + std::to_string(server.port() + 1), 421},
      {"127.0.0.1:" + port + ".evil.example", 421},
      {"[::1]:" + port, 421},
      {"", 421},
  };
  for (const auto& c : cases) {
    // /health needs no account, so its status depends on the Host header alone.
    auto health = http_call(server.port(), "GET", "/health", "", {{"Host", c.host}});
    EXPECT_EQ(health.status, c.status) << c.host;
    if (c.status == 421) {
      EXPECT_EQ(health.error(), "misdirected-request") << c.host;
    }
    // The listener's upgrade is held to the same rule.
    auto upgrade = http_call(server.port(), "GET", "/db/v1/listen", "",
                             {{"Host", c.host}, {"Connection", "Upgrade"}, {"Upgrade", "websocket"},
                              {"Sec-WebSocket-Version", "13"}, {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                              {"Origin", "tessaro://localhost"}});
    // An allowed host gets 101 Switching Protocols; any other host is refused with 421 before the
    // upgrade.
    EXPECT_EQ(upgrade.status, c.status == 200 ? 101 : 421) << c.host;
  }
  // A rebinding page cannot reach the routes behind it either.
  server.add_account("ada@example.com");
  auto reset = http_call(server.port(), "POST", "/auth/v1/reset", R"({"email":"ada@example.com"})",
                         {{"Host", "evil.example:" + port}, {"Content-Type", "application/json"}});
  EXPECT_EQ(reset.status, 421);
  // No outbox folder means no reset mail was written; ResetMailTest's mails_to reads this same
  // folder.
  EXPECT_FALSE(std::filesystem::exists(server.data_dir() / "data" / "outbox"));
  // The desktop window: its own origin, the backend's address.
  auto window = http_call(server.port(), "GET", "/health", "", {{"Origin", "tessaro://localhost"}});
  EXPECT_EQ(window.status, 200);
  EXPECT_EQ(window.headers["access-control-allow-origin"], "tessaro://localhost");
}

// The server's clock is the real time plus offset_ms_, so a test can move time forward without
// sleeping.
class ResetMailTest : public ::testing::Test {
 protected:
  // The lambda reads offset_ms_ on every clock call. offset_ms_ is declared before server_, so it
  // is built first, and it is atomic because it is read inside the server and changed by the test.
  ResetMailTest() : server_([this] { return platform::now_millis() + offset_ms_.load(); }) {}
  HttpResult request_reset(const std::string& email) {
    return server_.call("POST", "/auth/v1/reset", Json{{"email", email}});
  }
  // Counts outbox files that contain the line "To: <email>". Using the error_code overload, a
  // missing outbox gives an empty loop and 0 instead of an exception.
  int mails_to(const std::string& email) {
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(server_.data_dir() / "data" / "outbox", ec)) {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      // The trailing "\n" keeps an address from matching a longer one that starts with the same
      // text.
      if (text.str().find("To: " + email + "\n") != std::string::npos) ++n;
    }
    return n;
  }
  std::atomic<int64_t> offset_ms_{0};
  TestServer server_;
};

TEST_F(ResetMailTest, AnAddressGetsAtMostThreeMailsPerQuarterHourAndEveryAnswerLooksTheSame) {
  server_.add_account("ada@example.com");
  server_.add_account("bob@example.com");
  for (int i = 0; i < 5; ++i) {
    auto answer = request_reset(i % 2 ? "ADA@example.com " : "ada@example.com");
    EXPECT_EQ(answer.status, 204) << i;
    EXPECT_EQ(answer.body, "") << i;
  }
  EXPECT_EQ(mails_to("ada@example.com"), 3);
  // An unknown address gets the same 204 as a limited or a served one. Only a malformed address,
  // below, gets an error.
  EXPECT_EQ(request_reset("nobody@example.com").status, 204);
  EXPECT_EQ(request_reset("bob@example.com").status, 204);
  EXPECT_EQ(mails_to("bob@example.com"), 1);
  EXPECT_EQ(request_reset("not-an-address").error(), "auth/invalid-email");

  // Moving the clock 900001 ms, a quarter hour plus one millisecond, frees the limit, so the next
  // request sends a fourth mail.
  offset_ms_ += 15 * 60 * 1000 + 1;
  EXPECT_EQ(request_reset("ada@example.com").status, 204);
  EXPECT_EQ(mails_to("ada@example.com"), 4);
}

}  // namespace
}  // namespace tessaro::testing
