// Figures of the TLC trip-record file (no pass/fail). Usage: tessaro-tlc-bench [--trips N] [--runs R]
// A company with N trips (default 3 000) in one New York month, each with an assigned offer and three
// job logs; then, as the endpoints run them (without HTTP): validate (load, enrich, derive, check),
// prepare (the same, CSV, SHA-256, store) and download of the prepared bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/backend.h"
#include "documents/value.h"
#include "documents/writes.h"
#include "platform/crypto.h"
#include "reports/tlc_file.h"
#include "reports/tlc_time.h"

using namespace tessaro;
using Clock = std::chrono::steady_clock;

namespace {

// Elapsed milliseconds on the steady clock.
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The upper middle for even counts: 5 runs give index 2. Empty input gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Makes a Set write. The path must parse, because its value is taken directly.
documents::Write set_write(const std::string& path, Json data) {
  documents::Write w;
  w.kind = documents::Write::Kind::Set;
  w.path = documents::parse_document_path(path).value();
  w.data = std::move(data);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  int trips = 3000, runs = 5;
  // Flags are read in pairs. Unknown ones and a trailing flag without a value are ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--trips") trips = std::stoi(argv[i + 1]);
    if (flag == "--runs") runs = std::stoi(argv[i + 1]);
  }
  // A random suffix gives each run its own data folder. The scope below closes the backend before
  // the folder is removed.
  auto dir = std::filesystem::temp_directory_path() / ("tessaro-tlc-bench-" + crypto::random_id(8));
  {
    app::BackendConfig config;
    config.data_dir = dir;
    config.session_check_ms = 0;
    app::Backend b(std::move(config));
    const std::string uid = "benchcompany";
    const int64_t from = reports::zone_midnight(2026, 3, 1, "America/New_York");
    // One second before the next month's midnight, so the month is covered by a range inclusive at
    // both ends.
    const int64_t to = reports::zone_midnight(2026, 4, 1, "America/New_York") - 1;
    auto t = Clock::now();
    std::vector<documents::Write> batch;
    // Each write joins the batch, and the batch is committed as soon as it reaches
    // kMaxWritesPerCommit. A failed commit aborts the process.
    auto add = [&](const std::string& path, Json data) {
      batch.push_back(set_write(path, std::move(data)));
      if (batch.size() == documents::kMaxWritesPerCommit) {
        if (!b.documents().commit(batch).ok()) std::abort();
        batch.clear();
      }
    };
    // The default company profile carries the base license number that the trips' snapshots and
    // prepare also use.
    add("users/" + uid + "/company-profiles/cp-ny",
        Json{{"name", "Bench Limo"}, {"default", true}, {"timeZone", "America/New_York"},
             {"licenses", Json::array({Json{{"name", "TLC Base License"}, {"number", "B01234"}}})}});
    for (int i = 0; i < trips; ++i) {
      // Spreads the trips evenly over the month: trip 0 falls at the start, and trip N/2 about
      // halfway through.
      int64_t day = from + (to - from) * i / trips;
      std::string path = "users/" + uid + "/reservations/r" + std::to_string(i);
      add(path, Json{{"readableId", 1001 + i}, {"day", day}, {"duration", 45}, {"companyProfileId", "cp-ny"},
                     {"reservationStatus", "reservation-completed"},
                     {"createdAt", documents::make_timestamp({day - 86400, 0})},
                     {"pu", {{"formatted_address", "350 5th Ave, New York, NY 10118"}, {"coordinates", {{"lat", 40.7484}, {"lng", -73.9857}}}}},
                     {"do", {{"formatted_address", "JFK Terminal 4, Queens, NY"}, {"coordinates", {{"lat", 40.6441}, {"lng", -73.7822}}}}},
                     {"dispatchingBaseSnapshot", {{"baseLicenseNumber", "B01234"}}},
                     {"tlcAssignmentSnapshot", {{"driverTlcLicenseNumber", "5801234"}, {"vehiclePlate", "T701234C"}}},
                     {"tlcTripEvents", {{"actualPickupAtUnix", day + 120}, {"actualDropoffAtUnix", day + 2900}}},
                     {"ratesPack", {{"price", 120}, {"taxes", Json::array({Json{{"id", "system:nys-congestion-surcharge"}, {"value", 2.75}}})}}}});
      // The assigned offer is stamped two hours before the trip's day.
      add(path + "/offers/o1", Json{{"status", "driver-assigned"}, {"timestamp", day - 7200},
                                    {"tlc", {{"number", "5801234"}}}});
      // The three job logs are stamped 300 s before the day, at pickup (+120 s) and at drop-off
      // (+2900 s), the same instants as the trip events.
      add(path + "/job-logs/a", Json{{"tripStatus", "ppoEFhV1VL98AQhUBInf"}, {"unixTimestamp", day - 300}});
      add(path + "/job-logs/b", Json{{"tripStatus", "GyMszTAcBIYXgbsv3eLQ"}, {"unixTimestamp", day + 120}});
      add(path + "/job-logs/c", Json{{"tripStatus", "EjzXPazPlo7b2WO1LvdH"}, {"unixTimestamp", day + 2900}});
    }
    // Commits the last partial batch.
    if (!batch.empty() && !b.documents().commit(batch).ok()) std::abort();
    // Each trip has five documents (reservation, offer, three logs), plus one profile: 3,000 trips
    // make 15,001.
    std::printf("setup: %d trips (%d documents) written in %.0f ms\n", trips, trips * 5 + 1, ms_since(t));

    std::vector<double> validate, prepare, download;
    size_t bytes = 0;
    for (int run = 0; run < runs; ++run) {
      t = Clock::now();
      // Validation reads the company's base, loads the trips in the range for that base number,
      // and expects no invalid trip.
      auto base = reports::company_base(b.documents(), uid, false);
      auto found = reports::file_trips(b.documents(), uid, base.number, from, to);
      bool clean = reports::invalid_trips(found).empty();
      validate.push_back(ms_since(t));
      // Any flagged or missing trip ends the run with status 1, since the figures would then cover
      // different work.
      if (!clean || static_cast<int>(found.size()) != trips) {
        std::printf("unexpected: %zu trips, clean %d\n", found.size(), clean);
        return 1;
      }
      t = Clock::now();
      // The last argument changes with the run, so no two runs pass the same value.
      auto prepared = reports::prepare(b.documents(), b.database(), {uid, "bench@example.test"}, false,
                                       {from, to, "B01234", "trip_records", false}, 1700000000000LL + run);
      prepare.push_back(ms_since(t));
      // A successful prepare holds the submission record, and its id is used for the stored
      // lookup.
      const Json& record = std::get<Json>(prepared);
      t = Clock::now();
      // The download figure is the time to fetch the stored submission holding the prepared CSV
      // bytes.
      auto stored = reports::find_submission(b.database(), uid, record["id"]);
      download.push_back(ms_since(t));
      bytes = stored->csv->size();
    }
    std::printf("validate (load, enrich, derive, check) median %.1f ms over %d runs\n", median(validate), runs);
    std::printf("prepare (the same, CSV, SHA-256, store) median %.1f ms\n", median(prepare));
    std::printf("download of the prepared bytes median %.2f ms (%zu bytes)\n", median(download), bytes);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
