// Benchmark helper: starts the host exactly as the release binary does and
// prints wall-clock instants (CLOCK_REALTIME, ns) of two milestones:
//   loaded <ns>   the entry document finished loading and a frame was painted
//   sign-in <ns> shown|not-found webgl|no-webgl
//                 the sign-in form is in the page and a frame was painted; then
//                 (after that instant, so not counted in it) whether the page gets
//                 a WebGL context (the maps need one)
// then keeps the window open until stdin closes, so the caller can measure memory.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <glib.h>

#include "app/start.h"

namespace tessaro::assets {
AssetTable embedded_assets();
}

namespace {

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

constexpr const char* kPainted =
    "await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return true;";
constexpr const char* kSignInPainted = R"JS(
  for (let i = 0; i < 300 && !document.querySelector('input[type=password]'); i++)
    await new Promise((resolve) => setTimeout(resolve, 20));
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  return document.querySelector('input[type=password]') ? 'shown' : 'not-found';
)JS";
constexpr const char* kWebGL = "return document.createElement('canvas').getContext('webgl') ? 'webgl' : 'no-webgl';";

// A page function's answer is JSON text: strip the quotes.
std::string answer_text(bool ok, const std::string& json, const char* otherwise) {
  return ok && json.size() > 2 ? json.substr(1, json.size() - 2) : otherwise;
}

// Stays open until the caller closes our stdin.
void close_when_stdin_ends(tessaro::shell::WindowProbe& probe) {
  std::thread([&probe] {
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    g_main_context_invoke(nullptr, +[](gpointer data) -> gboolean {
      static_cast<tessaro::shell::WindowProbe*>(data)->close_window();
      return G_SOURCE_REMOVE;
    }, &probe);
  }).detach();
}

}  // namespace

int main() {
  tessaro::app::StartOptions options{tessaro::assets::embedded_assets(), tessaro::shell::system_downloads_lookup(),
                                     {}};
  options.on_page_loaded = [](tessaro::shell::WindowProbe& probe) {
    probe.run_page_function(kPainted, [&probe](bool, std::string) {
      std::printf("loaded %lld\n", now_ns());
      std::fflush(stdout);
      probe.run_page_function(kSignInPainted, [&probe](bool ok, std::string found) {
        const long long painted = now_ns();
        std::string state = answer_text(ok, found, "not-found");
        probe.run_page_function(kWebGL, [&probe, painted, state](bool ok, std::string webgl) {
          std::printf("sign-in %lld %s %s\n", painted, state.c_str(), answer_text(ok, webgl, "no-webgl").c_str());
          std::fflush(stdout);
          close_when_stdin_ends(probe);
        });
      });
    });
  };
  return tessaro::app::run_application(options).status;
}
