// The one embedded document a page may open outside the window, and the
// private copy handed to the system's viewer (the launcher is recorded).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/config.h"
#include "assets/asset_table.h"
#include "shell/document_viewer.h"
#include "shell/navigation.h"

namespace tessaro::assets {
AssetTable fixture_assets();
}

namespace {

namespace fs = std::filesystem;
using tessaro::shell::NavigationDecision;
using tessaro::shell::new_window_request;
using tessaro::shell::ViewerCopies;

// Origin and viewer path passed to new_window_request; the refused cases show the path is compared
// as given, with no decoding, case folding or dot-segment removal.
constexpr const char* kOrigin = "tessaro://localhost";
constexpr const char* kAgreement =
    "/docs/legal/commercial-partners/KORVANE_Master_Commercial_Partner_Agreement_FINAL_EN_WEB.pdf";

// Only the exact origin joined to the exact path opens in the viewer. A query, fragment, trailing
// slash, dot segment, escaped dot, other case, look-alike host, blob or file wrapper, the bare
// path and an empty address are each refused.
TEST(DocumentViewer, NewWindowsOpenOnlyTheAgreementInTheViewerAndWebAddressesInTheBrowser) {
  const std::string agreement = std::string(kOrigin) + kAgreement;
  const std::pair<std::string, NavigationDecision> cases[] = {
      {agreement, NavigationDecision::OpenInViewer},
      {"https://www.example.com/terms.pdf", NavigationDecision::OpenInBrowser},
      // Every other address of the application scheme stays refused.
      {"tessaro://localhost/index.html", NavigationDecision::Refuse},
      {"tessaro://localhost/docs/legal/commercial-partners/other.pdf", NavigationDecision::Refuse},
      {"tessaro://localhost/docs/legal/commercial-partners/", NavigationDecision::Refuse},
      {agreement + "?download=1", NavigationDecision::Refuse},
      {agreement + "#page=2", NavigationDecision::Refuse},
      {agreement + "/", NavigationDecision::Refuse},
      {"tessaro://localhost/docs/legal/commercial-partners/../commercial-partners/"
       "KORVANE_Master_Commercial_Partner_Agreement_FINAL_EN_WEB.pdf",
       NavigationDecision::Refuse},
      {"tessaro://localhost/docs/legal/commercial-partners/KORVANE_Master_Commercial_Partner_Agreement_FINAL_EN_WEB%2Epdf",
       NavigationDecision::Refuse},
      {"tessaro://localhost/DOCS/legal/commercial-partners/KORVANE_Master_Commercial_Partner_Agreement_FINAL_EN_WEB.pdf",
       NavigationDecision::Refuse},
      {"tessaro://localhost.evil" + std::string(kAgreement), NavigationDecision::Refuse},
      {"tessaro://evil" + std::string(kAgreement), NavigationDecision::Refuse},
      {std::string("blob:") + agreement, NavigationDecision::Refuse},
      {std::string("file://") + kAgreement, NavigationDecision::Refuse},
      {kAgreement, NavigationDecision::Refuse},
      {"", NavigationDecision::Refuse},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(new_window_request(uri, kOrigin, kAgreement), expected) << uri;
  // Without a viewer document nothing of the scheme opens.
  EXPECT_EQ(new_window_request(agreement, kOrigin, ""), NavigationDecision::Refuse);
}

TEST(DocumentViewer, TheBuildNamesTheAgreementAsItsViewerDocument) {
  EXPECT_EQ(tessaro::app::host_config().viewer_document, kAgreement);
}

// Binary read so the copy's bytes compare equal to the decompressed asset, NUL bytes included.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path scratch(const char* name) {
  // The process id in the name keeps concurrent runs apart, and the folder is removed first so
  // nothing left from an earlier run can satisfy the checks.
  fs::path folder = fs::temp_directory_path() / ("tessaro-viewer-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(DocumentViewer, TheViewerGetsAPrivateCopyThatIsRemovedWithTheRun) {
  const auto table = tessaro::assets::fixture_assets();
  constexpr const char* kDocument = "/docs/agreement.pdf";
  const auto* asset = tessaro::assets::find_asset(table, kDocument);
  ASSERT_NE(asset, nullptr) << "the fixture table holds a PDF";
  // decompress is dereferenced here, so it must hold a value for this asset; the copy is compared
  // against these bytes.
  const std::string original = *tessaro::assets::decompress(*asset);
  const fs::path parent = scratch("copies");
  std::vector<fs::path> launched;
  std::optional<fs::path> folder;
  {
    ViewerCopies copies(parent);
    // A launcher answers nullopt when it succeeds; a string is its error, which open passes back
    // in the result.
    auto record = [&launched](const fs::path& file) -> std::optional<std::string> {
      launched.push_back(file);
      return std::nullopt;
    };
    // Opening twice launches twice and yields two distinct files, each keeping the asset's base
    // name agreement.pdf.
    auto first = copies.open(table, kDocument, record);
    auto second = copies.open(table, kDocument, record);
    ASSERT_TRUE(first.file && second.file) << first.error << second.error;
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], *first.file);
    EXPECT_NE(*first.file, *second.file) << "a viewer still holding the first copy keeps it";
    EXPECT_EQ(first.file->filename(), "agreement.pdf");
    EXPECT_EQ(read_file(*first.file), original);
    // The copies folder sits directly in the given parent, with mode 0700 on the folder and 0600
    // on each file, so only the owner can read them.
    folder = copies.folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->parent_path(), parent);
    struct stat info{};
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(first.file->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A launcher that fails, and a path the table does not hold, answer an error.
    auto refused = copies.open(table, kDocument, [](const fs::path&) -> std::optional<std::string> {
      return "no application for application/pdf";
    });
    // With a failing launcher no file is reported, and the launcher's message becomes the error
    // exactly as given.
    EXPECT_FALSE(refused.file);
    EXPECT_EQ(refused.error, "no application for application/pdf");
    auto missing = copies.open(table, "/docs/other.pdf", record);
    EXPECT_FALSE(missing.file);
    // A path missing from the table never reaches the launcher, so the launch count stays at two.
    EXPECT_EQ(launched.size(), 2u);
  }
  // Leaving the scope destroys ViewerCopies, and with it the folder and every copy inside it.
  EXPECT_FALSE(fs::exists(*folder));
  // The parent belongs to the test, which removes it; only the private folder is removed by
  // ViewerCopies.
  fs::remove_all(parent);
}

}  // namespace
