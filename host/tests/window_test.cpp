// The host in a real window (label `window`): the embedded console, the bridge,
// the process module, save_csv and the content-security policy.

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "window_harness.h"

namespace {

using namespace tessaro::window_testing;
using tessaro::app::Outcome;
using tessaro::app::StartOptions;
using tessaro::shell::WindowProbe;

TEST(HostWindow, OpensFromTheWindowTableAndClosingEndsWithStatusZero) {
  fs::path downloads = scratch_folder("open");
  Outcome outcome = run_window(console_options(downloads), [](WindowProbe& probe, PageCall call) {
    EXPECT_EQ(probe.title(), "Tessaro Company");
    EXPECT_EQ(probe.default_size().width, 1440);
    EXPECT_EQ(probe.default_size().height, 900);
    EXPECT_EQ(probe.minimum_size().width, 980);
    EXPECT_EQ(probe.minimum_size().height, 680);
    EXPECT_TRUE(probe.resizable());
    // The console's hash router may already have added its "#/" fragment.
    std::string uri = probe.page_uri();
    EXPECT_EQ(uri.substr(0, uri.find('#')), "tessaro://localhost/index.html");
    call("return { host: typeof window.__TESSARO_HOST__, frozen: Object.isFrozen(window.__TESSARO_HOST__), "
         "title: document.title, origin: location.origin };",
         [&probe](json page) {
           EXPECT_EQ(page["host"], "object");
           EXPECT_EQ(page["frozen"], true);
           EXPECT_EQ(page["title"], "Tessaro Company");
           EXPECT_EQ(page["origin"], "tessaro://localhost");
           probe.close_window();
         });
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(outcome.restart);
}

TEST(HostWindow, PageGetsTheVersionAndCannotResizeTheWindow) {
  fs::path downloads = scratch_folder("version");
  Outcome outcome = run_window(console_options(downloads), [](WindowProbe&, PageCall call) {
    call(R"JS(
      const host = window.__TESSARO_HOST__;
      const version = await host.invoke('plugin:app|version');
      let setSize = 'resolved';
      try { await host.invoke('plugin:window|set_size', { value: { Logical: { width: 10, height: 10 } } }); }
      catch (error) { setSize = error; }
      let unknown = 'resolved';
      try { await host.invoke('plugin:fs|read_file', { path: '/etc/passwd' }); } catch (error) { unknown = error; }
      return { version, setSize, unknown, width: window.innerWidth };
    )JS",
         [call](json page) {
           EXPECT_EQ(page["version"], "0.1.12");
           EXPECT_EQ(page["setSize"], "Command plugin:window|set_size is not permitted for the window main.");
           EXPECT_EQ(page["unknown"], "Command plugin:fs|read_file is not permitted for the window main.");
           // The process module ends the application with the page's code.
           call("await window.__TESSARO_HOST__.invoke('plugin:process|exit', { code: 7 }); return null;",
                [](json) {});
         });
  });
  EXPECT_EQ(outcome.status, 7);
}

TEST(HostWindow, AgreementDocumentIsServedFromTheTable) {
  fs::path downloads = scratch_folder("pdf");
  Outcome outcome = run_window(console_options(downloads), [](WindowProbe& probe, PageCall call) {
    call(R"JS(
      const response = await fetch('/docs/legal/commercial-partners/KORVANE_Master_Commercial_Partner_Agreement_FINAL_EN_WEB.pdf');
      const bytes = new Uint8Array(await response.arrayBuffer());
      return { status: response.status, type: response.headers.get('content-type'),
               magic: String.fromCharCode(...bytes.slice(0, 5)), size: bytes.length };
    )JS",
         [&probe](json page) {
           EXPECT_EQ(page["status"], 200);
           EXPECT_EQ(page["type"], "application/pdf");
           EXPECT_EQ(page["magic"], "%PDF-");
           EXPECT_GT(page["size"].get<int>(), 100);
           probe.close_window();
         });
  });
  EXPECT_EQ(outcome.status, 0);
}

TEST(HostWindow, SaveCsvWritesIntoDownloadsAndAnswersThePath) {
  fs::path downloads = scratch_folder("csv") / "Downloads";
  json answers;
  Outcome outcome = run_window(console_options(downloads), [&answers](WindowProbe& probe, PageCall call) {
    call(R"JS(
      const host = window.__TESSARO_HOST__;
      const first = await host.invoke('save_csv', { filename: 'tessaro-reservations-2024-05-01.csv', contents: 'a,b\r\n1,é\r\n' });
      const second = await host.invoke('save_csv', { filename: 'tessaro-reservations-2024-05-01.csv', contents: 'x' });
      let missing = 'resolved';
      try { await host.invoke('save_csv', { filename: 'a.csv' }); } catch (error) { missing = error; }
      return { first, second, missing };
    )JS",
         [&probe, &answers](json page) {
           answers = page;
           probe.close_window();
         });
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(answers["first"], (downloads / "tessaro-reservations-2024-05-01.csv").string());
  EXPECT_EQ(answers["second"], (downloads / "tessaro-reservations-2024-05-01 (1).csv").string());
  EXPECT_EQ(answers["missing"], "invalid args for command save_csv: missing required key contents");
  std::ifstream in(downloads / "tessaro-reservations-2024-05-01.csv", std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  EXPECT_EQ(data.str(), "a,b\r\n1,\xC3\xA9\r\n");
  EXPECT_TRUE(fs::exists(downloads / "tessaro-reservations-2024-05-01 (1).csv"));
}

// ---- a page of our own: the policy against a loopback script ---------------

struct PageTable {
  std::vector<std::string> storage;  // paths and compressed bytes, kept alive
  std::vector<tessaro::assets::Asset> entries;

  explicit PageTable(const std::map<std::string, std::string>& files) {
    storage.reserve(files.size() * 2);
    for (const auto& [path, content] : files) {
      std::string compressed(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      std::size_t size = compressed.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const uint8_t*>(content.data()), &size,
                            reinterpret_cast<uint8_t*>(compressed.data()));
      compressed.resize(size);
      storage.push_back(path);
      storage.push_back(compressed);
      entries.push_back({storage[storage.size() - 2], storage.back(), content.size()});
    }
  }
  tessaro::assets::AssetTable table() const { return {entries}; }
};

// Serves one script on a loopback port and counts the requests it gets.
class LoopbackScriptServer {
 public:
  LoopbackScriptServer() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 8);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackScriptServer() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }
  int port() const { return port_; }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd ready{socket_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      int client = ::accept(socket_, nullptr, nullptr);
      if (client < 0) continue;
      ++requests_;
      char buffer[4096];
      [[maybe_unused]] auto received = ::recv(client, buffer, sizeof buffer, 0);
      const std::string body = "window.loopbackScriptRan = true;";
      const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      [[maybe_unused]] auto sent = ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST(HostWindow, ScriptFromAnUnlistedLoopbackOriginDoesNotRun) {
  LoopbackScriptServer server;
  const std::string loopback = "http://127.0.0.1:" + std::to_string(server.port());
  PageTable page({
      {"/index.html", "<!doctype html><html><head><title>probe</title>"
                      "<script src=\"" + loopback + "/probe.js\"></script>"
                      "<script src=\"/own.js\"></script></head>"
                      "<body><iframe src=\"/frame.html\"></iframe></body></html>"},
      {"/own.js", "window.ownScriptRan = true;"},
      {"/frame.html", "<!doctype html><p>frame</p>"},
  });
  fs::path downloads = scratch_folder("policy");
  StartOptions options{.assets = page.table(),
                       .downloads = [downloads]() -> std::variant<fs::path, std::string> { return downloads; }};
  Outcome outcome = run_window(options, [](WindowProbe& probe, PageCall call) {
    call("return { own: window.ownScriptRan === true, loopback: window.loopbackScriptRan === true, "
         "frameHost: typeof window.frames[0].__TESSARO_HOST__, topHost: typeof window.__TESSARO_HOST__ };",
         [&probe](json result) {
           EXPECT_EQ(result["own"], true);
           EXPECT_EQ(result["loopback"], false);
           EXPECT_EQ(result["topHost"], "object");
           EXPECT_EQ(result["frameHost"], "undefined");
           probe.close_window();
         });
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(server.requests(), 0);
}

}  // namespace
