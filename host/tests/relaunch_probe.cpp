// Stands in for the installed application in restart_test.cpp: records where it
// runs from as the host does at start-up, says "ready", waits for a line on
// standard input (the test swaps the bundle folder meanwhile), then restarts.

#include <cstdio>
#include <string>

#include "commands/process.h"

int main() {
  const std::string executable = tessaro::commands::installed_executable_path();
  std::puts("ready");
  std::fflush(stdout);
  char line[16];
  if (!std::fgets(line, sizeof line, stdin)) return 2;
  std::fprintf(stderr, "%s\n", tessaro::commands::relaunch_executable(executable).c_str());
  return 101;
}
