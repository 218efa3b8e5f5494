/*
 * Checks how CSV exports are named and written. `safe_file_name` sanitises the wished name.
 * `choose_free_path` picks a free candidate through an injected existence check and a process id.
 * `save_csv` writes into the folder a `DownloadsLookup` yields and reports either the saved path
 * or an error text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "commands/save_csv.h"

namespace {

namespace fs = std::filesystem;
using tessaro::commands::choose_free_path;
using tessaro::commands::DownloadsLookup;
using tessaro::commands::safe_file_name;
using tessaro::commands::save_csv;

TEST(SaveCsvName, EveryUnsafeCharacterBecomesOneUnderscore) {
  const std::pair<const char*, const char*> cases[] = {
      {"tessaro-reservations-2024-05-01.csv", "tessaro-reservations-2024-05-01.csv"},
      {"../etc/passwd", ".._etc_passwd"},
      {"a\\b:c\"d'e", "a_b_c_d_e"},
      {"Résumé x", "R_sum__x"},  // seven characters, two accented and one blank
      {"📅 plan.csv", "__plan.csv"},
      {"", ""},
  };
  // Replacement is per character, not per byte. "é" is two bytes in UTF-8 yet gives one
  // underscore, and the emoji plus the blank give "__". Dots and hyphens are kept, and an empty
  // name stays empty.
  for (const auto& [wished, safe] : cases) EXPECT_EQ(safe_file_name(wished), safe) << wished;
}

// Candidates chosen when the names in `taken` exist in folder "/d".
std::string choose(const char* name, std::set<std::string> taken) {
  // Only the file name is compared against `taken`, so folder "/d" is never touched on disk.
  auto exists = [&](const fs::path& path) { return taken.count(path.filename().string()) > 0; };
  // 4242 stands in for the process id used once every numbered candidate is taken.
  return choose_free_path("/d", name, exists, 4242).filename().string();
}

TEST(SaveCsvName, CollisionsGetTheNextNumberedCandidate) {
  EXPECT_EQ(choose("report.csv", {}), "report.csv");
  // The number goes before the last extension: "report.csv" becomes "report (1).csv", and
  // "archive.tar.gz" becomes "archive.tar (1).gz".
  EXPECT_EQ(choose("report.csv", {"report.csv"}), "report (1).csv");
  EXPECT_EQ(choose("report.csv", {"report.csv", "report (1).csv"}), "report (2).csv");
  EXPECT_EQ(choose("archive.tar.gz", {"archive.tar.gz"}), "archive.tar (1).gz");
  EXPECT_EQ(choose("notes", {}), "notes");
  // A name with no extension is kept as is while free, but gains ".csv" once it collides.
  EXPECT_EQ(choose("notes", {"notes"}), "notes (1).csv");
  // A leading dot does not start an extension, and ".." is replaced by "export" before numbering.
  EXPECT_EQ(choose(".hidden", {".hidden"}), ".hidden (1).csv");
  EXPECT_EQ(choose("..", {".."}), "export (1).csv");
  // A trailing dot counts as an empty extension, so the dot stays at the end.
  EXPECT_EQ(choose("report.", {"report."}), "report (1).");
}

TEST(SaveCsvName, AfterAllNumberedCandidatesTheProcessIdIsUsed) {
  std::set<std::string> taken{"r.csv"};
  // Candidates (1) to (9999) are all taken here, which forces the process id fallback
  // "r-4242.csv".
  for (int i = 1; i <= 9999; ++i) taken.insert("r (" + std::to_string(i) + ").csv");
  EXPECT_EQ(choose("r.csv", taken), "r-4242.csv");
  taken.erase("r (9999).csv");
  // Freeing only (9999) shows that it is the last numbered candidate tried before the fallback.
  EXPECT_EQ(choose("r.csv", taken), "r (9999).csv");
}

class SaveCsvFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name combines the process id and the test name, so each test has its own tree.
    root_ = fs::temp_directory_path() / ("tessaro-save-csv-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    downloads_ = root_ / "home" / "Downloads";
  }
  void TearDown() override {
    // Write permission is restored first, because one test makes Downloads read-only and removal
    // would fail otherwise. Downloads may never have been created, hence the ignored error code.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    std::error_code ignored;
    fs::permissions(downloads_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_);
  }
  DownloadsLookup lookup() const {
    // The lookup always yields this folder; the string alternative of the variant carries a lookup
    // error instead.
    return [folder = downloads_]() -> std::variant<fs::path, std::string> { return folder; };
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
  }

  fs::path root_;
  fs::path downloads_;
};

TEST_F(SaveCsvFiles, WritesIntoDownloadsCreatingItAndNeverReplaces) {
  // An empty wished name gives "tessaro-reservations.csv". Downloads does not exist yet and must
  // be created. The bytes, CRLF included, are read back unchanged.
  auto first = save_csv(lookup(), "", "a,b\r\n1,2\r\n");
  ASSERT_TRUE(first.ok) << first.text;
  EXPECT_EQ(first.text, (downloads_ / "tessaro-reservations.csv").string());
  EXPECT_EQ(read(first.text), "a,b\r\n1,2\r\n");

  auto second = save_csv(lookup(), "", "second");
  ASSERT_TRUE(second.ok) << second.text;
  EXPECT_EQ(second.text, (downloads_ / "tessaro-reservations (1).csv").string());
  // The second save took the numbered name and left the first file's content intact.
  EXPECT_EQ(read(first.text), "a,b\r\n1,2\r\n");

  auto escaped = save_csv(lookup(), "../outside/x.csv", "x");
  ASSERT_TRUE(escaped.ok) << escaped.text;
  // Path separators became underscores, so the file stays inside Downloads and nothing is created
  // beside it.
  EXPECT_EQ(escaped.text, (downloads_ / ".._outside_x.csv").string());
  EXPECT_FALSE(fs::exists(root_ / "home" / "outside"));
}

TEST_F(SaveCsvFiles, AFolderNamedLikeTheFileCountsAsTaken) {
  fs::create_directories(downloads_ / "report.csv");
  auto result = save_csv(lookup(), "report.csv", "x");
  ASSERT_TRUE(result.ok) << result.text;
  EXPECT_EQ(result.text, (downloads_ / "report (1).csv").string());
}

// A dangling link counts as taken, so existence is judged without following links. Nothing is
// written through either link: the target stays absent and "kept.csv" keeps its content.
TEST_F(SaveCsvFiles, ALinkAtTheNameCountsAsTakenAndIsNeverFollowed) {
  fs::create_directories(downloads_);
  const fs::path target = root_ / "elsewhere.csv";
  fs::create_symlink(target, downloads_ / "dangling.csv");  // points at nothing
  std::ofstream(root_ / "kept.csv") << "kept";
  fs::create_symlink(root_ / "kept.csv", downloads_ / "live.csv");
  for (const char* name : {"dangling", "live"}) {
    SCOPED_TRACE(name);
    auto result = save_csv(lookup(), std::string(name) + ".csv", "x");
    ASSERT_TRUE(result.ok) << result.text;
    EXPECT_EQ(result.text, (downloads_ / (std::string(name) + " (1).csv")).string());
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(read(root_ / "kept.csv"), "kept");
}

TEST_F(SaveCsvFiles, ReadOnlyDownloadsAnswersTheWriteFailure) {
  fs::create_directories(downloads_);
  fs::permissions(downloads_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Root ignores folder permissions: write as an unprivileged user meanwhile.
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    // Only when running as root, the effective user is switched for the save. It is switched back
    // before the checks below so that TearDown runs with the original privileges.
    ASSERT_EQ(::seteuid(65534), 0);
  }
  auto result = save_csv(lookup(), "report.csv", "x");
  if (as_root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  EXPECT_FALSE(result.ok);
  // The failure text is "Unable to save CSV: " followed by the system error, and no partial file
  // is left in the folder.
  EXPECT_EQ(result.text, "Unable to save CSV: Permission denied");
  EXPECT_TRUE(fs::is_empty(downloads_));
}

TEST_F(SaveCsvFiles, DownloadsThatCannotBeFoundOrCreatedAreReported) {
  DownloadsLookup unknown = []() -> std::variant<fs::path, std::string> { return std::string("no home folder"); };
  auto missing = save_csv(unknown, "a.csv", "x");
  EXPECT_FALSE(missing.ok);
  // A failed lookup is reported with the "Unable to locate Downloads: " prefix around its own
  // message.
  EXPECT_EQ(missing.text, "Unable to locate Downloads: no home folder");

  // A plain file where "home" should be makes creating Downloads fail.
  std::ofstream(root_ / "home") << "a file where a folder should be";
  auto blocked = save_csv(lookup(), "a.csv", "x");
  EXPECT_FALSE(blocked.ok);
  // `rfind` at position 0 checks only the prefix, since the system error text after it may vary.
  EXPECT_EQ(blocked.text.rfind("Unable to prepare Downloads: ", 0), 0u) << blocked.text;
}

}  // namespace
