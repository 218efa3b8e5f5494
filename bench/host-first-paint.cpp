// Benchmark helper: starts the host exactly as the release binary does and
// prints wall-clock instants (CLOCK_REALTIME, ns) of two milestones:
//   loaded <ns>   the entry document finished loading and a frame was painted
//   sign-in <ns> shown|not-found webgl|no-webgl
//                 the sign-in form is in the page and a frame was painted; whether
//                 the page gets a WebGL context (the maps need one)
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
  const webgl = !!document.createElement('canvas').getContext('webgl');
  return (document.querySelector('input[type=password]') ? 'shown' : 'not-found') + (webgl ? ' webgl' : ' no-webgl');
)JS";

}  // namespace

int main() {
  tessaro::app::StartOptions options{tessaro::assets::embedded_assets(), tessaro::shell::system_downloads_lookup(),
                                     {}};
  options.on_page_loaded = [](tessaro::shell::WindowProbe& probe) {
    probe.run_page_function(kPainted, [&probe](bool, std::string) {
      std::printf("loaded %lld\n", now_ns());
      std::fflush(stdout);
      probe.run_page_function(kSignInPainted, [&probe](bool ok, std::string found) {
        // The page function's answer is JSON text: strip the quotes.
        std::string state = ok && found.size() > 2 ? found.substr(1, found.size() - 2) : "not-found";
        std::printf("sign-in %lld %s\n", now_ns(), state.c_str());
        std::fflush(stdout);
        // Stay open until the caller closes our stdin.
        std::thread([&probe] {
          char buffer[64];
          while (::read(0, buffer, sizeof buffer) > 0) {
          }
          g_main_context_invoke(nullptr, +[](gpointer data) -> gboolean {
            static_cast<tessaro::shell::WindowProbe*>(data)->close_window();
            return G_SOURCE_REMOVE;
          }, &probe);
        }).detach();
      });
    });
  };
  return tessaro::app::run_application(options).status;
}
