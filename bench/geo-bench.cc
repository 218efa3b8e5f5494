// Figures of the offline places and directions service (no pass/fail). Usage: tessaro-geo-bench
// Requests go through the backend's whole request path (Host check, bearer token verification,
// route table, handler, JSON answer) without the socket:
// 1. place suggestions, one request per keystroke while typing a set of names (p50/p95/max);
// 2. directions for a trip with 3 stops (4 legs), coordinates and addresses mixed;
// 3. the same two in-process (gazetteer and road graph alone), to tell the service's share.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/backend.h"
#include "common/text.h"
#include "geo/gazetteer.h"
#include "geo/roads.h"
#include "platform/crypto.h"

using namespace tessaro;
using Clock = std::chrono::steady_clock;

namespace {

// Elapsed time in milliseconds as a double, read from the steady clock so that wall-clock changes
// cannot skew a sample.
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Nearest-rank percentile over a sorted copy, so the caller's samples keep their order. The index
// is p·(n−1) rounded half up: with 20 samples and p 0.95, 0.95·19 + 0.5 = 18.55 gives index 18.
// Empty input gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// One line per series. The maximum is taken from the unsorted samples, because percentile sorts
// only its own copy.
void print(const char* name, const std::vector<double>& ms) {
  std::printf("%-44s n=%-5zu p50 %.3f ms  p95 %.3f ms  max %.3f ms\n", name, ms.size(), percentile(ms, 0.5),
              percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()));
}

}  // namespace

int main() {
  crypto::init();
  // A fixed folder under the temp directory, wiped first so each run starts with no data, and
  // wiped again before exit.
  auto dir = std::filesystem::temp_directory_path() / "tessaro-geo-bench";
  std::filesystem::remove_all(dir);
  app::BackendConfig config;
  config.data_dir = dir;
  config.exclusive = false;
  app::Backend backend(config);
  // The port set here is the one named in every request's Host header, so requests pass the Host
  // check.
  backend.set_port(47999);
  auth::AuthService::AccountChange change;
  change.email = "bench@geo.test";
  change.password = "bench-password";
  change.email_verified = true;
  change.claims = Json{{"activeRole", "company-admin"}};
  backend.auth().upsert_account(change);
  // The ID token from sign-in is sent as the bearer token on every request.
  std::string token = backend.auth().sign_in("bench@geo.test", "bench-password").value().id_token;

  // Builds a GET for the target, and parse_target fills the request from the target string. Only
  // the call to handle and settle is timed. A non-200 answer is reported on stderr, but its time
  // is still returned and kept.
  auto request = [&](const std::string& target) {
    http::Request r;
    r.method = "GET";
    r.target = target;
    r.headers["host"] = "127.0.0.1:47999";
    r.headers["authorization"] = "Bearer " + token;
    http::parse_target(r);
    auto t = Clock::now();
    http::Response answer = http::settle(backend.handle(r));
    double ms = ms_since(t);
    if (answer.status != 200) std::fprintf(stderr, "unexpected %d for %s: %s\n", answer.status, target.c_str(), answer.body.c_str());
    return ms;
  };

  const char* typed[] = {"John F. Kennedy", "LaGuardia Terminal B", "Newark Penn Station", "Grand Central Terminal",
                         "The Plaza", "350 5th Ave, New York", "Westchester County Airport", "1 Garden State Plaza",
                         "Hilton Long Island", "Barclays Center", "200 Park Ave", "Teterboro"};
  std::vector<double> suggest, suggest_inproc;
  for (int round = 0; round < 20; ++round)
    for (const char* name : typed) {
      std::string text = name;
      // Prefixes start at two characters, so "The Plaza" (9 characters) sends 8 requests per
      // round.
      for (size_t len = 2; len <= text.size(); ++len) {
        std::string prefix = text.substr(0, len);
        // Percent-encoding keeps spaces, commas and periods in a prefix from breaking the query
        // string.
        suggest.push_back(request("/api/geo/places/autocomplete?input=" + text::percent_encode(prefix) + "&sessiontoken=b"));
        auto t = Clock::now();
        // Runs the same prefix straight against the gazetteer with the same limit of 6. Any result
        // above that limit ends the run with status 1.
        auto found = geo::search(prefix, 6);
        suggest_inproc.push_back(ms_since(t));
        if (found.size() > 6) return 1;
      }
    }

  // The waypoints are joined with "|" before encoding: one coordinate pair and two names. With the
  // origin and destination that makes five points and four legs.
  const std::string trip = "/api/geo/directions?origin=" + text::percent_encode("Empire State Building") +
                           "&destination=" + text::percent_encode("Newark Liberty International Airport") +
                           "&waypoints=" + text::percent_encode("40.6413,-73.7781|Westchester County Airport|The Plaza");
  std::vector<double> directions, directions_inproc;
  // Five coordinates for the in-process run (start, three stops, end), which gives the same four
  // legs as the request.
  const std::vector<geo::LatLng> points = {{40.7484, -73.9857}, {40.6413, -73.7781}, {41.0670, -73.7076},
                                           {40.7645, -73.9744}, {40.6895, -74.1745}};
  for (int i = 0; i < 300; ++i) {
    directions.push_back(request(trip));
    auto t = Clock::now();
    // The legs are joined into one overview path. An empty path ends the run with status 1.
    auto legs = geo::drive(points);
    auto path = geo::overview_path(*legs);
    directions_inproc.push_back(ms_since(t));
    if (path.empty()) return 1;
  }

  std::printf("tessaro geo bench: %zu gazetteer places, %zu road nodes, %zu road edges\n", geo::places().size(),
              geo::road_nodes().size(), geo::road_edges().size());
  print("suggestions, request per keystroke", suggest);
  print("suggestions, gazetteer search alone", suggest_inproc);
  print("directions, 3 stops (4 legs), request", directions);
  print("directions, 3 stops, road graph alone", directions_inproc);
  std::filesystem::remove_all(dir);
  return 0;
}
