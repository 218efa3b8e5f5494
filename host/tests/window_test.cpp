// The host in a real window (label `window`): the embedded console, the bridge,
// the process module, save_csv and the content-security policy.

#include <arpa/inet.h>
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
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "window_harness.h"

namespace {

using namespace tessaro::window_testing;
using tessaro::app::Outcome;
using tessaro::app::StartOptions;
using tessaro::shell::WindowProbe;

// The probe's fixed window settings are checked first, then the page reports its host object,
// title and origin. The window is closed only inside the answer callback, after those checks have
// run. A plain close must end the run with status 0 and no restart request.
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
    // Only the part before '#' is compared, so the check holds whether or not the router has
    // already added its fragment.
    EXPECT_EQ(uri.substr(0, uri.find('#')), "tessaro://localhost/index.html");
    // The body runs as an async function and its return value arrives as parsed JSON, so the
    // booleans and strings compare directly against json values.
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

TEST(HostWindow, RenderingSwitchesTheHostSetAreGoneOnceThePageLoads) {
  // Without a GPU (Xvfb here) the host sets these for GTK and WebKit's processes;
  // a browser or PDF viewer started from the window later must not inherit them.
  // One the runner set itself is the user's and stays.
  std::vector<std::string> ours;
  // Only names that were absent before the run are checked, because a value the runner set itself
  // belongs to the user and must survive.
  for (const char* name : {"GSK_RENDERER", "GDK_DEBUG", "GDK_DISABLE"}) {
    if (!std::getenv(name)) ours.emplace_back(name);
  }
  fs::path downloads = scratch_folder("switches");
  Outcome outcome = run_window(console_options(downloads), [&ours](WindowProbe& probe, PageCall) {
    // Checked while the window is loaded, and again after run_window returns, so the variables
    // must be gone both during and after the run.
    for (const std::string& name : ours) EXPECT_EQ(std::getenv(name.c_str()), nullptr) << name;
    probe.close_window();
  });
  EXPECT_EQ(outcome.status, 0);
  for (const std::string& name : ours) EXPECT_EQ(std::getenv(name.c_str()), nullptr) << name;
}

// The version query must resolve. A window resize and a file read that are not on the window's
// allowed list must each reject with a permission message naming the window main.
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
           // The expected version is a literal, so changing the application's version means
           // changing it here too.
           EXPECT_EQ(page["version"], "0.1.12");
           EXPECT_EQ(page["setSize"], "Command plugin:window|set_size is not permitted for the window main.");
           EXPECT_EQ(page["unknown"], "Command plugin:fs|read_file is not permitted for the window main.");
           // The process module ends the application with the page's code.
           call("await window.__TESSARO_HOST__.invoke('plugin:process|exit', { code: 7 }); return null;",
                [](json) {});
         });
  });
  // The code 7 passed to the process module becomes the outcome's status, instead of the 0 a
  // window close gives.
  EXPECT_EQ(outcome.status, 7);
}

// The relative fetch resolves against the page's application-scheme origin, so the document is
// served from the asset table and not from disk.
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
           // The first five bytes are read as characters and must form the PDF signature, so a 200
           // answer carrying some other body fails.
           EXPECT_EQ(page["magic"], "%PDF-");
           // More than 100 bytes rules out an empty or cut-off body.
           EXPECT_GT(page["size"].get<int>(), 100);
           probe.close_window();
         });
  });
  EXPECT_EQ(outcome.status, 0);
}

TEST(HostWindow, SaveCsvWritesIntoDownloadsAndAnswersThePath) {
  // The Downloads folder does not exist yet inside the empty scratch folder, so the first save
  // must create it.
  fs::path downloads = scratch_folder("csv") / "Downloads";
  // The answers are kept outside the callback, so the file checks run only after run_window has
  // returned.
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
  // A second save under a taken name gets " (1)" inserted before the extension instead of
  // overwriting the first file.
  EXPECT_EQ(answers["second"], (downloads / "tessaro-reservations-2024-05-01 (1).csv").string());
  EXPECT_EQ(answers["missing"], "invalid args for command save_csv: missing required key contents");
  // The file is read in binary mode so the CRLF line ends are compared unchanged. The accented
  // character must arrive UTF-8 encoded.
  std::ifstream in(downloads / "tessaro-reservations-2024-05-01.csv", std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  EXPECT_EQ(data.str(), "a,b\r\n1,\xC3\xA9\r\n");
  EXPECT_TRUE(fs::exists(downloads / "tessaro-reservations-2024-05-01 (1).csv"));
}

TEST(HostWindow, ALargeCallIsHandledBeforeASmallOneMadeAfterIt) {
  // The large message is parsed off the main thread; the small one after it
  // must still run second, so it takes the second free name.
  fs::path downloads = scratch_folder("csv-order") / "Downloads";
  json answers;
  Outcome outcome = run_window(console_options(downloads), [&answers](WindowProbe& probe, PageCall call) {
    call(R"JS(
      const host = window.__TESSARO_HOST__;
      const large = '"é",'.repeat(500000);
      const [first, second] = await Promise.all([
        host.invoke('save_csv', { filename: 'order.csv', contents: large }),
        host.invoke('save_csv', { filename: 'order.csv', contents: 'small' }),
      ]);
      return { first, second };
    )JS",
         [&probe, &answers](json page) {
           answers = page;
           probe.close_window();
         });
  });
  EXPECT_EQ(outcome.status, 0);
  // The large call still gets the plain name even though its message is parsed off the main
  // thread, which shows it was handled first.
  EXPECT_EQ(answers["first"], (downloads / "order.csv").string());
  EXPECT_EQ(answers["second"], (downloads / "order (1).csv").string());
  // Each repeat of the four-character pattern takes five bytes, because the accented letter is two
  // bytes in UTF-8. So 500000 repeats make 2500000 bytes.
  EXPECT_EQ(fs::file_size(downloads / "order.csv"), 500000u * 5);
}

// ---- a page of our own: the policy against a loopback script ---------------

// Serves one script on a loopback port and counts the requests it gets.
class LoopbackScriptServer {
 public:
  // The address is zero-initialised apart from the family and host, so the port is 0 and the
  // kernel picks a free one. getsockname then reads that port back.
  LoopbackScriptServer() {
    // SOCK_CLOEXEC keeps the listening descriptor out of any process started during the run.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 8);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The thread starts last, once the socket is listening and port_ is set, so serve never sees a
    // half-built object.
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackScriptServer() {
    // serve polls with a 50 ms timeout, so it sees stop_ within about that long. The socket is
    // closed only after join, so the thread never polls a closed descriptor.
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }
  int port() const { return port_; }
  // This counts accepted connections, not complete HTTP requests.
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd ready{socket_, POLLIN, 0};
      // The timeout bounds how long the loop goes without rechecking stop_. A timeout or an error
      // just loops again.
      if (::poll(&ready, 1, 50) <= 0) continue;
      int client = ::accept(socket_, nullptr, nullptr);
      if (client < 0) continue;
      // The count goes up on accept, before anything is read, so any connection at all counts,
      // even one that never sends a full request.
      ++requests_;
      char buffer[4096];
      // At most one buffer of the request is read and then ignored; every path gets the same
      // script.
      [[maybe_unused]] auto received = ::recv(client, buffer, sizeof buffer, 0);
      const std::string body = "window.loopbackScriptRan = true;";
      // Content-Length plus Connection: close let the client finish reading the response when the
      // socket closes.
      const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      // MSG_NOSIGNAL turns a write to a client that has already hung up into an error return,
      // instead of a SIGPIPE that would end the test process.
      [[maybe_unused]] auto sent = ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int socket_ = -1;
  int port_ = 0;
  // stop_ and requests_ are atomic because the server thread and the test thread both use them.
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST(HostWindow, ScriptFromAnUnlistedLoopbackOriginDoesNotRun) {
  LoopbackScriptServer server;
  const std::string loopback = "http://127.0.0.1:" + std::to_string(server.port());
  // The loopback script comes before the page's own script, so the page's own script running shows
  // the page loaded past the blocked reference.
  PageTable page({
      {"/index.html", "<!doctype html><html><head><title>probe</title>"
                      "<script src=\"" + loopback + "/probe.js\"></script>"
                      "<script src=\"/own.js\"></script></head><body></body></html>"},
      {"/own.js", "window.ownScriptRan = true;"},
  });
  fs::path downloads = scratch_folder("policy");
  Outcome outcome = run_window(page_options(page, downloads), [](WindowProbe& probe, PageCall call) {
    call("return { own: window.ownScriptRan === true, loopback: window.loopbackScriptRan === true, "
         "topHost: typeof window.__TESSARO_HOST__ };",
         [&probe](json result) {
           EXPECT_EQ(result["own"], true);
           EXPECT_EQ(result["loopback"], false);
           EXPECT_EQ(result["topHost"], "object");
           probe.close_window();
         });
  });
  EXPECT_EQ(outcome.status, 0);
  // Zero requests shows the policy refused the script before any connection was made, not merely
  // after it was fetched.
  EXPECT_EQ(server.requests(), 0);
}

// The frame runs a script of its own under an opaque origin and reports what it can reach.
constexpr const char* kFrameProbe = R"JS(
  const handlers = window.webkit && window.webkit.messageHandlers;
  const report = {
    ran: true,
    handler: typeof (handlers && handlers.tessaroHost),
    host: typeof window.__TESSARO_HOST__,
    parentHost: (() => { try { return typeof parent.__TESSARO_HOST__; } catch (error) { return 'threw'; } })(),
    saveCsv: 'unreachable',
  };
  const call = { page: 'frame', kind: 'call', id: 1, command: 'save_csv',
                 args: { filename: 'from-frame.csv', contents: 'x' } };
  try { handlers.tessaroHost.postMessage(JSON.stringify(call)); report.saveCsv = 'posted'; } catch (error) {}
  try { parent.__TESSARO_HOST__.invoke('save_csv', call.args); report.saveCsv = 'invoked'; } catch (error) {}
  parent.postMessage(report, '*');
)JS";

// Polls up to 100 times at 20 ms (about two seconds) for the frame's message. It then waits
// another 200 ms so that any save the frame did post would already be in Downloads. It answers
// null if no report came.
constexpr const char* kAwaitFrameReport = R"JS(
  for (let i = 0; i < 100 && !window.frameReport; i++) await new Promise((r) => setTimeout(r, 20));
  await new Promise((r) => setTimeout(r, 200));  // let a posted save land, if it could
  return window.frameReport || null;
)JS";

TEST(HostWindow, AFrameRunningItsOwnScriptGetsNoBridge) {
  // sandbox with allow-scripts but without allow-same-origin gives the frame an opaque origin. Its
  // script is therefore loaded by an absolute application-scheme address.
  PageTable page({
      {"/index.html", "<!doctype html><html><head><title>probe</title><script src=\"/own.js\"></script></head>"
                      "<body><iframe sandbox=\"allow-scripts\" "
                      "srcdoc=\"<script src='tessaro://localhost/frame.js'></script>\"></iframe></body></html>"},
      {"/own.js", "window.addEventListener('message', (event) => { window.frameReport = event.data; });"},
      {"/frame.js", kFrameProbe},
  });
  fs::path downloads = scratch_folder("frame");
  json report;
  Outcome outcome = run_window(page_options(page, downloads), [&report](WindowProbe& probe, PageCall call) {
    call(kAwaitFrameReport, [&probe, &report](json result) {
      report = result;
      probe.close_window();
    });
  });
  EXPECT_EQ(outcome.status, 0);
  // ASSERT stops the test here, so the field reads below never run on a null report.
  ASSERT_TRUE(report.is_object()) << "the frame's script did not run: " << report;
  EXPECT_EQ(report["handler"], "undefined");
  EXPECT_EQ(report["host"], "undefined");
  // From an opaque origin, reading a property of the parent throws, and the probe records that as
  // 'threw'.
  EXPECT_EQ(report["parentHost"], "threw");
  EXPECT_EQ(report["saveCsv"], "unreachable");
  // An empty Downloads folder confirms that no save from the frame reached the host by any route.
  EXPECT_TRUE(fs::is_empty(downloads));
}

TEST(HostWindow, NavigationAwayIsRefusedBeforeAnyRequest) {
  LoopbackScriptServer server;
  const std::string away = "http://127.0.0.1:" + std::to_string(server.port()) + "/away";
  PageTable page({
      {"/index.html", "<!doctype html><html><head><title>probe</title><script src=\"/own.js\"></script></head>"
                      "<body></body></html>"},
      // No user gesture: a page (or a script injected into it) may not leave, nor open the browser.
      {"/own.js", "setTimeout(() => { location.href = '" + away + "'; }, 0);"
                  "setTimeout(() => { window.open('" + away + "?popup'); }, 0);"},
  });
  fs::path downloads = scratch_folder("navigation");
  std::vector<std::string> opened;
  StartOptions options = page_options(page, downloads);
  // A recorder replaces the external opener, so a hand-off to the browser shows up in the list
  // instead of launching anything.
  options.open_external = [&opened](const std::string& uri) { opened.push_back(uri); };
  std::string uri_after;
  Outcome outcome = run_window(options, [&uri_after](WindowProbe& probe, PageCall call) {
    // Waiting one second lets both zero-delay timers fire before the page's address is read.
    call("await new Promise((r) => setTimeout(r, 1000)); return location.href;", [&](json href) {
      uri_after = probe.page_uri();
      EXPECT_EQ(href, "tessaro://localhost/index.html");
      probe.close_window();
    });
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(uri_after, "tessaro://localhost/index.html");
  // No request at the server means the navigation and the popup were both refused before anything
  // was fetched.
  EXPECT_EQ(server.requests(), 0);
  EXPECT_TRUE(opened.empty()) << opened.front();
}

// Downloads are filtered by where they come from (see navigation_test.cpp); the
// console's own file still lands. (A sandboxed frame never starts a download in
// this web view, so there is no frame case to drive here.)
TEST(HostWindow, TheApplicationsOwnDownloadLandsInDownloads) {
  // The blob link is created and clicked by the page's own script on the application origin, which
  // is the origin whose downloads must land.
  PageTable page({
      {"/index.html", "<!doctype html><html><head><title>probe</title></head><body>"
                      "<script src=\"/own.js\"></script></body></html>"},
      {"/own.js", "const link = document.createElement('a');"
                  "link.href = URL.createObjectURL(new Blob(['x'], { type: 'text/csv' }));"
                  "link.download = 'from-page.csv'; document.body.appendChild(link); link.click();"},
  });
  fs::path downloads = scratch_folder("downloads");
  Outcome outcome = run_window(page_options(page, downloads), [](WindowProbe& probe, PageCall call) {
    // 150 waits of 20 ms give the download about three seconds to finish before the window closes.
    call("for (let i = 0; i < 150; i++) await new Promise((r) => setTimeout(r, 20)); return null;",
         [&probe](json) { probe.close_window(); });
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(fs::exists(downloads / "from-page.csv"));
}

TEST(HostWindow, AContextThatCannotBeBuiltEndsWithStatus101BeforeAnyWindow) {
  // The table has no /index.html, so building the application context fails before any window
  // exists and drive is never called.
  PageTable page(std::map<std::string, std::string>{{"/app.js", "void 0;"}});  // no /index.html
  fs::path downloads = scratch_folder("no-entry");
  bool loaded = false;
  ::testing::internal::CaptureStderr();
  Outcome outcome = run_window(page_options(page, downloads), [&loaded](WindowProbe& probe, PageCall) {
    loaded = true;
    probe.close_window();
  });
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // 101 is the status a failed context build ends with; the captured stderr must name the missing
  // entry document.
  EXPECT_EQ(outcome.status, 101);
  EXPECT_FALSE(loaded);
  EXPECT_NE(printed.find("the generated application context failed during creation: the asset table has no "
                         "/index.html"),
            std::string::npos)
      << printed;
}

}  // namespace

namespace {

// "View terms" opens the embedded agreement in a new window: the host hands a
// private copy to the system's viewer; any other address of the application
// scheme asked for a new window opens nothing.
TEST(HostWindow, OnlyTheAgreementOpensOutsideTheWindowAsAPrivateCopy) {
  constexpr const char* kAgreement =
      "/docs/legal/commercial-partners/KORVANE_Master_Commercial_Partner_Agreement_FINAL_EN_WEB.pdf";
  fs::path downloads = scratch_folder("viewer");
  StartOptions options = console_options(downloads);
  std::vector<fs::path> launched;
  std::string copied;
  options.launch_viewer = [&](const fs::path& file) -> std::optional<std::string> {
    launched.push_back(file);
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    copied = bytes.str();
    return std::nullopt;
  };
  std::vector<std::string> browsed;
  options.open_external = [&browsed](const std::string& uri) { browsed.push_back(uri); };
  Outcome outcome = run_window(options, [kAgreement](WindowProbe& probe, PageCall call) {
    // Four windows are requested: the entry page, the agreement with a query, the agreement's
    // folder, and the exact agreement address. Only the last one may reach the viewer.
    call("const agreement = '" + std::string(kAgreement) + "';" + R"JS(
      for (const address of ['/index.html', agreement + '?copy=1', '/docs/legal/commercial-partners/', agreement])
        window.open(address, '_blank', 'noopener,noreferrer');
      await new Promise((resolve) => setTimeout(resolve, 500));
      return null;
    )JS",
         [&probe](json) { probe.close_window(); });
  });
  EXPECT_EQ(outcome.status, 0);
  // None of the addresses may fall through to the external browser.
  EXPECT_TRUE(browsed.empty());
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].filename(), "KORVANE_Master_Commercial_Partner_Agreement_FINAL_EN_WEB.pdf");
  // The expected bytes are decompressed from the same asset table that console_options builds.
  const auto* asset = tessaro::assets::find_asset(console_options(downloads).assets, kAgreement);
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(copied, tessaro::assets::decompress(*asset).value_or(""));
  // The private copy goes with the run.
  EXPECT_FALSE(fs::exists(launched[0]));
}

}  // namespace
