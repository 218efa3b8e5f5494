// The updater module end to end through its page commands: a feed and packages
// served over HTTPS on loopback with a test certificate, signatures made by the
// minisign CLI, a scratch installation that must change only for a good update.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <sstream>
#include <atomic>
#include <memory>
#include <thread>

#include "commands/updater/updater_commands.h"
#include "shell/commands.h"
#include "test_support.h"

namespace tessaro::updater {
namespace {

using namespace testing;
using shell::Json;

// ok and value come from the final answer, and events holds every message sent before it, in
// arrival order.
struct CallResult {
  bool ok = false;
  Json value;
  std::vector<Json> events;
};

// Invokes a command as the bridge would and waits for its answer.
CallResult call(const shell::CommandRegistry& registry, const std::string& name, Json args = Json::object()) {
  // Shared by both callbacks and the waiter through shared_ptr, so it stays alive as long as any
  // holder, even if the handler keeps its Reply after answering.
  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    CallResult result;
  };
  auto pending = std::make_shared<Pending>();
  shell::CallTarget target{
      [pending](bool ok, Json value) {
        std::lock_guard lock(pending->mutex);
        pending->result.ok = ok;
        pending->result.value = std::move(value);
        pending->answered = true;
        // The waiter checks answered under the same mutex, so an answer given before the wait
        // starts is not lost.
        pending->done.notify_all();
      },
      [pending](Json message) {
        std::lock_guard lock(pending->mutex);
        // Events are stored under the same mutex, so any event delivered before the answer is in
        // the result that is returned.
        pending->result.events.push_back(std::move(message));
      },
      {}};
  const shell::CommandHandler* handler = registry.find(name);
  if (!handler) {
    ADD_FAILURE() << "no handler for " << name;
    // An unknown command gives a default result with ok false.
    return {};
  }
  (*handler)(args, shell::Reply(std::move(target)));
  std::unique_lock lock(pending->mutex);
  // Works whether the handler answers inline or from another thread; the predicate also covers
  // spurious wakeups.
  pending->done.wait(lock, [&] { return pending->answered; });
  return pending->result;
}

// Plain HTTP on loopback answering every request with one body; counts requests.
class PlainHttpServer {
 public:
  explicit PlainHttpServer(std::string body) : body_(std::move(body)) {
    // The address stays zero-initialised, port 0 included, so the kernel picks the port, as in
    // HttpsServer.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 8);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const int client = ::accept(socket_, nullptr, nullptr);
        if (client < 0) continue;
        // Counted on accept, before anything is read, so any connection at all shows up in
        // requests().
        ++requests_;
        char buffer[4096];
        // A single recv drains the request, whose content is ignored; every path gets the same
        // body.
        [[maybe_unused]] auto received = ::recv(client, buffer, sizeof buffer, 0);
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
        // MSG_NOSIGNAL keeps a client that already closed from raising SIGPIPE in the test
        // process.
        [[maybe_unused]] auto sent = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
      }
    });
  }
  ~PlainHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests() const { return requests_; }

 private:
  std::string body_;
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// Every publish serves the package under this path.
constexpr const char* kPackagePath = "/tessaro-company-0.2.0.tar.gz";

// What the release site publishes, plus the settings the build runs with.
struct Publication {
  Json feed;
  std::string package;
  std::size_t send_only = SIZE_MAX;
  UpdaterSettings settings;
};

class UpdaterFlow : public ::testing::Test {
 protected:
  // Members are built in declaration order, and tmp comes first because the certificate, both keys
  // and the server's certificate all live under tmp.path().
  UpdaterFlow()
      : certificate(tmp.path()), server(certificate), key(tmp.path() / "key"), other_key(tmp.path() / "other-key") {
    // installed sits alone in opt, so entries_beside_installation can expect exactly one entry.
    installed = tmp.path() / "opt" / "tessaro-company";
    make_bundle(installed, "0.1.12");
    // Each refused case must leave the installation equal to this snapshot.
    before = snapshot(installed);
    // 200 KiB of random padding takes 204800 / 16384, so at least 13 server writes, which yields
    // several Progress events.
    make_bundle(tmp.path() / "new", "0.2.0", 200 * 1024);
    package = read_file(pack(tmp.path() / "new", tmp.path() / "new.tar.gz"));
    // The older package is used only by the comment-swap case.
    make_bundle(tmp.path() / "older", "0.1.5");
    older_package = read_file(pack(tmp.path() / "older", tmp.path() / "older.tar.gz"));
  }

  std::string signature(const std::string& bytes, const std::string& comment, const MinisignKey& by,
                        bool legacy = false) {
    // A new file name per signature (signed-1, signed-2, ...) keeps each .minisig separate.
    const fs::path file = tmp.path() / ("signed-" + std::to_string(++signed_files));
    write_file(file, bytes);
    return by.sign(file, comment, legacy);
  }

  Publication good_release() {
    Publication p;
    p.package = package;
    // The feed's signature field holds base64 of the whole .minisig text, and the trusted comment
    // names version 0.2.0, matching the feed's version.
    p.feed = {{"version", "0.2.0"},
              {"notes", "Faster reservations list."},
              {"pub_date", "2025-03-01T12:00:00Z"},
              {"platforms",
               {{"linux-x86_64-bundle",
                 {{"url", server.url(kPackagePath)},
                  {"signature", base64(signature(package, "timestamp:1740830400\tfile:tessaro-company-0.2.0.tar.gz\t"
                                                           "version:0.2.0",
                                                 key))}}}}}};
    p.settings.endpoint = server.url("/latest.json");
    p.settings.pubkey = key.pubkey_setting();
    // 0.1.12 is older than the feed's 0.2.0, so check offers the update.
    p.settings.running_version = "0.1.12";
    p.settings.target = "linux-x86_64";
    p.settings.bundle_type = "bundle";
    p.settings.install_dir = installed;
    // Trusting only the test certificate makes HTTPS work against this server.
    p.settings.ca_file = certificate.cert;
    return p;
  }

  void set_signature(Publication& p, const std::string& text) {
    // Replaces only the signature and keeps the url and the package bytes.
    p.feed["platforms"]["linux-x86_64-bundle"]["signature"] = base64(text);
  }

  // Publishes and registers the module; the registry outlives every call made on it.
  std::unique_ptr<shell::CommandRegistry> publish(const Publication& p) {
    // The feed route keeps the default send_only, while the package route carries the
    // publication's truncation.
    server.set("/latest.json", {p.feed.dump()});
    server.set(kPackagePath, {p.package, p.send_only});
    auto registry = std::make_unique<shell::CommandRegistry>();
    // Each publish builds a new registry so the publication's settings apply, while the routes on
    // the shared server are replaced.
    register_updater_commands(*registry, p.settings);
    return registry;
  }

  // One entry means no staging or backup folder was left next to the installation.
  std::size_t entries_beside_installation() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(installed.parent_path()), fs::directory_iterator()));
  }

  TempDir tmp;
  TestCertificate certificate;
  HttpsServer server;
  MinisignKey key;
  MinisignKey other_key;
  fs::path installed;
  std::map<std::string, std::string> before;
  std::string package;
  std::string older_package;
  int signed_files = 0;
};

TEST_F(UpdaterFlow, OffersDownloadsAndInstallsASignedUpdate) {
  auto registry = publish(good_release());

  CallResult check = call(*registry, "plugin:updater|check");
  ASSERT_TRUE(check.ok) << check.value;
  EXPECT_EQ(check.value["version"], "0.2.0");
  EXPECT_EQ(check.value["body"], "Faster reservations list.");
  EXPECT_EQ(check.value["currentVersion"], "0.1.12");
  // rid is the handle that the later install and close calls pass back.
  ASSERT_TRUE(check.value["rid"].is_number_unsigned());

  CallResult install = call(*registry, "plugin:updater|download_and_install",
                            {{"rid", check.value["rid"]}, {"restartAfterInstall", true}});
  ASSERT_TRUE(install.ok) << install.value;

  // Started with the announced length, one Progress per chunk adding up to the package, then Finished.
  ASSERT_GE(install.events.size(), 4u);
  // contentLength equals the package size because the server announces the whole body.
  EXPECT_EQ(install.events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(install.events.back(), (Json{{"event", "Finished"}}));
  std::uint64_t received = 0;
  // Every event between Started and Finished must be Progress, and their chunk lengths must add up
  // to the package size.
  for (size_t i = 1; i + 1 < install.events.size(); ++i) {
    ASSERT_EQ(install.events[i]["event"], "Progress") << i;
    received += install.events[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, package.size());

  // The installation on disk is the new bundle, and nothing else is left beside it.
  EXPECT_EQ(snapshot(installed), snapshot(tmp.path() / "new"));
  EXPECT_EQ(entries_beside_installation(), 1u);
  EXPECT_TRUE(call(*registry, "plugin:resources|close", {{"rid", check.value["rid"]}}).ok);
}

TEST_F(UpdaterFlow, DownloadAndInstallCanRunAsTwoStepsOnOneHandle) {
  auto registry = publish(good_release());
  const Json rid = call(*registry, "plugin:updater|check").value["rid"];

  // install before any download is expected to fail.
  EXPECT_FALSE(call(*registry, "plugin:updater|install", {{"rid", rid}}).ok);  // nothing downloaded yet
  CallResult download = call(*registry, "plugin:updater|download", {{"rid", rid}});
  ASSERT_TRUE(download.ok) << download.value;
  EXPECT_EQ(snapshot(installed), before);  // downloading installs nothing

  ASSERT_TRUE(call(*registry, "plugin:updater|install", {{"rid", rid}}).ok);
  EXPECT_EQ(read_file(installed / "data" / "label.txt"), "0.2.0");

  EXPECT_TRUE(call(*registry, "plugin:resources|close", {{"rid", rid}}).ok);
  // The handle is gone after the first close, so closing again and downloading on it both fail.
  EXPECT_FALSE(call(*registry, "plugin:resources|close", {{"rid", rid}}).ok);
  EXPECT_FALSE(call(*registry, "plugin:updater|download", {{"rid", rid}}).ok);
}

TEST_F(UpdaterFlow, RefusedUpdatesLeaveTheInstallationUntouched) {
  // Both NoUpdate and NotInstallable answer check with null, and NotInstallable also fetches
  // nothing. CheckFails rejects check, and InstallFails passes check but fails
  // download_and_install.
  enum class Outcome { NoUpdate, NotInstallable, CheckFails, InstallFails };
  struct Case {
    const char* name;
    std::function<void(Publication&)> change;
    Outcome outcome;
    const char* message;  // part of the rejection
  };
  const std::string comment_020 = "timestamp:1740830400\tfile:tessaro-company-0.2.0.tar.gz\tversion:0.2.0";
  // Created inside the redirect case's change and reset after that case's checks.
  std::unique_ptr<PlainHttpServer> plain;  // started by the redirect case
  const Case cases[] = {
      {"tampered package", [&](Publication& p) { p.package[p.package.size() / 2] ^= 0x01; }, Outcome::InstallFails,
       "does not match its signature"},
      {"signature by another key",
       [&](Publication& p) { set_signature(p, signature(package, comment_020, other_key)); }, Outcome::InstallFails,
       "another key"},
      {"legacy signature", [&](Publication& p) { set_signature(p, signature(package, comment_020, key, true)); },
       Outcome::InstallFails, "without prehashing"},
      {"trusted comment swapped from another signature",
       [&](Publication& p) {
         // An older signed package passed off as 0.2.0 by grafting the 0.2.0 comment onto its signature.
         auto lines_of = [](const std::string& text) {
           std::vector<std::string> lines;
           std::istringstream in(text);
           for (std::string line; std::getline(in, line);) lines.push_back(line);
           return lines;
         };
         // The older signature's trusted comment names 0.1.5.
         auto older = lines_of(signature(older_package, "timestamp:1730000000\tversion:0.1.5", key));
         auto newer = lines_of(signature(package, comment_020, key));
         p.package = older_package;
         // A minisign text has four lines: untrusted comment, signature, trusted comment and
         // global signature. The older package's signature stays valid, but the grafted global
         // signature covers another signature.
         set_signature(p, older[0] + "\n" + older[1] + "\n" + newer[2] + "\n" + newer[3] + "\n");
       },
       Outcome::InstallFails, "not authentic"},
      {"trusted comment naming another version",
       [&](Publication& p) { set_signature(p, signature(package, "timestamp:1740830400\tversion:0.2.1", key)); },
       Outcome::InstallFails, "for version 0.2.1, not 0.2.0"},
      {"trusted comment without a version",
       [&](Publication& p) { set_signature(p, signature(package, "timestamp:1740830400\tfile:x.tar.gz", key)); },
       Outcome::InstallFails, "does not name a version"},
      {"no signing key configured", [](Publication& p) { p.settings.pubkey.clear(); }, Outcome::NotInstallable, ""},
      {"running from a folder that is not a bundle",
       [this](Publication& p) {
         // The folder holds only the executable, without the bundle.json that make_bundle writes;
         // nothing may be offered.
         p.settings.install_dir = tmp.path() / "build";
         fs::create_directories(p.settings.install_dir);
         write_file(p.settings.install_dir / "tessaro-company", "binary");
       },
       Outcome::NotInstallable, ""},
      {"feed version equal to the running one", [](Publication& p) { p.feed["version"] = "0.1.12"; },
       Outcome::NoUpdate, ""},
      {"feed version older", [](Publication& p) { p.feed["version"] = "0.1.9"; }, Outcome::NoUpdate, ""},
      {"feed pre-release of the running version", [](Publication& p) { p.feed["version"] = "0.1.12-rc.2"; },
       Outcome::NoUpdate, ""},
      {"plain-HTTP endpoint",
       [](Publication& p) { p.settings.endpoint.replace(0, std::string("https").size(), "http"); },
       Outcome::CheckFails, "not HTTPS"},
      {"plain-HTTP package address",
       [](Publication& p) {
         auto& url = p.feed["platforms"]["linux-x86_64-bundle"]["url"];
         url = "http" + url.get<std::string>().substr(std::string("https").size());
       },
       Outcome::InstallFails, "not HTTPS"},
      {"feed redirected to plain HTTP",
       [this, &plain](Publication& p) {
         // The plain server would answer the very same feed: only the redirect's scheme refuses it.
         plain = std::make_unique<PlainHttpServer>(p.feed.dump());
         // /moved answers 302 with an empty body, pointing at the plain server's /latest.json.
         server.set("/moved", {.body = "", .send_only = SIZE_MAX, .redirect_to = plain->url("/latest.json")});
         // The endpoint itself stays HTTPS, so the first request is allowed.
         p.settings.endpoint = server.url("/moved");
       },
       Outcome::CheckFails, "could not be fetched"},
      {"feed without a matching platform",
       [](Publication& p) {
         // Only a darwin key remains, so neither linux-x86_64-bundle nor linux-x86_64 matches.
         p.feed["platforms"] = {{"darwin-aarch64", p.feed["platforms"]["linux-x86_64-bundle"]}};
       },
       Outcome::CheckFails, "no package for linux-x86_64-bundle or linux-x86_64"},
      {"truncated download", [](Publication& p) { p.send_only = p.package.size() / 2; }, Outcome::InstallFails,
       "could not be fetched"},
      {"package over the size cap", [](Publication& p) { p.settings.max_package_bytes = p.package.size() - 1; },
       Outcome::InstallFails, "larger than allowed"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh good release, so changes do not pile up; installed is shared,
    // though, so every case must leave it intact.
    Publication p = good_release();
    c.change(p);
    // Taken before publish, so the comparisons count only this case's requests.
    const int requests_before = server.requests();
    auto registry = publish(p);

    CallResult check = call(*registry, "plugin:updater|check");
    if (c.outcome == Outcome::CheckFails) {
      EXPECT_FALSE(check.ok);
      EXPECT_NE(check.value.get<std::string>().find(c.message), std::string::npos) << check.value;
      // Only the plain-HTTP endpoint case gets here: an unchanged count means the refusal came
      // before any connection.
      if (p.settings.endpoint.starts_with("http:")) {
        EXPECT_EQ(server.requests(), requests_before);  // refused before any request
      }
      if (plain) {
        // The plain server counts on accept, so 0 means the redirect target was never even
        // connected to.
        EXPECT_EQ(plain->requests(), 0);  // the redirect to plain HTTP is not followed
        plain.reset();
      }
    } else if (c.outcome == Outcome::NoUpdate || c.outcome == Outcome::NotInstallable) {
      EXPECT_TRUE(check.ok);
      EXPECT_TRUE(check.value.is_null()) << check.value;
      if (c.outcome == Outcome::NotInstallable) {
        EXPECT_EQ(server.requests(), requests_before);  // not even the feed is fetched
      }
    } else {
      ASSERT_TRUE(check.ok) << check.value;
      CallResult install = call(*registry, "plugin:updater|download_and_install", {{"rid", check.value["rid"]}});
      EXPECT_FALSE(install.ok);
      EXPECT_NE(install.value.get<std::string>().find(c.message), std::string::npos) << install.value;
    }
    // Checked after every case, whatever its outcome.
    EXPECT_EQ(snapshot(installed), before);
    EXPECT_EQ(entries_beside_installation(), 1u);
  }
}

TEST(UpdaterVersion, TheUpdaterComparesAgainstTheHostsOwnVersion) {
  // One source: a release that bumps the project version bumps both.
  const UpdaterSettings settings = default_updater_settings();
  // The default settings must report the same version as app::kPackage.
  EXPECT_EQ(settings.running_version, std::string(app::kPackage.version));
}

}  // namespace
}  // namespace tessaro::updater
