// The update flow in the real window (label `window`): the embedded console
// checks a loopback HTTPS feed after mounting, its banner offers the signed
// release, and "Update now" installs it into a scratch bundle folder before the
// console asks for the restart.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "commands/updater/updater_config.h"
#include "test_support.h"
#include "window_harness.h"

namespace {

using namespace tessaro::window_testing;
using namespace tessaro::updater::testing;
using tessaro::app::Outcome;
using tessaro::app::StartOptions;
using tessaro::shell::WindowProbe;
using tessaro::updater::UpdaterSettings;

// Waits for the banner (the console checks 4 s after mounting), then records
// every state its detail line and buttons go through.
constexpr const char* kAwaitBanner = R"JS(
  const deadline = Date.now() + 30000;
  let banner = null;
  while (!(banner = document.querySelector('.update-banner')) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  if (!banner) return { found: false };
  const state = () => {
    const install = banner.querySelector('.update-banner-install');
    return { detail: banner.querySelector('.update-banner-detail').textContent,
             install: install.textContent.trim(), disabled: install.disabled,
             later: banner.querySelector('.update-banner-later')?.textContent ?? null };
  };
  window.bannerStates = [];
  new MutationObserver(() => window.bannerStates.push(state()))
      .observe(banner, { subtree: true, childList: true, characterData: true, attributes: true });
  return { found: true, title: banner.querySelector('.update-banner-title').textContent,
           role: banner.getAttribute('role'), live: banner.getAttribute('aria-live'), ...state() };
)JS";

// Clicks "Update now" and waits until the host has recorded the restart (the
// test marks the page) or the banner shows an error.
constexpr const char* kInstall = R"JS(
  document.querySelector('.update-banner-install').click();
  const deadline = Date.now() + 60000;
  let error = null;
  while (!window.restartRequested && !(error = document.querySelector('.update-banner-error')) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return { restarted: window.restartRequested === true, error: error?.textContent ?? null, states: window.bannerStates };
)JS";

std::string mebibytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1024 / 1024);
  return text;
}

// A scratch installation of 0.1.12 and a release site offering a signed 0.2.0.
class HostWindowUpdate : public ::testing::Test {
 protected:
  HostWindowUpdate() : certificate(tmp.path()), server(certificate), key(tmp.path() / "key") {
    installed = tmp.path() / "opt" / "tessaro-company";
    make_bundle(installed, "0.1.12");
    make_bundle(tmp.path() / "new", "0.2.0", 3 << 20);
    package = pack(tmp.path() / "new", tmp.path() / "tessaro-company-0.2.0.tar.gz");
    server.set("/tessaro-company-0.2.0.tar.gz", {read_file(package)});
  }

  // Publishes the feed for 0.2.0 with a signature carrying `trusted_comment`.
  void publish(const std::string& trusted_comment) {
    json feed = {{"version", "0.2.0"},
                 {"notes", "Faster reservations list."},
                 {"pub_date", "2025-03-01T12:00:00Z"},
                 {"platforms",
                  {{"linux-x86_64-bundle",
                    {{"url", server.url("/tessaro-company-0.2.0.tar.gz")},
                     {"signature", base64(key.sign(package, trusted_comment))}}}}}};
    server.set("/latest.json", {feed.dump()});
  }

  // Runs the console until the install button's outcome: `install` is the
  // banner's answer to kInstall (empty when the banner never appeared).
  Outcome run_update() {
    StartOptions options = console_options(scratch_folder("update"));
    options.updater = UpdaterSettings{.endpoint = server.url("/latest.json"),
                                      .pubkey = key.pubkey_setting(),
                                      .running_version = "0.1.12",
                                      .target = "linux-x86_64",
                                      .bundle_type = "bundle",
                                      .install_dir = installed,
                                      .ca_file = certificate.cert};
    std::function<void()> mark_restart;
    options.on_restart = [&] {
      ++restarts;
      label_at_restart = read_file(installed / "data" / "label.txt");
      mark_restart();
    };
    return run_window(options, [&](WindowProbe& probe, PageCall call) {
      mark_restart = [call] { call("window.restartRequested = true; return null;", [](json) {}); };
      call(kAwaitBanner, [&, call](json page) {
        banner = page;
        if (page["found"] != true) {
          probe.close_window();
          return;
        }
        call(kInstall, [&](json result) {
          install = result;
          probe.close_window();
        });
      });
    });
  }

  void expect_offer() const {
    ASSERT_EQ(banner["found"], true);
    EXPECT_EQ(banner["title"], "Tessaro Company 0.2.0 is ready");
    EXPECT_EQ(banner["detail"], "Faster reservations list.");
    EXPECT_EQ(banner["later"], "Later");
    EXPECT_EQ(banner["install"], "Update now");
    EXPECT_EQ(banner["disabled"], false);
    EXPECT_EQ(banner["role"], "status");
    EXPECT_EQ(banner["live"], "polite");
  }

  TempDir tmp;
  TestCertificate certificate;
  HttpsServer server;
  MinisignKey key;
  fs::path installed;
  fs::path package;
  json banner;
  json install;
  int restarts = 0;
  std::string label_at_restart;
};

TEST_F(HostWindowUpdate, UpdateNowInstallsTheOfferedReleaseBeforeTheRestart) {
  publish("timestamp:1740830400\tfile:tessaro-company-0.2.0.tar.gz\tversion:0.2.0");
  Outcome outcome = run_update();

  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(outcome.restart);  // the test's recorder took the restart
  expect_offer();
  EXPECT_EQ(install["error"], nullptr);
  EXPECT_EQ(install["restarted"], true);
  ASSERT_FALSE(install["states"].empty());
  // Installing: "Later" is gone, the main button is disabled, progress starts at "starting".
  EXPECT_EQ(install["states"][0],
            (json{{"detail", "Downloading update… starting"}, {"install", "Updating…"}, {"disabled", true},
                  {"later", nullptr}}));
  EXPECT_EQ(install["states"].back()["detail"], "Downloading update… " + mebibytes(fs::file_size(package)));

  // The restart came after the new bundle was in place, and nothing was left beside it.
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(label_at_restart, "0.2.0");
  EXPECT_EQ(read_file(installed / "bundle.json"), R"({"identifier":"com.quorvia.company.desktop","version":"0.2.0"})");
  EXPECT_EQ(std::distance(fs::directory_iterator(installed.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(HostWindowUpdate, RefusedPackageShowsTheReasonAndLeavesTheInstallationAlone) {
  // A genuine signature made for another version: a replay the updater refuses.
  publish("timestamp:1740830400\tfile:tessaro-company-0.1.13.tar.gz\tversion:0.1.13");
  const auto before = snapshot(installed);
  Outcome outcome = run_update();

  EXPECT_EQ(outcome.status, 0);
  expect_offer();
  EXPECT_EQ(install["restarted"], false);
  EXPECT_EQ(install["error"], "The update signature is for version 0.1.13, not 0.2.0.");
  ASSERT_FALSE(install["states"].empty());
  EXPECT_EQ(install["states"].back(),
            (json{{"detail", "The update signature is for version 0.1.13, not 0.2.0."}, {"install", "Update now"},
                  {"disabled", false}, {"later", "Later"}}));
  EXPECT_EQ(restarts, 0);
  EXPECT_EQ(snapshot(installed), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(installed.parent_path()), fs::directory_iterator()), 1);
}

}  // namespace
