/*
 * Drives the application window under gtest and runs the seeded backend that window tests talk to.
 * run_window hooks on_page_loaded so the test's drive callback gets the window probe plus a
 * PageCall, which runs a script in the page and hands back its JSON result. PageTable
 * Brotli-compresses given page files into an asset table, and console_options and page_options
 * pair embedded or test assets with a fixed downloads folder. SeededBackend forks the backend on
 * kPort, waits for its log to report listening, and terminates it in the destructor. main points
 * the web view's data and cache folders at a per-process temporary home.
 */
#include "window_harness.h"

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <variant>
#include <vector>

extern char** environ;

namespace tessaro::assets {
AssetTable embedded_assets();
}

namespace tessaro::window_testing {

fs::path scratch_folder(const std::string& name) {
  // The name carries the process id and is emptied first, so leftovers from an earlier run with
  // the same id do not leak in.
  fs::path folder = fs::temp_directory_path() / ("tessaro-window-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

app::Outcome run_window(app::StartOptions options, std::function<void(shell::WindowProbe&, PageCall)> drive) {
  options.on_page_loaded = [drive](shell::WindowProbe& probe) {
    // Captures probe by reference, so a PageCall is usable only while that probe exists.
    PageCall call = [&probe](std::string body, std::function<void(json)> then) {
      probe.run_page_function(std::move(body), [then](bool ok, std::string result) {
        if (!ok) {
          ADD_FAILURE() << "page script failed: " << result;
          // A failed script records a failure but still calls then with null JSON, so the drive
          // can go on.
          then(json());
          return;
        }
        // json::parse throws if the page returns text that is not JSON.
        then(json::parse(result));
      });
    };
    drive(probe, call);
  };
  return app::run_application(options);
}

app::StartOptions console_options(const fs::path& downloads) {
  return {.assets = assets::embedded_assets(),
          .downloads = [downloads]() -> std::variant<fs::path, std::string> { return downloads; }};
}

PageTable::PageTable(const std::map<std::string, std::string>& files) {
  // With two strings per file reserved, storage never reallocates in the loop, so the strings stay
  // where entries was given them.
  storage.reserve(files.size() * 2);
  for (const auto& [path, content] : files) {
    // Sized to the encoder's worst case plus slack; BrotliEncoderCompress lowers size to the bytes
    // it actually wrote, at quality 5.
    std::string compressed(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
    std::size_t size = compressed.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                          reinterpret_cast<const uint8_t*>(content.data()), &size,
                          reinterpret_cast<uint8_t*>(compressed.data()));
    compressed.resize(size);
    storage.push_back(path);
    storage.push_back(compressed);
    // Each entry pairs the path and compressed bytes with the uncompressed length.
    entries.push_back({storage[storage.size() - 2], storage.back(), content.size()});
  }
}

app::StartOptions page_options(const PageTable& page, const fs::path& downloads) {
  return {.assets = page.table(),
          .downloads = [downloads]() -> std::variant<fs::path, std::string> { return downloads; }};
}

namespace {

// Whether a listener could take the port now (as the backend does, with SO_REUSEADDR).
// A connect() probe would not do: its ephemeral port can be this very port and
// connect to itself.
bool port_free(int port) {
  int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  int on = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // A successful bind means a listener could take the port; the socket is closed at once so the
  // port stays free.
  bool free = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return free;
}

std::string backend_binary() {
  // A non-empty TESSARO_BACKEND_BIN wins over the built-in path; with neither, the empty result is
  // reported by the constructor.
  if (const char* configured = std::getenv("TESSARO_BACKEND_BIN"); configured && *configured) return configured;
#ifdef TESSARO_BACKEND_BINARY
  return TESSARO_BACKEND_BINARY;
#else
  return {};
#endif
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

SeededBackend::SeededBackend() : data_(scratch_folder("backend")) {
  const std::string binary = backend_binary();
  // Failures are stored in failure_ instead of being thrown, and pid_ stays unset, so the
  // destructor kills nothing.
  if (binary.empty() || ::access(binary.c_str(), X_OK) != 0) {
    failure_ = "no backend binary at '" + binary + "' (set TESSARO_BACKEND_BIN)";
    return;
  }
  // The console and the policy are built for this one address, so it must be free.
  if (!port_free(kPort)) {
    failure_ = "port " + std::to_string(kPort) + " is already in use (a ./run left open?)";
    return;
  }
  const fs::path log = data_ / "backend.log";
  const std::string data = (data_ / "data").string();
  const std::string port = std::to_string(kPort);
  std::vector<std::string> args{binary, "--data", data, "--port", port, "--seed"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The demo credentials come first, and any inherited TESSARO_DEMO_ entries are dropped, so the
  // test's values are the only ones.
  std::vector<std::string> env_text{std::string("TESSARO_DEMO_EMAIL=") + kAdmin,
                                    std::string("TESSARO_DEMO_PASSWORD=") + kPassword};
  std::vector<char*> env;
  for (auto& entry : env_text) env.push_back(entry.data());
  for (char** entry = environ; *entry; ++entry) {
    if (std::string_view(*entry).starts_with("TESSARO_DEMO_")) continue;
    env.push_back(*entry);
  }
  env.push_back(nullptr);

  // fork + exec rather than posix_spawn: the backend must end with this process,
  // even when a test crashes, or it would hold the port for the next one.
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    failure_ = std::string("cannot start the backend: ") + std::strerror(errno);
    return;
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent ended before prctl took effect, no signal would come, so the child quits
    // instead.
    if (::getppid() != parent) ::_exit(127);
    // O_CLOEXEC applies only to out; the dup2 copies on stdout and stderr survive execve and write
    // into the log.
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0) ::_exit(127);
    ::execve(binary.c_str(), argv.data(), env.data());
    ::_exit(127);
  }
  pid_ = pid;
  // 600 attempts of 50 ms make the 30 s limit.
  for (int attempt = 0; attempt < 600; ++attempt) {
    if (read_text(log).find("listening on ") != std::string::npos) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped, so the destructor must not signal that pid.
      pid_ = -1;
      failure_ = "the backend ended before it answered:\n" + read_text(log);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // On timeout pid_ stays set, so the destructor still terminates and reaps the backend.
  failure_ = "the backend did not answer within 30 s:\n" + read_text(log);
}

SeededBackend::~SeededBackend() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  fs::remove_all(data_, ignored);
}

}  // namespace tessaro::window_testing

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // Keep the web view's data out of the real home folder.
  fs::path home = fs::temp_directory_path() / ("tessaro-window-home-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  // WebKit's processes may still be closing their storage: a file vanishing
  // under the removal is no test failure.
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return status;
}
