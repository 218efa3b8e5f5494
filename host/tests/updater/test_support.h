#pragma once
// Helpers of the updater tests: scratch folders, running the real CLI tools
// (minisign, openssl, tar) with an argument vector, and a loopback HTTPS server.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaro::updater::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs a program (searched in PATH) and fails the test unless it exits 0.
void run_tool(const std::vector<std::string>& argv);

std::string read_file(const fs::path& file);
void write_file(const fs::path& file, const std::string& bytes);
std::string base64(const std::string& bytes);

// Every file, folder and link under `dir` with its content and mode, for
// byte-for-byte comparisons.
std::map<std::string, std::string> snapshot(const fs::path& dir);

// A bundle folder of the application: marker, executable and data/label.txt
// holding `label` (plus `padding` bytes of data so that a package spans several chunks).
void make_bundle(const fs::path& dir, const std::string& label, std::size_t padding = 0);
// Packs a bundle folder's contents the way a release does (tar.gz).
fs::path pack(const fs::path& bundle, const fs::path& package);

// A minisign key pair made by the minisign CLI, without a password.
struct MinisignKey {
  explicit MinisignKey(const fs::path& dir);
  // Base64 of the public-key file: the form the updater's `pubkey` setting takes.
  std::string pubkey_setting() const;
  // Signs `file`; returns the signature file's text.
  std::string sign(const fs::path& file, const std::string& trusted_comment, bool legacy = false) const;

  fs::path public_key;
  fs::path secret_key;
};

// A self-signed certificate for 127.0.0.1 made by the openssl CLI.
struct TestCertificate {
  explicit TestCertificate(const fs::path& dir);
  fs::path cert;
  fs::path key;
};

// Answers GET requests on 127.0.0.1 over TLS from a table of paths.
class HttpsServer {
 public:
  struct Route {
    std::string body;
    // Bytes actually sent before the connection closes; the Content-Length
    // header still announces the whole body.
    std::size_t send_only = SIZE_MAX;
    // When set, the answer is a 302 to this address instead of the body.
    std::string redirect_to = {};
  };

  explicit HttpsServer(const TestCertificate& certificate);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  void set(const std::string& path, Route route);
  std::string url(const std::string& path) const;
  int requests() const { return requests_.load(); }

 private:
  void serve();

  struct Tls;
  std::unique_ptr<Tls> tls_;
  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace tessaro::updater::testing
