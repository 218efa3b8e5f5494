/*
 * Checks the embedded asset table from fixture_assets and the shell code that serves it. The keys
 * are sorted and are found only by exact path, each entry decompresses to its source bytes, and
 * the content type comes from the file extension. It also checks that serve_asset and
 * is_app_document apply the table and the origin when the shell answers requests. Each test builds
 * its own table, so the tests share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets/asset_table.h"
#include "shell/protocol.h"

namespace tessaro::assets {
AssetTable fixture_assets();
}

namespace {

using tessaro::assets::content_type_for;
using tessaro::assets::decompress;
using tessaro::assets::find_asset;
using tessaro::assets::fixture_assets;

TEST(AssetTable, KeysAreSortedAndLookupIsExact) {
  auto table = fixture_assets();
  // The fixture holds exactly five entries, and the loop below compares each neighbouring pair, so
  // a single key out of order fails at its index.
  ASSERT_EQ(table.entries.size(), 5u);
  for (std::size_t i = 1; i < table.entries.size(); ++i) EXPECT_LT(table.entries[i - 1].path, table.entries[i].path);

  // Lookup must return the address of the stored entry itself, so the pointer stays valid for as
  // long as the table does.
  for (const auto& asset : table.entries) EXPECT_EQ(find_asset(table, asset.path), &asset) << asset.path;
  // Near misses must all fail: an empty path, the root, no leading slash, a shorter extension, a
  // trailing slash, other case, a folder prefix, an added suffix and a key past the last one.
  for (const char* missing : {"", "/", "index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "/assets",
                              "/assets/index-Ab12Cd34.js.map", "/zzz"}) {
    EXPECT_EQ(find_asset(table, missing), nullptr) << missing;
  }
}

TEST(AssetTable, DecompressesToTheOriginalBytes) {
  auto table = fixture_assets();
  EXPECT_EQ(decompress(*find_asset(table, "/assets/index-Ab12Cd34.js")), "export const answer = 42;\n");
  // The explicit length 16 keeps the embedded NUL and the bytes after it: 11 characters of text
  // plus 5 bytes; a plain C string would stop at the NUL.
  EXPECT_EQ(decompress(*find_asset(table, "/assets/icons font.woff2")), std::string("font bytes \0\1\2\xff\n", 16));
}

TEST(AssetTable, ContentTypeFollowsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-Ab12Cd34.js", "text/javascript; charset=utf-8"},
      {"/assets/index-Ef56Gh78.css", "text/css; charset=utf-8"},
      {"/docs/legal/x/Agreement.PDF", "application/pdf"},
      {"/assets/MaterialIcons-Regular.woff2", "font/woff2"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/assets/airlines.json", "application/json"},
      {"/LICENSE", "application/octet-stream"},
      {"/assets.d/readme", "application/octet-stream"},
  };
  // The uppercase .PDF maps like .pdf, so extension matching ignores case. A path with no
  // extension, or with a dot only in a folder name, falls back to application/octet-stream.
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(AssetProtocol, EntryDocumentCarriesThePolicyOthersDoNot) {
  auto table = fixture_assets();
  // The policy string passed here is attached only to the entry document; the script served below
  // gets no headers at all.
  auto entry = tessaro::shell::serve_asset(table, "default-src 'self'", "/index.html");
  EXPECT_EQ(entry.status, 200);
  EXPECT_EQ(entry.content_type, "text/html; charset=utf-8");
  ASSERT_EQ(entry.headers.size(), 1u);
  EXPECT_EQ(entry.headers[0].first, "Content-Security-Policy");
  EXPECT_EQ(entry.headers[0].second, "default-src 'self'");

  auto script = tessaro::shell::serve_asset(table, "default-src 'self'", "/assets/index-Ab12Cd34.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_TRUE(script.headers.empty());

  // Request paths are percent-decoded before lookup, so %20 finds the key that holds a space. A
  // bad escape such as %zz, or a truncated %2, answers 404.
  EXPECT_EQ(tessaro::shell::serve_asset(table, "", "/assets/icons%20font.woff2").status, 200);
  EXPECT_EQ(tessaro::shell::serve_asset(table, "", "/missing.js").status, 404);
  EXPECT_EQ(tessaro::shell::serve_asset(table, "", "/assets/%zz").status, 404);
  EXPECT_EQ(tessaro::shell::serve_asset(table, "", "/assets/%2").status, 404);
}

TEST(AssetProtocol, AppDocumentsAreThoseOfTheOriginOnly) {
  // An address counts only when its authority is exactly the origin and it carries a path. No
  // path, a longer host, user-info before an @, another scheme and about:blank are all refused.
  const std::pair<const char*, bool> cases[] = {
      {"tessaro://localhost/index.html", true},
      {"tessaro://localhost/", true},
      {"tessaro://localhost", false},
      {"tessaro://localhost.evil/index.html", false},
      {"tessaro://localhost@evil/index.html", false},
      {"http://127.0.0.1:47800/index.html", false},
      {"about:blank", false},
  };
  for (const auto& [uri, expected] : cases) {
    EXPECT_EQ(tessaro::shell::is_app_document(uri, "tessaro://localhost"), expected) << uri;
  }
}

}  // namespace
