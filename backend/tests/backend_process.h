#pragma once
// The real tessaro-backend program as a child process, for tests that crash it, restart it on the
// same data folder, or run two at once.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tessaro::testing {

// The program built next to the tests.
const char* backend_binary();

struct ProgramResult {
  int exit_code = -1;  // -1 when it ended by a signal
  int signal = 0;
  std::string out, err;
};

// Runs the program to its end with `input` on standard input.
ProgramResult run_backend_program(const std::vector<std::string>& args, const std::string& input = "",
                                  const std::map<std::string, std::string>& env = {});

class BackendProcess {
 public:
  // Starts `tessaro-backend --data DIR --port 0 [extra...]` with `env` added to the environment and
  // waits for its "listening" line (port() is then known) or for its end (port() stays 0).
  BackendProcess(const std::filesystem::path& data_dir, const std::vector<std::string>& extra_args = {},
                 const std::map<std::string, std::string>& env = {});
  ~BackendProcess();
  BackendProcess(const BackendProcess&) = delete;
  BackendProcess& operator=(const BackendProcess&) = delete;

  uint16_t port() const { return port_; }
  // Waits for the process to end and answers how it ended.
  ProgramResult wait();
  // Standard error so far (the whole of it once wait() returned).
  std::string errors() const;

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::filesystem::path err_file_;
  uint16_t port_ = 0;
  std::string out_;
  bool ended_ = false;
  ProgramResult result_;
};

}  // namespace tessaro::testing
