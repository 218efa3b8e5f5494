// Files over HTTP: resumable and simple uploads, download addresses, delete, list.
#include <gtest/gtest.h>

#include "access/rules.h"
#include "common/text.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Each test gets its own server with one account and that account's token.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uid_ = server_.add_account("me@example.com");
    token_ = server_.token_for("me@example.com");
  }
  // Percent-encodes the whole object path into one segment, so slashes and the space in "file
  // one.pdf" do not split the route.
  std::string object(const std::string& path) { return "/storage/v1/o/" + text::percent_encode(path); }
  // The server compares the offset with how many bytes it has already received.
  HttpResult put_chunk(const std::string& id, int64_t offset, const std::string& bytes) {
    return http_call(server_.port(), "PUT", "/storage/v1/uploads/" + id + "?offset=" + std::to_string(offset), bytes,
                     {{"Authorization", "Bearer " + token_}, {"Content-Type", "application/octet-stream"}});
  }
  HttpResult simple_upload(const std::string& path, const std::string& bytes) {
    return http_call(server_.port(), "POST", "/storage/v1/o?path=" + text::percent_encode(path), bytes,
                     {{"Authorization", "Bearer " + token_}, {"Content-Type", "text/plain"}});
  }

  TestServer server_;
  std::string uid_, token_;
};

TEST_F(FilesTest, ResumableUploadThenDownloadByAddressWithoutCredentials) {
  std::string path = "users/" + uid_ + "/docs-library/file one.pdf";
  // 3017 bytes of a repeating pattern that includes zero bytes, sent as chunks of 1000, 1000 and
  // 1017.
  std::string content(3 * 1000 + 17, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);

  // The session fixes the type, the metadata and the total size, so the chunks carry only bytes.
  auto session = server_.call("POST", "/storage/v1/uploads",
                              Json{{"path", path}, {"contentType", "application/pdf"},
                                   {"customMetadata", {{"owner", "me"}}}, {"size", content.size()}},
                              token_);
  ASSERT_EQ(session.status, 200) << session.body;
  std::string id = session.json()["uploadId"];

  auto first = put_chunk(id, 0, content.substr(0, 1000));
  EXPECT_EQ(first.json()["received"], 1000);
  // After 1000 bytes, an offset of 500 is refused with 409, and the status query shows nothing was
  // taken.
  EXPECT_EQ(put_chunk(id, 500, "x").status, 409);  // not where the upload stands
  EXPECT_EQ(server_.call("GET", "/storage/v1/uploads/" + id, std::nullopt, token_).json()["received"], 1000);
  put_chunk(id, 1000, content.substr(1000, 1000));
  // This chunk completes the declared size, and its reply is the stored object's metadata.
  auto done = put_chunk(id, 2000, content.substr(2000));
  ASSERT_EQ(done.status, 200);
  Json meta = done.json();
  EXPECT_EQ(meta["path"], path);
  EXPECT_EQ(meta["name"], "file one.pdf");
  EXPECT_EQ(meta["size"], content.size());
  EXPECT_EQ(meta["contentType"], "application/pdf");
  EXPECT_EQ(meta["customMetadata"]["owner"], "me");

  // The address carries no Authorization header; the download token alone grants access, and a
  // wrong token yields 404.
  std::string address = object(path) + "?alt=media&token=" + meta["downloadToken"].get<std::string>();
  auto download = http_call(server_.port(), "GET", address);
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.body, content);
  EXPECT_EQ(download.headers["content-type"], "application/pdf");
  EXPECT_EQ(http_call(server_.port(), "GET", object(path) + "?alt=media&token=wrong").status, 404);

  // Delete by the address's path: gone afterwards, and a second delete is not-found.
  EXPECT_EQ(server_.call("DELETE", object(path), std::nullopt, token_).status, 204);
  EXPECT_EQ(http_call(server_.port(), "GET", address).status, 404);
  // A second delete of the same path finds nothing and reports the storage not-found code.
  auto again = server_.call("DELETE", object(path), std::nullopt, token_);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.error(), "storage/object-not-found");
}

TEST_F(FilesTest, ListIsRecursiveAndScopedToTheFolder) {
  for (const char* p : {"a/1.txt", "a/b/2.txt", "a/b/c/3.txt", "ab/4.txt"})
    ASSERT_EQ(simple_upload("users/" + uid_ + "/" + p, p).status, 200);
  // The prefix ending in "a" matches a/ and everything below it, but not ab/4.txt, so listing
  // treats the prefix as a folder rather than a string prefix.
  auto list = server_.call("GET", "/storage/v1/list?prefix=" + text::percent_encode("users/" + uid_ + "/a"),
                           std::nullopt, token_);
  Json items = list.json()["items"];
  std::vector<std::string> names;
  for (const Json& item : items) names.push_back(item["path"]);
  std::string root = "users/" + uid_ + "/";
  EXPECT_EQ(names, (std::vector<std::string>{root + "a/1.txt", root + "a/b/2.txt", root + "a/b/c/3.txt"}));
  auto meta = server_.call("GET", object(root + "a/b/2.txt"), std::nullopt, token_).json();
  EXPECT_EQ(meta["contentType"], "text/plain");
  // Each simple upload stores its own path as content, so a/b/2.txt is 9 bytes, kept with the
  // Content-Type it was sent with.
  EXPECT_EQ(meta["size"], 9);
}

TEST_F(FilesTest, OtherAccountsFilesAndBadPathsAreRefused) {
  std::string other = server_.add_account("other@example.com");
  EXPECT_EQ(simple_upload("users/" + other + "/x.txt", "x").status, 403);
  EXPECT_EQ(server_.call("GET", "/storage/v1/list?prefix=users/" + other, std::nullopt, token_).status, 403);
  // A path containing ".." is refused as malformed (400) instead of being resolved into the other
  // account's folder.
  EXPECT_EQ(simple_upload("users/" + uid_ + "/../" + other + "/x.txt", "x").status, 400);
  // A session request that carries only a path is refused.
  EXPECT_EQ(server_.call("POST", "/storage/v1/uploads", Json{{"path", "users/" + uid_ + "/y"}}, token_).status, 400);
  EXPECT_EQ(http_call(server_.port(), "POST", "/storage/v1/o?path=users/" + uid_ + "/z", "x").status, 401);
  // One byte over 8 MiB is too large for a simple upload; larger files go through resumable
  // chunks.
  std::string too_big(8 * 1024 * 1024 + 1, 'x');
  EXPECT_EQ(simple_upload("users/" + uid_ + "/big.bin", too_big).status, 413);
}

TEST_F(FilesTest, AVerifiedEmailOwnsItsEmailFolderAndNoOtherAccountDoes) {
  // email_folder trims the address, lowercases it and turns both kinds of slash into hyphens.
  EXPECT_EQ(access::email_folder("  Me/Office\\Desk@Example.COM "), "me-office-desk@example.com");
  EXPECT_EQ(simple_upload("users/me@example.com/logos/1-logo.png", "png").status, 200);
  EXPECT_EQ(server_.call("GET", "/storage/v1/list?prefix=users/me@example.com", std::nullopt, token_).status, 200);
  EXPECT_EQ(simple_upload("users/other@example.com/logos/1-logo.png", "png").status, 403);

  // An unverified account gets no email folder, not even its own.
  server_.add_account("late@example.com", "company-admin", /*verified=*/false);
  std::string late = server_.token_for("late@example.com");
  auto upload = http_call(server_.port(), "POST", "/storage/v1/o?path=" + text::percent_encode("users/late@example.com/x.txt"), "x",
                          {{"Authorization", "Bearer " + late}, {"Content-Type", "text/plain"}});
  EXPECT_EQ(upload.status, 403);
}

TEST_F(FilesTest, TwentyMegabyteResumableUploadReportsProgressAndKeepsItsType) {
  std::string path = "users/" + uid_ + "/fleet/v1/documents/registration/big.png";
  // 20 MiB plus 5 bytes in 8 MiB chunks: two full chunks, then one of 4 MiB + 5 bytes.
  const size_t size = 20 * 1024 * 1024 + 5;
  std::string content(size, '\0');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 31) >> 3);
  auto session = server_.call("POST", "/storage/v1/uploads",
                              Json{{"path", path}, {"contentType", "image/png"}, {"size", size}}, token_);
  ASSERT_EQ(session.status, 200) << session.body;
  std::string id = session.json()["uploadId"];
  const size_t chunk = 8 * 1024 * 1024;
  Json last;
  for (size_t offset = 0; offset < size; offset += chunk) {
    auto answer = put_chunk(id, static_cast<int64_t>(offset), content.substr(offset, chunk));
    ASSERT_EQ(answer.status, 200) << answer.body;
    last = answer.json();
    // Each reply reports the bytes received so far and the declared total; the last reply also
    // carries the metadata and the download token.
    EXPECT_EQ(last["received"], std::min(size, offset + chunk));
    EXPECT_EQ(last["size"], size);
  }
  EXPECT_EQ(last["contentType"], "image/png");
  EXPECT_EQ(last["size"], size);
  auto download = http_call(server_.port(), "GET",
                            object(path) + "?alt=media&token=" + last["downloadToken"].get<std::string>());
  ASSERT_EQ(download.status, 200);
  EXPECT_EQ(download.headers["content-type"], "image/png");
  // EXPECT_TRUE is used so that a failure does not print both 20 MiB strings.
  EXPECT_TRUE(download.body == content);
}

TEST_F(FilesTest, StoredObjectsNeverSniffAndOnlyPdfAndRasterImagesOpenInPlace) {
  struct Case {
    const char* type;
    bool inline_shown;
  };
  for (Case c : {Case{"application/pdf", true}, Case{"image/png", true}, Case{"image/jpeg", true},
                 Case{"image/gif", true}, Case{"image/webp", true}, Case{"image/svg+xml", false},
                 Case{"text/html", false}, Case{"text/plain", false}, Case{"application/octet-stream", false}}) {
    SCOPED_TRACE(c.type);
    // The percent-encoded type names each object, so every case writes its own path.
    std::string path = "users/" + uid_ + "/kinds/" + text::percent_encode(c.type);
    // The body is HTML markup, which a browser could render as a page if it guessed the type from
    // the content.
    auto stored = http_call(server_.port(), "POST", "/storage/v1/o?path=" + text::percent_encode(path), "<b>x</b>",
                            {{"Authorization", "Bearer " + token_}, {"Content-Type", c.type}});
    ASSERT_EQ(stored.status, 200) << stored.body;
    auto download = http_call(server_.port(), "GET",
                              object(path) + "?alt=media&token=" + stored.json()["downloadToken"].get<std::string>());
    ASSERT_EQ(download.status, 200);
    EXPECT_EQ(download.headers["x-content-type-options"], "nosniff");
    // Only a PDF opens in the browser's viewer, which a sandboxing policy would block.
    bool pdf = std::string(c.type) == "application/pdf";
    // Every download carries a sandboxing policy except a PDF.
    EXPECT_EQ(text::starts_with(download.headers["content-security-policy"], "default-src 'none'") &&
                  download.headers["content-security-policy"].find("sandbox") != std::string::npos,
              !pdf);
    // Types marked inline come with no content-disposition, and all other types must be served as
    // attachments.
    EXPECT_EQ(download.headers.count("content-disposition") == 0, c.inline_shown) << download.headers["content-disposition"];
    if (!c.inline_shown) {
      EXPECT_TRUE(text::starts_with(download.headers["content-disposition"], "attachment"));
    }
  }
}

TEST_F(FilesTest, DeletingAnotherAccountsObjectIsRefusedAndAMissingObjectHasItsCode) {
  std::string other = server_.add_account("other@example.com");
  std::string other_token = server_.token_for("other@example.com");
  std::string theirs = "users/" + other + "/fleet/v/documents/fh1/a.pdf";
  auto stored = http_call(server_.port(), "POST", "/storage/v1/o?path=" + text::percent_encode(theirs), "%PDF",
                          {{"Authorization", "Bearer " + other_token}, {"Content-Type", "application/pdf"}});
  ASSERT_EQ(stored.status, 200);
  std::string address = object(theirs) + "?alt=media&token=" + stored.json()["downloadToken"].get<std::string>();
  // Deleting another account's object is refused with 403, and the object stays downloadable by
  // its address.
  auto refused = server_.call("DELETE", object(theirs), std::nullopt, token_);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(http_call(server_.port(), "GET", address).status, 200);  // still there

  // Deleting one's own path that was never stored reports not-found rather than forbidden.
  auto missing = server_.call("DELETE", object("users/" + uid_ + "/fleet/v/never.pdf"), std::nullopt, token_);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.error(), "storage/object-not-found");
}

}  // namespace
}  // namespace tessaro::testing
