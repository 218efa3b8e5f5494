// Figures of the local backend's document engine (no pass/fail). Usage:
//   tessaro-backend-bench [--reservations N] [--dir DIR] [--filter-reservations M] [--filter-only]
//                         [--listeners L] [--distinct-listeners]
// 1. week-range query ordered by `day` over N reservations of one company vs the same on raw SQLite;
// 2. p50/p99 delivery of a commit to live query listeners (200, or --listeners N), from the start of the
//    commit to each listener's message queued as text for its socket;
// 3. a 500-write batch vs a raw SQLite transaction of 500 inserts;
// 4. the company API's reservation filter over M seeded demo reservations (default 5 000): the first
//    request on a new data folder and after a restart (with its stored rows, and with 1 000 of them
//    written since), a one-month page by `day`, a search, and all-time by `generatedPrice`.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "documents/listeners.h"
#include "documents/store.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "reservations/filter_rows.h"
#include "reservations/service.h"
#include "seed/seed.h"

using namespace tessaro;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
// CPU time of this process: on a machine shared with other work, wall time varies by ±30 %, CPU time far less.
double cpu_ms() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

constexpr int64_t kStart = 1767225600;  // 2026-01-01
constexpr int64_t kWeek = 7 * 86400;

Json reservation(int i, int64_t day, std::mt19937& rng) {
  return Json{{"readableId", 100000 + i},
              {"day", day},
              {"reservationStatus", "reservation-confirmed"},
              {"paymentStatus", "payment-unpaid"},
              {"driverStatus", "driver-unassigned"},
              {"companyProfileId", "cp-new-york"},
              {"vehicleTypeId", "vt-sedan"},
              {"serviceTypeId", "st-transfer"},
              {"price", 95.0 + static_cast<double>(rng() % 20000) / 100.0},
              {"pu", {{"formatted_address", "JFK Airport, Queens, NY"}, {"coordinates", {{"lat", 40.6413}, {"lng", -73.7781}}}}},
              {"do", {{"formatted_address", "350 5th Ave, New York, NY"}, {"coordinates", {{"lat", 40.7484}, {"lng", -73.9857}}}}},
              {"passenger", {{"firstName", "Ava"}, {"lastName", "Thompson"}, {"qty", 2}, {"luggage", 1}}},
              {"notesForDriver", "Meet at arrivals, door 4"},
              {"companyProfile", {{"id", "cp-new-york"}, {"timeZone", "America/New_York"}, {"currency", "USD"}}}};
}

documents::Write set_write(const std::string& path, Json data) {
  documents::Write w;
  w.kind = documents::Write::Kind::Set;
  w.path = documents::parse_document_path(path).value();
  w.data = std::move(data);
  return w;
}

documents::Query week_query(const std::string& collection, int64_t from) {
  Json q{{"collection", collection},
         {"where", {{{"field", "day"}, {"op", ">="}, {"value", from}}, {{"field", "day"}, {"op", "<"}, {"value", from + kWeek}}}},
         {"orderBy", {{"field", "day"}, {"direction", "asc"}}}};
  return documents::parse_query(q).value();
}

double cpu_ms_since(std::clock_t c) { return 1000.0 * static_cast<double>(std::clock() - c) / CLOCKS_PER_SEC; }

// Figure 4: the filter as GET reservations/filter runs it (without HTTP), on the demo generator's records,
// in a database of its own under `dir` so that it can be closed and opened again like a restart.
void filter_figures(const std::filesystem::path& dir, int count) {
  const std::string uid = "filtercompany";
  const int64_t now = platform::now_millis() / 1000;
  const std::filesystem::path file = dir / "filter.db";
  auto db = db::Database::open(file);
  auto store = std::make_unique<documents::DocumentStore>(*db);
  auto commit_demo = [&](int first, int n, int64_t at) {
    for (int done = 0; done < n; done += 500) {
      std::vector<documents::Write> batch;
      for (const auto& d : seed::bulk_reservation_documents(uid, "admin@bench.test", first + done,
                                                            std::min(500, n - done), at))
        batch.push_back(set_write(d.path, d.data));
      if (!store->commit(batch).ok()) std::exit(1);
    }
  };
  auto t = Clock::now();
  commit_demo(1001, count, now);
  std::printf("filter: %d demo reservations loaded in %.0f ms\n", count, ms_since(t));
  reservations::RowSources sources;
  auto first_request = [&](const char* what) {
    auto t0 = Clock::now();
    auto c0 = std::clock();
    {
      std::lock_guard lock(store->mutex());  // the rows first, to report where they came from
      reservations::current_filter_rows(*store, *db, uid, &sources);
    }
    double rows_ms = ms_since(t0);
    reservations::filter(*store, *db, uid, reservations::FilterQuery{});
    double wall = ms_since(t0), cpu = cpu_ms_since(c0);
    std::printf("filter: first request %s %.1f ms (CPU %.1f ms; rows %.1f ms: %lld kept, %lld made from documents)\n",
                what, wall, cpu, rows_ms, static_cast<long long>(sources.kept), static_cast<long long>(sources.rebuilt));
  };
  auto restart = [&] {
    store.reset();
    db.reset();
    db = db::Database::open(file);
    store = std::make_unique<documents::DocumentStore>(*db);
  };
  first_request("on a data folder without stored rows (reads and parses every reservation)");
  restart();
  first_request("after a restart, rows stored");
  {  // the part of every refresh that the store pays: each document's write time
    restart();
    auto t0 = Clock::now();
    auto c0 = std::clock();
    size_t n = store->versions(documents::Path{{"users", uid, "reservations"}}).size();
    std::printf("filter: of which DocumentStore::versions over %zu documents after a restart %.1f ms (CPU %.1f ms)\n",
                n, ms_since(t0), cpu_ms_since(c0));
  }
  // Documents written while no filter ran (any write path): the next start reads only those again.
  commit_demo(1001, std::min(1000, count), now + 86400);
  restart();
  first_request(("after a restart, " + std::to_string(std::min(1000, count)) +
                 " reservations written since the rows were stored").c_str());
  // One write between requests: the next request re-reads that document only.
  t = Clock::now();
  store->commit({set_write("users/" + uid + "/reservations/res-1001", Json{{"day", now}, {"readableId", 1001}})});
  reservations::filter(*store, *db, uid, reservations::FilterQuery{});
  std::printf("filter: a commit plus the next request %.2f ms\n", ms_since(t));
  auto run = [&](const char* name, auto make_query) {
    std::vector<double> ms;
    int64_t total = 0;
    for (int i = 0; i < 30; ++i) {
      reservations::FilterQuery q = make_query(i);
      t = Clock::now();
      auto page = reservations::filter(*store, *db, uid, q);
      ms.push_back(ms_since(t));
      total += page.total;
    }
    std::printf("filter %s (~%lld matches): p50 %.2f ms p95 %.2f ms\n", name, static_cast<long long>(total / 30),
                percentile(ms, 0.5), percentile(ms, 0.95));
  };
  run("one-month page by day", [&](int i) {
    reservations::FilterQuery q;
    q.from = static_cast<double>(now - 120 * 86400 + (i % 9) * 30 * 86400);
    q.to = *q.from + 30 * 86400 - 1;
    return q;
  });
  const char* terms[] = {"thompson", "acme", "1042", "5th ave", "o'hare", "sofia@"};
  run("search, all time", [&](int i) {
    reservations::FilterQuery q;
    q.search = terms[i % 6];
    return q;
  });
  run("all time by generatedPrice desc", [&](int) {
    reservations::FilterQuery q;
    q.sort = reservations::SortField::GeneratedPrice;
    q.descending = true;
    return q;
  });
}

}  // namespace

int main(int argc, char** argv) {
  int count = 100000, filter_count = 5000, listeners = 200;
  bool filter_only = false, distinct_listeners = false;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "tessaro-backend-bench";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--filter-only") {  // the one flag without a value
      i -= 1;
      continue;
    }
    if (flag == "--reservations") count = std::stoi(argv[i + 1]);
    if (flag == "--dir") dir = argv[i + 1];
    if (flag == "--filter-reservations") filter_count = std::stoi(argv[i + 1]);
    if (flag == "--listeners") listeners = std::stoi(argv[i + 1]);
  }
  for (int i = 1; i < argc; ++i) {
    filter_only = filter_only || std::string(argv[i]) == "--filter-only";
    distinct_listeners = distinct_listeners || std::string(argv[i]) == "--distinct-listeners";
  }
  crypto::init();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto db = db::Database::open(dir / "bench.db");
  documents::DocumentStore store(*db);
  documents::ListenerHub hub(store);
  db->exec("CREATE TABLE raw(id TEXT PRIMARY KEY, day INTEGER NOT NULL, data TEXT NOT NULL);"
           "CREATE INDEX raw_day ON raw(day, id);");

  if (filter_only) {
    filter_figures(dir, filter_count);
    std::filesystem::remove_all(dir);
    return 0;
  }
  const std::string collection = "users/benchcompany/reservations";
  const int64_t span = 52 * kWeek;  // a year of reservations
  std::mt19937 rng(42);
  std::printf("tessaro-backend bench: %d reservations in one company, spread over 52 weeks\n", count);

  // Load: the store in 500-write batches, the raw table in the same batches.
  auto t = Clock::now();
  double cpu = cpu_ms();
  for (int start = 0; start < count; start += 500) {
    std::vector<documents::Write> batch;
    for (int i = start; i < std::min(count, start + 500); ++i)
      batch.push_back(set_write(collection + "/r" + std::to_string(i), reservation(i, kStart + static_cast<int64_t>(rng() % span), rng)));
    if (!store.commit(std::move(batch)).ok()) return 1;
  }
  double load_store = ms_since(t), load_store_cpu = cpu_ms() - cpu;
  rng.seed(42);
  t = Clock::now();
  cpu = cpu_ms();
  for (int start = 0; start < count; start += 500) {
    db::Transaction tx(*db);
    for (int i = start; i < std::min(count, start + 500); ++i) {
      int64_t day = kStart + static_cast<int64_t>(rng() % span);
      db->prepare("INSERT INTO raw(id, day, data) VALUES(?1,?2,?3)")
          .bind(1, "r" + std::to_string(i)).bind(2, day).bind(3, reservation(i, day, rng).dump()).run();
    }
    tx.commit();
  }
  double load_raw = ms_since(t), load_raw_cpu = cpu_ms() - cpu;
  std::printf("load: store %.0f ms (%.1f µs/doc, with field index), raw SQLite %.0f ms (%.1f µs/doc); CPU time: store "
              "%.1f µs/doc, raw %.1f µs/doc (%.2f x)\n",
              load_store, load_store * 1000 / count, load_raw, load_raw * 1000 / count, load_store_cpu * 1000 / count,
              load_raw_cpu * 1000 / count, load_store_cpu / load_raw_cpu);

  // 1. Week-range query ordered by day.
  std::vector<double> store_ms, raw_ms, raw_parse_ms;
  double store_cpu = 0, raw_parse_cpu = 0;
  size_t results = 0;
  for (int w = 0; w < 52; ++w) {
    int64_t from = kStart + w * kWeek;
    t = Clock::now();
    cpu = cpu_ms();
    auto docs = store.query(week_query(collection, from));
    store_ms.push_back(ms_since(t));
    store_cpu += cpu_ms() - cpu;
    results += docs.value().size();
    t = Clock::now();
    size_t n = 0;
    {
      std::lock_guard lock(db->mutex());
      auto st = db->prepare("SELECT id, data FROM raw WHERE day>=?1 AND day<?2 ORDER BY day, id");
      st.bind(1, from).bind(2, from + kWeek);
      while (st.step()) n += st.text(1).size() > 0;
    }
    raw_ms.push_back(ms_since(t));
    t = Clock::now();
    cpu = cpu_ms();
    {
      std::lock_guard lock(db->mutex());
      auto st = db->prepare("SELECT data FROM raw WHERE day>=?1 AND day<?2 ORDER BY day, id");
      st.bind(1, from).bind(2, from + kWeek);
      std::vector<Json> parsed;
      while (st.step()) parsed.push_back(Json::parse(st.text(0)));
    }
    raw_parse_ms.push_back(ms_since(t));
    raw_parse_cpu += cpu_ms() - cpu;
    (void)n;
  }
  std::printf("week query (~%zu docs, ordered by day, plan %s): store p50 %.2f ms p95 %.2f ms | raw SQLite rows p50 "
              "%.2f ms | raw SQLite + JSON parse p50 %.2f ms\n",
              results / 52, store.last_plan().c_str(), percentile(store_ms, 0.5), percentile(store_ms, 0.95),
              percentile(raw_ms, 0.5), percentile(raw_parse_ms, 0.5));
  std::printf("week query CPU time, mean: store %.2f ms, raw SQLite + JSON parse %.2f ms (%.2f x)\n", store_cpu / 52,
              raw_parse_cpu / 52, store_cpu / raw_parse_cpu);

  // 2. Live query listeners on week ranges (an eighth on each of 8 weeks); each commit changes one reservation.
  // The sink does what a listener socket's does: the message as text, handed to that socket's queue.
  // With --distinct-listeners every listener's range starts a different second into its week, so that
  // no two listeners share a target.
  // The same kind of commit without listeners first: the floor that every delivery includes.
  std::vector<double> bare_ms;
  std::mt19937 bare_rng(7);  // its own sequence: the listened commits below stay those of earlier runs
  for (int c = 0; c < 200; ++c) {
    int i = static_cast<int>(bare_rng() % static_cast<unsigned>(count));
    Json data = reservation(i, kStart + static_cast<int64_t>(bare_rng() % (8 * kWeek)), bare_rng);
    t = Clock::now();
    if (!store.commit({set_write(collection + "/r" + std::to_string(i), data)}).ok()) return 1;
    bare_ms.push_back(ms_since(t));
  }
  std::printf("200 single-document commits without listeners: p50 %.2f ms p99 %.2f ms\n", percentile(bare_ms, 0.5),
              percentile(bare_ms, 0.99));
  std::vector<double> delivery_ms;
  std::vector<std::string> socket_queue;
  bool measuring = false;
  Clock::time_point commit_started;
  std::vector<documents::ListenerHub::Handle> handles;
  t = Clock::now();
  for (int l = 0; l < listeners; ++l) {
    int64_t from = kStart + (l % 8) * kWeek + (distinct_listeners ? l / 8 : 0);
    handles.push_back(hub.add_text({std::nullopt, week_query(collection, from)}, l, [&](std::string message) {
      socket_queue.push_back(std::move(message));
      if (measuring) delivery_ms.push_back(ms_since(commit_started));
    }));
  }
  std::printf("%d listeners registered in %.0f ms\n", listeners, ms_since(t));
  measuring = true;
  int commits = 200;
  std::vector<double> commit_ms;
  for (int c = 0; c < commits; ++c) {
    int i = static_cast<int>(rng() % static_cast<unsigned>(count));
    Json data = reservation(i, kStart + static_cast<int64_t>(rng() % (8 * kWeek)), rng);
    commit_started = Clock::now();
    if (!store.commit({set_write(collection + "/r" + std::to_string(i), data)}).ok()) return 1;
    commit_ms.push_back(ms_since(commit_started));
    socket_queue.clear();
  }
  std::printf("%d listeners%s, %d single-document commits: %zu deliveries, p50 %.2f ms p99 %.2f ms after the commit "
              "began; commit incl. fan-out p50 %.2f ms p99 %.2f ms\n",
              listeners, distinct_listeners ? " (distinct targets)" : "", commits, delivery_ms.size(), percentile(delivery_ms, 0.5), percentile(delivery_ms, 0.99),
              percentile(commit_ms, 0.5), percentile(commit_ms, 0.99));
  for (auto h : handles) hub.remove(h);

  // 3. A 500-write batch vs one raw SQLite transaction of 500 inserts.
  std::vector<double> batch_ms, raw_tx_ms;
  double batch_cpu = 0, raw_tx_cpu = 0;
  for (int round = 0; round < 20; ++round) {
    std::vector<documents::Write> batch;
    for (int i = 0; i < 500; ++i)
      batch.push_back(set_write("users/benchcompany/batch/b" + std::to_string(round * 500 + i),
                                reservation(i, kStart + i, rng)));
    t = Clock::now();
    double cpu_start = cpu_ms();
    if (!store.commit(std::move(batch)).ok()) return 1;
    batch_ms.push_back(ms_since(t));
    batch_cpu += cpu_ms() - cpu_start;
    t = Clock::now();
    cpu_start = cpu_ms();
    {
      std::lock_guard lock(db->mutex());
      db::Transaction tx(*db);
      for (int i = 0; i < 500; ++i) {
        Json data = reservation(i, kStart + i, rng);
        db->prepare("INSERT INTO raw(id, day, data) VALUES(?1,?2,?3)")
            .bind(1, "b" + std::to_string(round * 500 + i)).bind(2, kStart + i).bind(3, data.dump()).run();
      }
      tx.commit();
    }
    raw_tx_ms.push_back(ms_since(t));
    raw_tx_cpu += cpu_ms() - cpu_start;
  }
  std::printf("500-write batch: store p50 %.1f ms p95 %.1f ms | raw SQLite transaction p50 %.1f ms p95 %.1f ms\n",
              percentile(batch_ms, 0.5), percentile(batch_ms, 0.95), percentile(raw_tx_ms, 0.5),
              percentile(raw_tx_ms, 0.95));
  std::printf("500-write batch CPU time, mean: store %.1f ms, raw SQLite %.1f ms (%.2f x)\n", batch_cpu / 20,
              raw_tx_cpu / 20, batch_cpu / raw_tx_cpu);
  filter_figures(dir, filter_count);
  std::filesystem::remove_all(dir);
  return 0;
}
