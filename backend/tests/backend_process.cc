/*
 * Runs the backend executable as a child process for tests, with its standard input and output on
 * pipes and its standard error in a temporary file. run_backend_program does everything in one
 * call: it writes the input, reads the output to its end and reaps the child. BackendProcess keeps
 * the child running instead. Its constructor reads output until a "listening" line gives the port,
 * and wait() later reaps the child and collects the rest of the output and the error file. Both
 * build the child's environment from the parent's, minus TESSARO_FAULT and any overridden names,
 * so a fault reaches a child only when a caller passes it.
 */
#include "backend_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "platform/crypto.h"

extern char** environ;

namespace tessaro::testing {

namespace {

// Copies the parent's environment but drops TESSARO_FAULT and every name that extra redefines, so
// each name appears once. It then appends extra's entries.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name != "TESSARO_FAULT" && !extra.count(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

// Starts the program with its standard input and output on pipes and its standard error in a file.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env_extra,
            const std::filesystem::path& err_file, int& in_fd, int& out_fd) {
  int in_pipe[2], out_pipe[2];
  // O_CLOEXEC keeps these pipe ends from passing into the child as they are; the child receives
  // them only through the dup2 actions, as descriptors 0 and 1.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // The child itself opens the error file on descriptor 2. The file is truncated and gets mode
  // 0600.
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv_text{backend_binary()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment(env_extra);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // argv[0] is the binary path itself, followed by the caller's arguments.
  int rc = ::posix_spawn(&pid, backend_binary(), &actions, nullptr, argv.data(), envp.data());
  // The parent closes its copies of the child's ends before any error is thrown. While out_pipe[1]
  // stayed open in the parent, reading out_fd would never reach end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (rc != 0) throw std::runtime_error(std::string("cannot start the backend: ") + std::strerror(rc));
  in_fd = in_pipe[1];
  out_fd = out_pipe[0];
  return pid;
}

// exit_code keeps -1 when the child died by a signal, and signal keeps 0 after a normal exit.
ProgramResult ended(int status) {
  ProgramResult r;
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

// Reads until end of file or a read error, so it blocks until every writer of the pipe has closed
// it.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The random 12-character id keeps concurrent test runs from sharing one file.
std::filesystem::path scratch_file(const char* what) {
  return std::filesystem::temp_directory_path() / ("tessaro-test-" + crypto::random_id(12) + "-" + what);
}

}  // namespace

const char* backend_binary() { return TESSARO_BACKEND_BINARY; }

ProgramResult run_backend_program(const std::vector<std::string>& args, const std::string& input,
                                  const std::map<std::string, std::string>& env) {
  crypto::init();
  ::signal(SIGPIPE, SIG_IGN);  // a program that ends without reading its input must not end the tests
  auto err_file = scratch_file("stderr");
  int in_fd = -1, out_fd = -1;
  pid_t pid = spawn(args, env, err_file, in_fd, out_fd);
  if (!input.empty() && ::write(in_fd, input.data(), input.size()) < 0) {
    // the program may have ended without reading; its status tells
  }
  ::close(in_fd);
  // Input is closed before output is read, so a child that reads to the end of its input can
  // finish and close its output.
  std::string out = read_all(out_fd);
  ::close(out_fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramResult r = ended(status);
  r.out = std::move(out);
  r.err = file_text(err_file);
  std::filesystem::remove(err_file);
  return r;
}

BackendProcess::BackendProcess(const std::filesystem::path& data_dir, const std::vector<std::string>& extra_args,
                               const std::map<std::string, std::string>& env) {
  crypto::init();
  err_file_ = scratch_file("stderr");
  // Port 0 lets the program choose a free port, which is then read back from its "listening" line.
  std::vector<std::string> args{"--data", data_dir.string(), "--port", "0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  int in_fd = -1;
  // The child's input is closed at once, so it sees end of input immediately.
  pid_ = spawn(args, env, err_file_, in_fd, out_fd_);
  ::close(in_fd);
  static const std::regex listening("listening on http://127\\.0\\.0\\.1:(\\d+)");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::smatch match;
  // Output accumulates in out_, and the search is repeated after each read, because the line can
  // arrive split across reads.
  while (!std::regex_search(out_, match, listening)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{out_fd_, POLLIN, 0};
    // On timeout or a poll failure the constructor returns with port_ still 0 and the child
    // possibly still running. Callers check port() and then use wait() or errors(), and the
    // destructor reaps the child.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
    char buffer[1024];
    ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
    if (n <= 0) return;  // it ended before listening
    out_.append(buffer, static_cast<size_t>(n));
  }
  // The first capture group holds the port digits.
  port_ = static_cast<uint16_t>(std::stoi(match[1].str()));
}

BackendProcess::~BackendProcess() {
  // A child that was never reaped is killed and then reaped here, so no child process outlives the
  // object.
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  std::error_code ec;
  std::filesystem::remove(err_file_, ec);
}

ProgramResult BackendProcess::wait() {
  // Later calls return the stored result without calling waitpid a second time.
  if (ended_) return result_;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ended_ = true;
  result_ = ended(status);
  // Reads whatever the child wrote after the listening line, up to end of file.
  out_ += read_all(out_fd_);
  ::close(out_fd_);
  result_.out = out_;
  result_.err = file_text(err_file_);
  return result_;
}

std::string BackendProcess::errors() const { return file_text(err_file_); }

}  // namespace tessaro::testing
