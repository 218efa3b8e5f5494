// Replacing the bundle folder: the swap, and refusals that leave it untouched.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <vector>

#include "commands/updater/bundle_installer.h"
#include "commands/updater/update_error.h"
#include "test_support.h"

namespace tessaro::updater {
namespace {

using namespace testing;

// One member of a hand-made package: what GNU tar would never refuse to write.
struct Member {
  // The path exactly as written into the entry header, so "../" parts and absolute paths reach the
  // installer untouched.
  std::string name;
  mode_t type = AE_IFREG;
  std::string content;  // file bytes, or a link's target
  // -1 means the header size equals the content length; any other value makes the header disagree
  // with the bytes written.
  std::int64_t declared_size = -1;  // header size when it should differ from the content
};

// The bundle's three members, then `extra`, written as a tar.gz with libarchive.
fs::path write_package(const fs::path& file, std::vector<Member> extra, bool with_bundle = true) {
  // The base members are a root folder, a bundle.json carrying the expected identifier, and the
  // executable. A case that passes `with_bundle` false supplies its own versions of these instead.
  std::vector<Member> members;
  if (with_bundle) {
    members = {{"./", AE_IFDIR, "", -1},
               {"./bundle.json", AE_IFREG, R"({"identifier":"com.quorvia.company.desktop"})", -1},
               {"./tessaro-company", AE_IFREG, "#!/bin/sh\n", -1}};
  }
  // Extra members come after the bundle's, so a hostile entry follows valid ones in the archive.
  members.insert(members.end(), extra.begin(), extra.end());
  archive* out = archive_write_new();
  archive_write_add_filter_gzip(out);
  archive_write_set_format_pax_restricted(out);
  EXPECT_EQ(archive_write_open_filename(out, file.c_str()), ARCHIVE_OK);
  for (const auto& m : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, m.name.c_str());
    archive_entry_set_filetype(entry, m.type);
    // Folders and the executable get 0755, and every other member gets 0644.
    archive_entry_set_perm(entry, m.type == AE_IFDIR || m.name.ends_with("tessaro-company") ? 0755 : 0644);
    if (m.type == AE_IFLNK) archive_entry_set_symlink(entry, m.content.c_str());
    // A member named exactly "hardlink" becomes a hard link whose target is its content, and it
    // carries no data of its own.
    if (m.type == AE_IFREG && !m.content.empty() && m.name == "hardlink") archive_entry_set_hardlink(entry, m.content.c_str());
    const bool has_data = m.type == AE_IFREG && m.name != "hardlink";
    // For "escaped" this is 7. For the 4096-byte member it is 4096, which exceeds the 4000-byte
    // cap in its case.
    archive_entry_set_size(entry, has_data ? (m.declared_size >= 0 ? m.declared_size : static_cast<std::int64_t>(m.content.size())) : 0);
    archive_write_header(out, entry);
    if (has_data) archive_write_data(out, m.content.data(), m.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(out);
  archive_write_free(out);
  return file;
}

class BundleInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from an installed bundle labelled "old", and its snapshot is the reference
    // that refusals must leave unchanged.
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

  // The installed tree must match the packed source exactly, with nothing of the old bundle kept.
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
  // The packages are refused for three different reasons: bytes that are not gzip, an archive
  // lacking the bundle files, and a bundle whose identifier belongs to another application.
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
    // One entry in the parent folder means no staging or temporary folder was left beside the
    // bundle.
    EXPECT_EQ(std::distance(fs::directory_iterator(installed.parent_path()), fs::directory_iterator()), 1) << c.name;
  }
}

TEST_F(BundleInstaller, UnpacksOnlyPlainFilesAndFoldersInsideTheBundle) {
  const fs::path work = tmp.path() / "work";
  const fs::path outside = tmp.path() / "outside";
  fs::create_directories(work);
  struct Case {
    const char* name;
    std::vector<Member> members;
    bool with_bundle = true;
    // Cases that do not name limits use the installer's defaults.
    UnpackLimits limits = {};
  };
  std::vector<Member> many;
  // Twelve files plus the bundle's own members exceed `max_entries` of 10.
  for (int i = 0; i < 12; ++i) many.push_back({"./data/f" + std::to_string(i), AE_IFREG, "x", -1});
  const Case cases[] = {
      {"a member climbing out", {{"./data/../../outside", AE_IFREG, "escaped", -1}}},
      {"an absolute member", {{outside.string(), AE_IFREG, "escaped", -1}}},
      {"a symlink pointing out", {{"./data", AE_IFLNK, outside.string(), -1}}},
      {"a hard link pointing out", {{"hardlink", AE_IFREG, outside.string(), -1}}},
      {"the executable as a symlink",
       {{"./", AE_IFDIR, "", -1},
        {"./bundle.json", AE_IFREG, R"({"identifier":"com.quorvia.company.desktop"})", -1},
        {"./tessaro-company", AE_IFLNK, "/bin/sh", -1}},
       false},
      {"a device", {{"./data/tty", AE_IFCHR, "", -1}}},
      {"more files than the cap", many, true, {.max_bytes = 1 << 20, .max_entries = 10}},
      {"more bytes than the cap", {{"./data/big", AE_IFREG, std::string(4096, 'b'), -1}}, true,
       {.max_bytes = 4000, .max_entries = 100}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes its own package file, p1 to p8, so an earlier package cannot be reused.
    const fs::path package = write_package(work / ("p" + std::to_string(++n) + ".tar.gz"), c.members, c.with_bundle);
    EXPECT_THROW(install_bundle(package, installed, c.limits), UpdateError);
    EXPECT_EQ(snapshot(installed), before);
    // `symlink_status` also catches a dangling link created at `outside`, which `status` would
    // report as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    EXPECT_EQ(std::distance(fs::directory_iterator(installed.parent_path()), fs::directory_iterator()), 1);
  }
  // The same writer with nothing hostile gives a bundle that installs.
  install_bundle(write_package(work / "plain.tar.gz", {{"./data/", AE_IFDIR, "", -1}, {"./data/a.txt", AE_IFREG, "a", -1}}),
                 installed);
  EXPECT_EQ(read_file(installed / "data" / "a.txt"), "a");
  // After installing, `is_bundle` must still recognise the folder as a bundle.
  EXPECT_TRUE(is_bundle(installed));
}

TEST_F(BundleInstaller, NeverReplacesAFolderThatIsNotABundle) {
  // A build folder or a system folder holding the executable must not be swapped away.
  const fs::path folder = tmp.path() / "bin";
  fs::create_directories(folder);
  // The folder holds the executable but no bundle.json, so `install_bundle` must throw and leave
  // it exactly as it was.
  write_file(folder / "tessaro-company", "binary");
  const auto folder_before = snapshot(folder);
  make_bundle(tmp.path() / "new", "new");

  EXPECT_THROW(install_bundle(pack(tmp.path() / "new", tmp.path() / "new.tar.gz"), folder), UpdateError);
  EXPECT_EQ(snapshot(folder), folder_before);
}

}  // namespace
}  // namespace tessaro::updater
