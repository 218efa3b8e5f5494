// Figures of GET /api/drivers/live-locations (no pass/fail), in process through the backend's request
// handler (routing, token check, reads, JSON), without sockets. Usage:
//   tessaro-live-bench [--drivers N] [--runs R]
// One company with N linked drivers (default 1 000): 70 % sharing, 10 % stale, 10 % sharing off,
// 10 % never reported; one in twenty on a trip under way among 2 000 reservations.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/backend.h"
#include "documents/value.h"
#include "live/locations.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "seed/seed.h"

using namespace tessaro;
using Clock = std::chrono::steady_clock;

namespace {

// Nearest-rank percentile on a sorted copy: with 300 samples, p 0.99 gives 0.99·299 + 0.5 =
// 296.51, so index 296.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// Commits the writes in slices of at most kMaxWritesPerCommit: with a limit of 500, 3,000 writes
// make 6 commits. The first failed commit throws. The list is cleared afterwards.
void commit_all(app::Backend& b, std::vector<documents::Write>& writes) {
  for (size_t at = 0; at < writes.size(); at += documents::kMaxWritesPerCommit) {
    std::vector<documents::Write> part(writes.begin() + static_cast<long>(at),
                                       writes.begin() + static_cast<long>(std::min(writes.size(), at + documents::kMaxWritesPerCommit)));
    if (!b.documents().commit(part).ok()) throw std::runtime_error("commit failed");
  }
  writes.clear();
}

// Makes a write for a path string. The path must parse, because its value is taken directly.
documents::Write set_write(const std::string& path, Json data) {
  documents::Write w;
  w.path = documents::parse_document_path(path).value();
  w.data = std::move(data);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  int drivers = 1000, runs = 300;
  // Arguments are read in flag-value pairs. Unknown flags and a trailing flag without a value are
  // ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--drivers") drivers = std::stoi(argv[i + 1]);
    if (a == "--runs") runs = std::stoi(argv[i + 1]);
  }
  // A random suffix gives each run its own data folder.
  auto dir = std::filesystem::temp_directory_path() / ("tessaro-live-bench-" + crypto::random_id(8));
  int status = 0;
  {
    app::BackendConfig config;
    config.data_dir = dir;
    config.session_check_ms = 0;
    app::Backend b(config);
    // Matches the Host header sent with each request.
    b.set_port(47999);
    auth::AuthService::AccountChange admin;
    admin.email = "admin@bench.test";
    admin.password = "bench-password";
    admin.email_verified = true;
    admin.claims = Json{{"activeRole", "company-admin"}, {"role", "company-admin"}};
    const std::string uid = b.auth().upsert_account(admin).value().uid;
    const std::string token = b.auth().sign_in("admin@bench.test", "bench-password").value().id_token;

    std::vector<documents::Write> writes;
    for (const auto& d : seed::shared_reference_documents()) writes.push_back(set_write(d.path, d.data));
    // Read once, so every position's age is measured from the same instant.
    const int64_t now = platform::now_millis();
    for (int i = 0; i < drivers; ++i) {
      std::string id = "bench-driver-" + std::to_string(i), email = id + "@drivers.bench.test";
      writes.push_back(set_write("users/" + uid + "/linked-users/" + id,
                                 Json{{"uid", id}, {"email", email}, {"role", "driver"}, {"name", "Driver"},
                                      {"lastname", std::to_string(i)}, {"displayName", "Driver " + std::to_string(i)},
                                      {"phones", Json::array({"+13475550000"})}, {"fleet", Json::array()}}));
      // i % 10 picks the case. Kinds 0–6 report 30 s ago with sharing on, 7 reports an hour ago, 8
      // has sharing off two hours ago, and 9 never reports.
      int kind = i % 10;
      // Positions spread on a grid of 0.004° steps. Driver 100 lands at 40.55 + 3·0.004 = 40.562
      // and −74.1 + 11·0.004 = −74.056.
      double lat = 40.55 + (i % 97) * 0.004, lng = -74.1 + (i % 89) * 0.004;
      // Positions go straight to the database, not through the batched document writes.
      if (kind < 7) live::record_position(b.database(), id, true, lat, lng, now - 30'000);
      if (kind == 7) live::record_position(b.database(), id, true, lat, lng, now - 3'600'000);
      if (kind == 8) live::record_position(b.database(), id, false, 0, 0, now - 7'200'000);
    }
    Json place{{"formatted_address", "350 5th Ave, New York, NY"}, {"coordinates", {{"lat", 40.7484}, {"lng", -73.9857}}}};
    for (int r = 0; r < 2000; ++r) {
      // The first drivers/20 reservations are under way: 50 for 1,000 drivers.
      bool active = r < drivers / 20;
      // Reservation r is assigned to driver r·20 mod N. The active ones (r below N/20) therefore
      // go to distinct drivers 0, 20, 40, …, one in twenty. Days are in seconds, 600 s apart.
      writes.push_back(set_write("users/" + uid + "/reservations/bench-" + std::to_string(r),
                                 Json{{"readableId", 50000 + r}, {"day", now / 1000 + r * 600},
                                      {"reservationStatus", "reservation-confirmed"},
                                      {"tripStatus", active ? "atIamyJfP8XDbTfNuPNP" : "b2UwM5EsIfoOvt9clkoA"},
                                      {"assignedDriver", "bench-driver-" + std::to_string(r * 20 % drivers) + "@drivers.bench.test"},
                                      {"companyProfile", {{"name", "Bench NY"}}}, {"pu", place},
                                      {"waypoints", Json::array()}, {"do", place}}));
    }
    commit_all(b, writes);

    // Path and query are filled in by hand, so the request needs no target parsing.
    http::Request request;
    request.method = "GET";
    request.path = "/api/drivers/live-locations";
    request.target = request.path + "?ownerUid=" + uid;
    request.query["ownerUid"] = uid;
    request.headers["host"] = "127.0.0.1:47999";
    request.headers["authorization"] = "Bearer " + token;
    std::vector<double> ms;
    size_t bytes = 0, listed = 0;
    for (int i = 0; i < runs + 5; ++i) {
      auto t = Clock::now();
      http::Response response = b.handle(request);
      double took = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
      if (response.status != 200) {
        std::fprintf(stderr, "unexpected status %d: %s\n", response.status, response.body.c_str());
        status = 1;
        break;
      }
      // Body size and listed-driver count are taken from the first answer only.
      if (i == 0) {
        bytes = response.body.size();
        listed = Json::parse(response.body)["drivers"].size();
      }
      if (i >= 5) ms.push_back(took);  // the first few warm the statement and page caches
    }
    // Printed only when every response was 200.
    if (status == 0)
      std::printf("GET drivers/live-locations: %zu linked drivers (%zu bytes), %d runs: p50 %.2f ms, p99 %.2f ms\n",
                  listed, bytes, runs, percentile(ms, 0.5), percentile(ms, 0.99));
  }
  std::filesystem::remove_all(dir);
  return status;
}
