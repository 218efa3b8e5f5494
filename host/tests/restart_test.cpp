// Restart after an update: the updater swaps the bundle folder under the
// running process and removes the previous one; the restart must start the
// executable now installed at the bundle's location.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands/process.h"

namespace {

namespace fs = std::filesystem;

fs::path scratch_folder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() / ("tessaro-restart-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The probe running from a bundle folder, with its standard input and output on pipes.
struct RunningProbe {
  pid_t pid = -1;
  int input = -1;   // the probe's standard input
  int output = -1;  // the probe's standard output

  explicit RunningProbe(const fs::path& executable) {
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    std::string program = executable.string();
    char* const argv[] = {program.data(), nullptr};
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    input = to_child[1];
    output = from_child[0];
  }
  ~RunningProbe() {
    if (input >= 0) ::close(input);
    if (output >= 0) ::close(output);
  }

  std::string read_line() const {
    std::string line;
    char c;
    while (::read(output, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Lets the probe restart; returns its exit status (or -1).
  int restart_and_wait() {
    [[maybe_unused]] auto sent = ::write(input, "go\n", 3);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
};

TEST(Restart, StartsTheNewExecutableAfterTheBundleFolderWasSwapped) {
  const fs::path root = scratch_folder("swap");
  const fs::path installed = root / "tessaro-company";
  fs::create_directories(installed);
  fs::copy_file(TESSARO_RELAUNCH_PROBE, installed / "tessaro-company");

  RunningProbe probe(installed / "tessaro-company");
  ASSERT_GT(probe.pid, 0);
  ASSERT_EQ(probe.read_line(), "ready");

  // The new version: an executable that notes that it was started.
  const fs::path incoming = root / "incoming";
  fs::create_directories(incoming);
  {
    std::ofstream script(incoming / "tessaro-company");
    script << "#!/bin/sh\necho new > '" << (root / "started").string() << "'\n";
  }
  fs::permissions(incoming / "tessaro-company", fs::perms::owner_all);

  // Swapped in the way the updater does it: the previous bundle goes into a
  // staging folder that is then removed while the old process still runs.
  fs::create_directories(root / "staging");
  fs::rename(installed, root / "staging" / "bundle");
  fs::rename(incoming, installed);
  fs::remove_all(root / "staging");

  EXPECT_EQ(probe.restart_and_wait(), 0);
  EXPECT_EQ(read_text(root / "started"), "new\n");
  fs::remove_all(root);
}

TEST(Restart, ReportsAnUnknownOrMissingExecutable) {
  EXPECT_EQ(tessaro::commands::relaunch_executable(""),
            "cannot restart: the executable's location was not known at start-up");
  const fs::path missing = scratch_folder("missing") / "tessaro-company";
  EXPECT_EQ(tessaro::commands::relaunch_executable(missing.string()),
            "cannot restart " + missing.string() + ": No such file or directory");
  fs::remove_all(missing.parent_path());
}

TEST(Restart, LinkOfAReplacedFileNamesThePathItWasInstalledAt) {
  EXPECT_EQ(tessaro::commands::installed_executable_path("/opt/tessaro-company/tessaro-company (deleted)"),
            "/opt/tessaro-company/tessaro-company");
  EXPECT_EQ(tessaro::commands::installed_executable_path("/opt/tessaro-company/tessaro-company"),
            "/opt/tessaro-company/tessaro-company");
}

}  // namespace
