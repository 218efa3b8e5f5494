/*
 * Gives the updater tests scratch folders, child processes and a loopback TLS server. Helpers that
 * need real artifacts (key pairs, signatures, certificates, tar.gz packages) start the
 * command-line tools through run_tool, which turns a failed start or a non-zero exit into a gtest
 * failure. make_bundle builds folder trees and snapshot flattens them for comparison, while pack
 * and sign write files next to their inputs and hand them back. HttpsServer binds a kernel-chosen
 * loopback port in its constructor and answers one request per connection on its own thread from a
 * route table guarded by a mutex, until the destructor sets stopping_ and joins.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sodium.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace tessaro::updater::testing {

TempDir::TempDir() {
  // mkdtemp replaces the trailing six X characters in place with a unique suffix and creates the
  // folder, so the pattern must end with exactly those six characters.
  std::string pattern = (fs::temp_directory_path() / "tessaro-updater-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps remove_all from throwing out of a destructor, and a failed
  // cleanup is dropped.
  fs::remove_all(path_, ignored);
}

void run_tool(const std::vector<std::string>& args) {
  // The exec interface takes non-const char pointers, so the arguments are copied and argv points
  // into the copy, which must outlive the spawn call.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only stdin and stdout go to /dev/null: tools cannot wait for input, and their stderr stays
  // inherited so their error messages still reach the test log.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp looks argv[0] up in PATH, and the child inherits this process's environment.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(rc, 0) << "cannot start " << args[0];
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal fails WIFEXITED and counts as a failure, just like a non-zero exit
  // code.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0] << " failed";
}

std::string read_file(const fs::path& file) {
  // Binary mode returns the bytes unchanged, and a file that cannot be opened gives an empty
  // string.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string base64(const std::string& bytes) {
  // ENCODED_LEN counts one extra byte for the NUL that sodium_bin2base64 writes: 3 input bytes
  // give 4 characters plus 1, so the buffer is 5 bytes.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // trailing NUL
  return out;
}

// Keys are paths relative to dir, and values are decimal mode, kind and content. For example, the
// executable written by make_bundle has mode 0750 and maps to "488:file:#!/bin/sh...".
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    // symlink_status classifies the link itself, not its target, and records the link's own mode,
    // so a link is never read through.
    const auto status = it->symlink_status();
    std::string value = std::to_string(static_cast<int>(status.permissions())) + ":";
    if (fs::is_symlink(status)) value += "link:" + fs::read_symlink(it->path()).string();
    else if (fs::is_regular_file(status)) value += "file:" + read_file(it->path());
    else value += "dir";
    // Because std::map orders by path, two snapshots are equal only when they hold the same paths
    // with the same mode, kind and content.
    entries[fs::relative(it->path(), dir).string()] = value;
  }
  return entries;
}

void make_bundle(const fs::path& dir, const std::string& label, std::size_t padding) {
  fs::create_directories(dir / "data");
  // label is spliced into the JSON as is, so it is expected to need no escaping, like "0.2.0".
  write_file(dir / "bundle.json", R"({"identifier":"com.quorvia.company.desktop","version":")" + label + "\"}");
  write_file(dir / "tessaro-company", "#!/bin/sh\necho " + label + "\n");
  fs::permissions(dir / "tessaro-company", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  write_file(dir / "data" / "label.txt", label);
  // With padding 0 no padding.bin is written at all.
  if (padding) {
    std::string noise(padding, '\0');
    randombytes_buf(noise.data(), noise.size());  // incompressible, so the package stays large
    write_file(dir / "data" / "padding.bin", noise);
  }
}

fs::path pack(const fs::path& bundle, const fs::path& package) {
  // -C makes tar enter the bundle, so entries are stored relative to it as "./..." rather than
  // under the folder's own path.
  run_tool({"tar", "-czf", package.string(), "-C", bundle.string(), "."});
  return package;
}

MinisignKey::MinisignKey(const fs::path& dir) : public_key(dir / "key.pub"), secret_key(dir / "key.sec") {
  fs::create_directories(dir);
  // -W skips the password and -f overwrites any existing key files.
  run_tool({"minisign", "-G", "-W", "-f", "-p", public_key.string(), "-s", secret_key.string()});
}

std::string MinisignKey::pubkey_setting() const { return base64(read_file(public_key)); }

std::string MinisignKey::sign(const fs::path& file, const std::string& trusted_comment, bool legacy) const {
  const fs::path signature = file.string() + ".minisig";
  // -H signs a prehash of the file and -l makes a legacy signature over the raw content. The -t
  // trusted comment is covered by the signature's global part.
  std::vector<std::string> args = {"minisign", "-S", legacy ? "-l" : "-H", "-s", secret_key.string(),
                                   "-m", file.string(), "-x", signature.string(), "-t", trusted_comment};
  run_tool(args);
  return read_file(signature);
}

TestCertificate::TestCertificate(const fs::path& dir) : cert(dir / "cert.pem"), key(dir / "key.pem") {
  run_tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
            key.string(), "-out", cert.string()});
}

// Keeps OpenSSL types out of the header; the context is freed together with the server.
struct HttpsServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }
};

HttpsServer::HttpsServer(const TestCertificate& certificate) : tls_(std::make_unique<Tls>()) {
  tls_->ctx = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_file(tls_->ctx, certificate.cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(tls_->ctx, certificate.key.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("cannot load the test certificate");

  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back.
  address.sin_port = 0;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread is started last, after listener_ and port_ are set, because serve uses them.
  thread_ = std::thread([this] { serve(); });
}

HttpsServer::~HttpsServer() {
  stopping_ = true;
  // Joining before closing means the serving thread never polls a closed descriptor; stopping_ is
  // noticed within one 50 ms poll timeout.
  thread_.join();
  close(listener_);
}

void HttpsServer::set(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  // serve reads the table from its own thread, hence the lock; setting an existing path replaces
  // its route.
  routes_[path] = std::move(route);
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms timeout makes the loop recheck stopping_; timeouts and poll errors both just loop.
    if (poll(&waiting, 1, 50) <= 0) continue;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    SSL* ssl = SSL_new(tls_->ctx);
    SSL_set_fd(ssl, client);
    // A failed handshake skips the answer, but the SSL object is still freed and the client closed
    // below.
    if (SSL_accept(ssl) == 1) {
      std::string request;
      char buffer[4096];
      // Reads only up to the blank line that ends the headers; a request body is never read.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      // Counts every handshaken request, including unknown paths, so tests can tell whether any
      // request reached the server.
      ++requests_;
      std::istringstream line(request);
      std::string method, path;
      line >> method >> path;
      Route route;
      bool found = false;
      {
        std::lock_guard lock(mutex_);
        if (auto it = routes_.find(path); it != routes_.end()) {
          // The route is copied so the answer is sent without holding the lock.
          route = it->second;
          found = true;
        }
      }
      std::string head = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
      if (!found) route.body = "not found";
      // A redirect wins over the body, and clearing the body makes Content-Length 0.
      if (found && !route.redirect_to.empty()) {
        head = "HTTP/1.1 302 Found\r\nLocation: " + route.redirect_to + "\r\n";
        route.body.clear();
      }
      // Content-Length always announces the whole body, even when send_only cuts it, so the client
      // sees a short read.
      head += "Content-Length: " + std::to_string(route.body.size()) + "\r\nConnection: close\r\n\r\n";
      SSL_write(ssl, head.data(), static_cast<int>(head.size()));
      const size_t sent = std::min(route.send_only, route.body.size());
      // Several writes so the client sees several chunks.
      for (size_t offset = 0; offset < sent; offset += 16384) {
        // For example, a 40000-byte body goes out as writes of 16384, 16384 and 7232 bytes.
        const size_t n = std::min<size_t>(16384, sent - offset);
        SSL_write(ssl, route.body.data() + offset, static_cast<int>(n));
      }
      // close_notify is sent only after the whole body; a truncated answer ends with a bare TCP
      // close.
      if (sent == route.body.size()) SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(client);
  }
}

}  // namespace tessaro::updater::testing
