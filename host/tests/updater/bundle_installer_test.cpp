// Replacing the bundle folder: the swap, and refusals that leave it untouched.
#include <gtest/gtest.h>

#include "commands/updater/bundle_installer.h"
#include "commands/updater/update_error.h"
#include "test_support.h"

namespace tessaro::updater {
namespace {

using namespace testing;

class BundleInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    installed = tmp.path() / "opt" / "tessaro-company";
    make_bundle(installed, "old");
    before = snapshot(installed);
  }
  TempDir tmp;
  fs::path installed;
  std::map<std::string, std::string> before;
};

TEST_F(BundleInstaller, SwapsTheNewBundleInAndLeavesNothingBehind) {
  make_bundle(tmp.path() / "new", "new");
  install_bundle(pack(tmp.path() / "new", tmp.path() / "new.tar.gz"), installed);

  EXPECT_EQ(snapshot(installed), snapshot(tmp.path() / "new"));
  EXPECT_EQ(read_file(installed / "data" / "label.txt"), "new");
  // Only the bundle itself remains in its parent folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(installed.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(BundleInstaller, RefusalsLeaveTheInstallationUntouched) {
  struct Case {
    const char* name;
    std::function<fs::path()> package;
  };
  const fs::path work = tmp.path() / "work";
  fs::create_directories(work);
  const Case cases[] = {
      {"not an archive", [&] { write_file(work / "junk.tar.gz", "not gzip"); return work / "junk.tar.gz"; }},
      {"archive without a bundle",
       [&] {
         fs::create_directories(work / "other");
         write_file(work / "other" / "readme.txt", "hello");
         return pack(work / "other", work / "other.tar.gz");
       }},
      {"bundle of another application",
       [&] {
         make_bundle(work / "foreign", "foreign");
         write_file(work / "foreign" / "bundle.json", R"({"identifier":"org.example.other"})");
         return pack(work / "foreign", work / "foreign.tar.gz");
       }},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(install_bundle(c.package(), installed), UpdateError) << c.name;
    EXPECT_EQ(snapshot(installed), before) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(installed.parent_path()), fs::directory_iterator()), 1) << c.name;
  }
}

TEST_F(BundleInstaller, NeverReplacesAFolderThatIsNotABundle) {
  // A build folder or a system folder holding the executable must not be swapped away.
  const fs::path folder = tmp.path() / "bin";
  fs::create_directories(folder);
  write_file(folder / "tessaro-company", "binary");
  const auto folder_before = snapshot(folder);
  make_bundle(tmp.path() / "new", "new");

  EXPECT_THROW(install_bundle(pack(tmp.path() / "new", tmp.path() / "new.tar.gz"), folder), UpdateError);
  EXPECT_EQ(snapshot(folder), folder_before);
}

}  // namespace
}  // namespace tessaro::updater
