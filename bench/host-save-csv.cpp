// Benchmark helper (bench/host-save-csv.sh): the reservations export of 50 000
// rows handed to `save_csv` through the bridge in the real window, against the
// same write called directly in the host. Prints figures; judges nothing.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "app/start.h"
#include "commands/save_csv.h"

namespace tessaro::assets {
// Declared so the host can be started with the assets built into the binary.
AssetTable embedded_assets();
}

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Monotonic milliseconds as a double, shared by the tick watch and the direct-write timing.
double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Builds the text the way the console's writer shapes it (BOM, every field
// quoted, CRLF, no final line break), then times `runs` calls of save_csv.
constexpr const char* kBridgeRuns = R"JS(
  const rows = 50000, runs = Number(RUNS);
  const header = ['Reservation', 'Pickup date', 'Pickup', 'Drop-off', 'Passenger', 'Status', 'Total'];
  const lines = [header];
  for (let i = 0; i < rows; i++) {
    lines.push([`#${100000 + i}`, `2026-05-${String(1 + (i % 28)).padStart(2, '0')} 14:30`,
                'JFK Terminal 4, Jamaica, NY 11430', `${i % 900} 5th Ave, New York, NY 10118`,
                i % 7 ? 'Jane Passenger' : 'Zoë Müller-Čapek', i % 3 ? 'Confirmed' : 'Completed', `$${(i % 500) + 85}.00`]);
  }
  const contents = '\uFEFF' + lines.map((row) => row.map((f) => `"${f.replaceAll('"', '""')}"`).join(',')).join('\r\n');
  const host = window.__TESSARO_HOST__;
  const times = [];
  let path = '';
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    path = await host.invoke('save_csv', { filename: 'bench-reservations.csv', contents });
    times.push(performance.now() - start);
  }
  return { times, path, contents, bytes: new TextEncoder().encode(contents).length };
)JS";

// Minimum, median and maximum of one series of timings.
struct Figures {
  double min, median, max;
};

// Sorts a copy. The median is the element at size/2, which is the upper middle for even counts: 7
// runs give index 3, the fourth smallest.
Figures figures(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2], times.back()};
}

// Throughput is computed at the median: 10 MB at a 200 ms median prints 50 MB/s.
void print(const char* what, const Figures& f, double megabytes) {
  std::printf("%-34s min %7.1f ms  median %7.1f ms  max %7.1f ms  (%.0f MB/s at the median)\n", what, f.min,
              f.median, f.max, megabytes / (f.median / 1e3));
}

// Ticks on the window's main loop while the page's calls run; a long gap
// between ticks is time the window could not repaint or take input.
struct MainThreadWatch {
  // Gaps are recorded only while on is set. A last of 0 means no tick has been seen yet.
  bool on = false;
  double last = 0;
  std::vector<double> gaps;
  // Stores the time since the previous tick, but only when watching and once a previous tick
  // exists.
  void tick() {
    const double now = now_ms();
    if (on && last > 0) gaps.push_back(now - last);
    last = now;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The first argument gives the run count, and atoi's 0 for text that is not a number is raised
  // to 1. Without an argument, 7 runs are made.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  // The process id in the name keeps parallel runs apart. The folder is emptied before the host
  // starts.
  const fs::path downloads = fs::temp_directory_path() / ("tessaro-save-csv-bench-" + std::to_string(::getpid()));
  fs::remove_all(downloads);
  // The downloads lookup always returns this folder, so page calls and direct calls write to the
  // same place.
  tessaro::app::StartOptions options{
      tessaro::assets::embedded_assets(),
      [downloads]() -> std::variant<fs::path, std::string> { return downloads; },
      {}};
  json page;
  MainThreadWatch watch;
  // A 5 ms timer on the default main context, the loop the window runs on. It is removed once
  // run_application returns, and the watch it points to outlives it.
  const guint ticker = g_timeout_add(
      5, [](gpointer data) -> gboolean {
        static_cast<MainThreadWatch*>(data)->tick();
        return G_SOURCE_CONTINUE;
      },
      &watch);
  options.on_page_loaded = [&page, &watch, runs](tessaro::shell::WindowProbe& probe) {
    std::string script = kBridgeRuns;
    // Replaces the first "RUNS" (4 characters) with the count, so the script reads Number(7) for
    // the default.
    script.replace(script.find("RUNS"), 4, std::to_string(runs));
    // Watching starts just before the page function, with last set to now, so the first gap is
    // measured from the start.
    watch.on = true;
    watch.last = now_ms();
    // Stops watching, keeps the page's JSON answer, and closes the window, which lets
    // run_application return.
    probe.run_page_function(script, [&probe, &page, &watch](bool ok, std::string result) {
      watch.on = false;
      if (ok) page = json::parse(result);
      else std::fprintf(stderr, "page script failed: %s\n", result.c_str());
      probe.close_window();
    });
  };
  const int status = tessaro::app::run_application(options).status;
  g_source_remove(ticker);
  // A failed start or a failed page script leaves nothing to compare, so the folder is removed and
  // the exit status is 1.
  if (status != 0 || !page.is_object()) {
    fs::remove_all(downloads);
    return 1;
  }

  // The direct calls write the exact text the page built, so both paths write identical bytes.
  const std::string contents = page["contents"].get<std::string>();
  // Decimal megabytes of the UTF-8 bytes.
  const double megabytes = static_cast<double>(contents.size()) / 1e6;
  std::vector<double> direct;
  for (int i = 0; i < runs; ++i) {
    const double start = now_ms();
    auto saved = tessaro::commands::save_csv(options.downloads, "bench-reservations.csv", contents);
    direct.push_back(now_ms() - start);
    if (!saved.ok) std::fprintf(stderr, "direct save failed: %s\n", saved.text.c_str());
  }
  // Reads back the file at the path returned by the page's last invoke. If it cannot be opened,
  // the empty result makes the comparison false.
  const bool same = contents == [&] {
    std::string last;
    if (FILE* file = std::fopen(page["path"].get<std::string>().c_str(), "rb")) {
      char buffer[65536];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) last.append(buffer, n);
      std::fclose(file);
    }
    return last;
  }();

  std::printf("50 000 rows, %.2f MB of UTF-8, %d runs each; the page's last file equals its text: %s\n", megabytes,
              runs, same ? "yes" : "NO");
  std::vector<double> bridge;
  for (const auto& t : page["times"]) bridge.push_back(t.get<double>());
  const Figures through_bridge = figures(bridge);
  const Figures write_only = figures(direct);
  print("page invoke -> path (bridge)", through_bridge, megabytes);
  print("save_csv called in the host", write_only, megabytes);
  // Sorted ascending, so the last element is the longest stall and the one before it is the second
  // longest.
  std::sort(watch.gaps.begin(), watch.gaps.end());
  if (!watch.gaps.empty()) {
    std::size_t long_gaps = 0;
    // A gap above 50 ms means about ten 5 ms ticks were missed.
    for (double gap : watch.gaps) long_gaps += gap > 50 ? 1 : 0;
    std::printf("main loop during the page's calls (5 ms ticks): longest stall %.0f ms, 2nd %.0f ms, %zu stalls > 50 ms\n",
                watch.gaps.back(), watch.gaps.size() > 1 ? watch.gaps[watch.gaps.size() - 2] : 0.0, long_gaps);
  }
  // The difference of the medians, and its share of the bridge median: 300 ms against 120 ms
  // prints 180.0 ms (60%).
  std::printf("bridge share of the median: %.1f ms (%.0f%%)\n", through_bridge.median - write_only.median,
              100.0 * (through_bridge.median - write_only.median) / through_bridge.median);
  fs::remove_all(downloads);
  // The exit status is 1 when the page's file differs from its text.
  return same ? 0 : 1;
}
