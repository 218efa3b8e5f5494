// Fare engine benchmark: one heavy trip (3 stops, 10 overrides, 10 promo codes, 8 taxes, 20 flat-rate
// fences of 200 points, a 2 000-point route) rated by the engine directly, then through
// POST /api/widget/{uid}/{profile}/vehicle-rates on a real server on 127.0.0.1 (one vehicle type, the
// same rules stored as documents). Prints p50/p99; passes or fails on nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef FARE_BENCH_ENGINE_ONLY
#include "app/backend.h"
#include "documents/path.h"
#include "documents/writes.h"
#include "http/server.h"
#endif
#include "fares/engine.h"

using namespace tessaro;
using Clock = std::chrono::steady_clock;

namespace {

// Builds `points` vertices evenly spaced around (lat, lng), with `radius` added to both degree
// values directly. Point i sits at angle 2πi/points, so 200 points step 1.8° apart, and point 0 is
// (lat, lng + radius). The first vertex is not repeated at the end.
Json circle(double lat, double lng, double radius, int points) {
  Json path = Json::array();
  for (int i = 0; i < points; ++i) {
    double a = 2 * M_PI * i / points;
    path.push_back(Json{{"lat", lat + radius * std::sin(a)}, {"lng", lng + radius * std::cos(a)}});
  }
  return path;
}

// `waitingTime` defaults to 0, so only the waypoints in heavy_trip carry a wait (10, 5 and 15).
Json place(double lat, double lng, int wait = 0) {
  return Json{{"formatted_address", "somewhere"}, {"coordinates", {{"lat", lat}, {"lng", lng}}}, {"waitingTime", wait}};
}

// Each rule is kept as an (id, data) pair because the two paths use it differently. The engine run
// puts the id into a copy of the data. The server run makes the id the last segment of the
// document path.
struct Fixture {
  Json reservation, vehicle;
  std::vector<std::pair<std::string, Json>> geofences, overrides, bonuses, taxes;
  Json profile;
};

Fixture heavy_trip() {
  Fixture f;
  Json flat = Json::array();
  for (int i = 0; i < 20; ++i) {
    // Fences along the East Coast; none but the last pair matches the trip.
    std::string id = "fence-" + std::to_string(i);
    // Fences 0–18 are centred at 38.0 + i·0.1 (for example, fence-5 at 38.5). Only fence-19 is
    // centred on the drop-off latitude 40.6413, close to the drop-off longitude.
    double lat = i == 19 ? 40.6413 : 38.0 + i * 0.1;
    f.geofences.push_back({id, Json{{"name", id}, {"paths", Json::array({Json{{"points", circle(lat, -73.78, 0.02, 200)}}})}}});
    // Each flat rate goes from fence-i to fence-(i+1) mod 20, so the pickup fence-19 rate pairs
    // with fence-0.
    flat.push_back(Json{{"code", id}, {"name", id}, {"pu", id}, {"do", "fence-" + std::to_string((i + 1) % 20)}, {"price", 150}});
  }
  Json hourly = Json::array();
  // The twelve hourly tiers scale linearly; for example, h = 3 gives 180 minutes at 255.
  for (int h = 1; h <= 12; ++h) hourly.push_back(Json{{"upto", h}, {"minutes", 60 * h}, {"price", 85 * h}});
  f.vehicle = Json{{"id", "vt-heavy"}, {"name", "Heavy"}, {"order", 1},
                   {"rates", {{"distanceUnit", "mi"}, {"miniumRate", 90}, {"base", {{"price", 95}, {"includedMiles", 10}}},
                              {"distance", Json::array({Json{{"rate", 3.5}, {"till", 30}}, Json{{"rate", 3}, {"till", 60}},
                                                        Json{{"rate", 2.5}, {"remaining", true}}})},
                              {"hourly", hourly}, {"hourlyEnabled", true}, {"flat", flat}, {"stop", 15}, {"waitingTime", 45},
                              {"addons", Json::array({Json{{"id", "a1"}, {"enabled", true}, {"price", 5}}})},
                              {"extras", {{"childSeat", {{"enabled", true}, {"price", 15}}}}}}}};
  for (int i = 0; i < 10; ++i) {
    // Overrides alternate by parity: odd i is fixed and even i is percentage. Only i = 0, 3, 6 and
    // 9 are geofenced, each on fence-i.
    f.overrides.push_back({"o" + std::to_string(i),
                           Json{{"name", "Override " + std::to_string(i)}, {"enabled", true}, {"type", i % 2 ? "fixed" : "percentage"},
                                {"value", 2 + i}, {"startDatetime", "2026-01-01"}, {"endDatetime", "2026-12-31"},
                                {"startTime", "06:00"}, {"endTime", "23:00"}, {"repeatEvery", Json::array({0, 1, 2, 3, 4, 5, 6})},
                                {"geofenced", i % 3 == 0}, {"fence", "fence-" + std::to_string(i)}, {"geofenceType", "pu-do"},
                                {"order", i}}});
    // Promo values cycle 1, 2, 3. Only i = 0, 4 and 8 are geofenced, on fence-(19 − i), so bonus 0
    // uses fence-19.
    f.bonuses.push_back({"b" + std::to_string(i),
                         Json{{"name", "Promo " + std::to_string(i)}, {"code", "CODE" + std::to_string(i)}, {"enabled", true},
                              {"type", i % 2 ? "fixed" : "percentage"}, {"value", 1 + i % 3}, {"order", i},
                              {"geofenced", i % 4 == 0}, {"fence", "fence-" + std::to_string(19 - i)}, {"geofenceType", "pu"}}});
  }
  // Each row holds type, percentageType and geofenceType. An empty third string means the tax is
  // not geofenced.
  const char* kinds[8][3] = {{"fixed", "", "pu-do"}, {"fixed", "", "through"}, {"percentage", "base", ""},
                             {"percentage", "total", ""}, {"fixed", "", ""}, {"percentage", "base", "through"},
                             {"fixed", "", "through"}, {"percentage", "total", "pu-do"}};
  for (int i = 0; i < 8; ++i) {
    // This tests the first character of geofenceType: a non-empty string makes the tax fenced. Tax
    // i then names fence-(2i), for example fence-14 for i = 7.
    bool fenced = kinds[i][2][0] != 0;
    f.taxes.push_back({"t" + std::to_string(i),
                       Json{{"name", "Tax " + std::to_string(i)}, {"enabled", true}, {"type", kinds[i][0]}, {"value", 1.5 + i},
                            {"percentageType", kinds[i][1]}, {"taxable", i % 2 == 0}, {"geofenced", fenced},
                            {"fence", "fence-" + std::to_string(i * 2)}, {"geofenceType", kinds[i][2]}, {"order", i}}});
  }
  Json path = Json::array();
  // The route interpolates linearly from pickup to drop-off. At i = 1999 it gives 40.7484 − 0.1071
  // = 40.6413 and −73.9857 + 0.2076 = −73.7781, which is exactly the `do` place.
  for (int i = 0; i < 2000; ++i)
    path.push_back(Json{{"lat", 40.7484 - 0.1071 * i / 1999}, {"lng", -73.9857 + 0.2076 * i / 1999}});
  Json codes = Json::array();
  for (int i = 0; i < 10; ++i) codes.push_back("code" + std::to_string(i));
  f.reservation = Json{{"day", 1773054900}, {"pu", place(40.7484, -73.9857)}, {"do", place(40.6413, -73.7781)},
                       {"waypoints", Json::array({place(40.73, -73.95, 10), place(40.70, -73.90, 5), place(40.67, -73.85, 15)})},
                       {"path", path}, {"distanceMeters", 28000}, {"vehicleTypeId", "vt-heavy"},
                       {"serviceTypeId", "st-heavy"}, {"promoCodes", codes},
                       {"addOns", Json::array({Json{{"id", "a1"}, {"qty", 2}}})}, {"childSeat", true}, {"gratuity", 5}};
  f.profile = Json{{"name", "Bench"}, {"timeZone", "America/New_York"}, {"saleTax", 8.875}, {"creditCardFee", 3.5},
                   {"tlcBaseClaim", {{"status", "approved"}, {"dispatchEligible", true}, {"dispatchEnabled", true}}}};
  return f;
}

// `ms` is taken by value, so sorting does not reorder the caller's samples. The percentile index
// is floor(p·n): with n = 2000, p99 reads index 1980 and p50 reads index 1000.
void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto pct = [&](double p) { return ms[std::min(ms.size() - 1, static_cast<size_t>(p * ms.size()))]; };
  std::printf("%-44s n=%zu  p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", what, ms.size(), pct(0.50), pct(0.99), ms.back());
}

// A minimal blocking HTTP/1.1 client: one connection per request, "Connection: close".
std::string post(uint16_t port, const std::string& target, const std::string& body, const std::string& token) {
  // Every call opens a fresh loopback connection. If connecting fails, the caller gets an empty
  // string instead of a response.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  std::string request = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n";
  // The sign-in request passes an empty token, so it goes out without an Authorization header.
  if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
  request += "\r\n" + body;
  // send may accept only part of the buffer, so this loop resumes from `sent` until everything is
  // written or send returns 0 or an error.
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, 0);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // Read until the body is complete (the server may keep the connection open).
  std::string answer;
  char buffer[65536];
  size_t want = std::string::npos;
  // Reading stops once `want` bytes have arrived or recv returns 0 or an error. Before the header
  // end is seen, `want` stays npos and reading continues.
  for (ssize_t n; (want == std::string::npos || answer.size() < want) && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    answer.append(buffer, static_cast<size_t>(n));
    size_t end = answer.find("\r\n\r\n");
    if (want == std::string::npos && end != std::string::npos) {
      std::string head = answer.substr(0, end);
      // Only the copied header is lowercased, so the Content-Length match is case-insensitive
      // while the returned text is left unchanged.
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t at = head.find("content-length:");
      // The total wanted is the header length plus the 4-byte blank line plus Content-Length; for
      // example, a header ending at 120 with length 500 gives 624. Without that header, `want`
      // becomes npos − 1, which stops further header parsing and leaves reading to run until the
      // peer closes.
      want = at == std::string::npos ? std::string::npos - 1 : end + 4 + std::stoul(head.substr(at + 15));
    }
  }
  ::close(fd);
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  // The optional first argument sets the number of engine runs, default 2000. It is read with
  // atoi, so non-numeric text gives 0.
  int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
  Fixture f = heavy_trip();

  fares::FareRules rules;
  rules.profile = f.profile;
  rules.profile["id"] = "cp-bench";
  rules.dispatch_authority = fares::has_dispatch_authority(f.profile);
  for (auto& [id, g] : f.geofences) rules.fences.emplace(id, fares::read_fence(id, g));
  // The pair is copied before `id` is added, so the fixture data stays id-free for the document
  // writes below.
  auto with_id = [](const std::pair<std::string, Json>& p) { Json j = p.second; j["id"] = p.first; return j; };
  for (auto& o : f.overrides) rules.overrides.push_back(with_id(o));
  for (auto& b : f.bonuses) rules.bonuses.push_back(with_id(b));
  for (auto& t : f.taxes) rules.taxes.push_back(with_id(t));

  // The first result is kept as the reference: its summary is printed, and every timed run's price
  // is compared against it.
  Json sample = fares::compute_fare(f.reservation, f.vehicle, rules);
  std::printf("heavy trip: price %.2f, %zu overrides, %zu promo codes, %zu taxes applied\n", sample["price"].get<double>(),
              sample["validOverrides"].size(), sample["validPromoCodes"].size(), sample["taxes"].size());
  std::vector<double> engine;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    Json fare = fares::compute_fare(f.reservation, f.vehicle, rules);
    engine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (fare["price"] != sample["price"]) std::printf("not deterministic!\n");
  }
  report("engine, heavy trip (compute_fare)", engine);

#ifndef FARE_BENCH_ENGINE_ONLY
  // Including the process id in the folder name keeps concurrent runs from sharing a data
  // directory.
  auto dir = std::filesystem::temp_directory_path() / ("tessaro-fare-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    app::BackendConfig config;
    config.data_dir = dir / "data";
    app::Backend backend(std::move(config));
    // Port 0 lets the server choose a free port, which is then passed to the backend and to every
    // request.
    http::Server server(backend.handlers(), "127.0.0.1", 0);
    backend.set_port(server.port());
    std::thread serving([&] { server.run(2, false); });

    auth::AuthService::AccountChange change;
    change.email = "bench@fares.test";
    change.password = "bench-password-1";
    change.email_verified = true;
    change.claims = Json{{"activeRole", "company-admin"}, {"role", "company-admin"}};
    std::string uid = backend.auth().upsert_account(change).value().uid;
    std::vector<documents::Write> writes;
    // Every path is prefixed with the signed-up account's users/{uid}, and all writes are
    // committed together in one batch below.
    auto set = [&](const std::string& path, const Json& data) {
      documents::Write w;
      w.path = documents::parse_document_path("users/" + uid + "/" + path).value();
      w.data = data;
      writes.push_back(std::move(w));
    };
    set("company-profiles/cp-bench", f.profile);
    Json vehicle = f.vehicle;
    // The stored vehicle type drops `id` because its document path already carries vt-heavy.
    vehicle.erase("id");
    set("vehicle-types/vt-heavy", vehicle);
    set("service-types/st-heavy", Json{{"name", "Heavy"}, {"vehicleType", Json::array({"vt-heavy"})}});
    for (auto& [id, g] : f.geofences) set("geofences/" + id, g);
    for (auto& [id, o] : f.overrides) set("overrides/" + id, o);
    for (auto& [id, b] : f.bonuses) set("bonuses/" + id, b);
    for (auto& [id, t] : f.taxes) set("taxes/" + id, t);
    if (!backend.documents().commit(writes).ok()) return 1;

    std::string signed_in = post(server.port(), "/auth/v1/sign-in",
                                 Json{{"email", "bench@fares.test"}, {"password", "bench-password-1"}}.dump(), "");
    // Parsing the body with exceptions off leaves a discarded value on malformed input. In that
    // case `value` yields an empty token and the requests go out unauthenticated.
    Json session = Json::parse(signed_in.substr(signed_in.find("\r\n\r\n") + 4), nullptr, false);
    std::string token = session.value("idToken", "");
    std::string target = "/api/widget/" + uid + "/cp-bench/vehicle-rates";
    std::string body = Json{{"reservation", f.reservation}, {"oldRate", false}}.dump();
    std::printf("request body %zu bytes\n", body.size());
    std::vector<double> request;
    // At least 50 requests are made; with the default 2000 runs, this gives 200.
    int requests = std::max(50, runs / 10);
    for (int i = 0; i < requests; ++i) {
      auto t0 = Clock::now();
      std::string answer = post(server.port(), target, body, token);
      request.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      // rfind at position 0 checks the status-line prefix. The first non-200 answer stops the
      // loop, so the report holds only the requests made up to that point.
      if (answer.rfind("HTTP/1.1 200", 0) != 0) {
        std::printf("request failed: %s\n", answer.substr(0, 300).c_str());
        break;
      }
    }
    report("POST vehicle-rates end to end (1 vehicle)", request);
    // The same body to a profile the company lacks: transport, token and body parsing only.
    std::vector<double> refused;
    // The company has no cp-none profile document, so this timing leaves out fare computation.
    std::string unknown = "/api/widget/" + uid + "/cp-none/vehicle-rates";
    for (int i = 0; i < requests; ++i) {
      auto t0 = Clock::now();
      post(server.port(), unknown, body, token);
      refused.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    report("same body, unknown profile (404)", refused);
    // The server is stopped before joining the thread that runs it, so the join can return. The
    // scope closes before the folder is removed.
    server.stop();
    serving.join();
  }
  std::filesystem::remove_all(dir);
#endif
  return 0;
}
