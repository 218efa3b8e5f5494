// The offline places, directions, map style and flight data: the gazetteer's matching, the road
// graph's routes, flight matching at the window's edges, and the company API routes over HTTP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "common/text.h"
#include "documents/path.h"
#include "flights/schedule.h"
#include "geo/gazetteer.h"
#include "geo/map_style.h"
#include "geo/roads.h"
#include "seed/seed.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Returns true as soon as any address component lists the given type among its "types". Both
// place_json records and the HTTP details result are checked with it, so both must carry the same
// address_components shape.
bool has_component(const Json& place, const std::string& type) {
  for (const Json& c : place["address_components"])
    for (const Json& t : c["types"])
      if (t == type) return true;
  return false;
}

// Each query is searched with a cap of six. The top hit's id and first type must match the case,
// or, when `first` is empty, nothing may come back. The expected winners pin the ranking: an
// airport code beats names that contain it, hotels come before other places, and every query word
// must be a word prefix.
TEST(GazetteerTest, WordPrefixMatchingAndRanking) {
  struct Case {
    const char* query;
    const char* first;  // "" when nothing may match
    // Compared with types.front() of the top hit, so the order of a place's types matters, not
    // just their presence.
    const char* first_type;
  };
  const Case cases[] = {
      {"JFK", "ny-jfk", "airport"},                   // the code beats the terminals named after it
      {"jfk", "ny-jfk", "airport"},                   // any case
      {"jfk term 4", "ny-jfk-t4", "airport"},         // every word a prefix
      {"Grand Cent", "ny-grand-central", "train_station"},
      {"newark penn", "nj-newark-penn", "train_station"},
      {"penn station", "ny-penn", "train_station"},
      {"plaza", "ny-hotel-plaza", "lodging"},         // hotels first, then the shorter name
      {"350 5th Ave, New York, NY 10118, USA", "ny-empire-state", "point_of_interest"},  // a whole stored address
      {"1 Wall St", "ny-1-wall-st", "street_address"},
      {"Yonkers", "ny-87-nepperhan-ave", "street_address"},  // the locality of an address
      {"07302", "nj-hotel-hyatt-jersey-city", "lodging"},    // a postal code
      {"kennedy xyz", "", ""},                        // one word matching nothing sinks the whole query
      {"   ", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    auto found = geo::search(c.query, 6);
    // Dereferencing the C string tests for the empty expectation without building a std::string.
    if (!*c.first) {
      EXPECT_TRUE(found.empty()) << c.query;
      continue;
    }
    // ASSERT returns from the whole test body on failure, which is what keeps found[0] from being
    // read on an empty vector; later cases then do not run.
    ASSERT_FALSE(found.empty()) << c.query;
    EXPECT_EQ(found[0]->id, c.first) << c.query;
    EXPECT_EQ(found[0]->types.front(), c.first_type) << c.query;
  }
  // "new" matches more than six places, so the result must hit the cap exactly. The cap of two is
  // only checked as an upper bound.
  EXPECT_EQ(geo::search("new", 6).size(), 6u);  // capped
  EXPECT_LE(geo::search("new", 2).size(), 2u);
  // Prefixes of words, not substrings inside them.
  EXPECT_TRUE(geo::search("ennedy", 6).empty());
}

// Walks every place once. Ids must be unique, latitudes must lie inside the served band, and the
// postal_code component must appear exactly when the place has a non-empty postal field.
TEST(GazetteerTest, CoversTheAreaAndHasOnePlaceWithoutPostalCode) {
  std::set<std::string> seen, types;
  for (const auto& p : geo::places()) {
    // set::insert reports false in .second for an id already seen, which flags the duplicate.
    EXPECT_TRUE(seen.insert(p.id).second) << "duplicate id " << p.id;
    // Only the first type is collected, so a category counts as covered only when some place leads
    // with it.
    types.insert(p.types.front());
    EXPECT_GT(p.lat, 40.4);
    EXPECT_LT(p.lat, 41.2);
    Json record = geo::place_json(p);
    // Ties the JSON record to the struct: an empty postal string must suppress the component
    // entirely rather than emit an empty one.
    EXPECT_EQ(has_component(record, "postal_code"), !p.postal.empty()) << p.id;
  }
  // Each of these six airport codes must find at least one place even with a cap of one.
  for (const char* code : {"JFK", "LGA", "EWR", "HPN", "TEB", "ISP"}) EXPECT_FALSE(geo::search(code, 1).empty()) << code;
  for (const char* t : {"airport", "lodging", "train_station", "point_of_interest", "street_address", "locality"})
    EXPECT_TRUE(types.count(t)) << t;
  size_t hotels = std::count_if(geo::places().begin(), geo::places().end(),
                                [](const geo::Place& p) { return p.types.front() == "lodging"; });
  EXPECT_GE(hotels, 20u);
  // find_place is dereferenced unchecked, so "ny-central-park" must exist. Its formatted address
  // must end at the locality because it has no postal code.
  Json park = geo::place_json(*geo::find_place("ny-central-park"));
  EXPECT_FALSE(has_component(park, "postal_code"));
  EXPECT_EQ(park["formatted_address"], "New York, NY, USA");
}

// All-pairs fastest times by Floyd-Warshall, independent of the router's Dijkstra.
std::vector<std::vector<double>> all_pairs_seconds() {
  // Uses the same node and edge tables as the router, but computes the answer by a different
  // algorithm so the two can be compared.
  const auto& nodes = geo::road_nodes();
  size_t n = nodes.size();
  // Starts every pair at infinity, so a pair with no connecting roads stays non-finite and the
  // connectivity check catches it.
  std::vector<std::vector<double>> t(n, std::vector<double>(n, std::numeric_limits<double>::infinity()));
  for (size_t i = 0; i < n; ++i) t[i][i] = 0;
  for (const auto& e : geo::road_edges()) {
    // Converts km/h to m/s by dividing by 3.6. For example, an edge of 1000 m at 36 km/h runs at
    // 10 m/s and takes 100 s.
    double s = geo::metres_between(nodes[e.a].at, nodes[e.b].at) / (e.kmh / 3.6);
    // Edges are entered in both directions, and min keeps the fastest of any parallel edges
    // between the same pair.
    t[e.a][e.b] = std::min(t[e.a][e.b], s);
    t[e.b][e.a] = std::min(t[e.b][e.a], s);
  }
  // k must be the outermost loop for Floyd-Warshall to be correct. The cost is n cubed, which is
  // acceptable only because the graph is small.
  for (size_t k = 0; k < n; ++k)
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) t[i][j] = std::min(t[i][j], t[i][k] + t[k][j]);
  return t;
}

// Every pair must be finite, which proves the graph is connected. A sample of node-to-node drives
// must then match the all-pairs optimum.
TEST(RoadsTest, FastestBetweenNodesAndTheGraphIsConnected) {
  auto t = all_pairs_seconds();
  const auto& nodes = geo::road_nodes();
  for (size_t i = 0; i < nodes.size(); ++i)
    for (size_t j = 0; j < nodes.size(); ++j) ASSERT_TRUE(std::isfinite(t[i][j])) << nodes[i].name << " " << nodes[j].name;
  // Trips from node to node need no connecting segments: their time is the graph's optimum.
  for (size_t i = 0; i < nodes.size(); i += 5)
    for (size_t j = 1; j < nodes.size(); j += 7) {
      if (i == j) continue;
      // Two stops give one leg. Because both ends sit exactly on nodes, no connector time is
      // added, so the leg must equal the optimum within 1e-6 s.
      auto legs = geo::drive({nodes[i].at, nodes[j].at});
      ASSERT_TRUE(legs.ok());
      EXPECT_NEAR((*legs)[0].seconds, t[i][j], 1e-6) << nodes[i].name << " -> " << nodes[j].name;
    }
}

// A five-stop trip checks leg count, exact endpoints, path length against reported metres, and
// bit-identical repeat routing. A local hop and an out-of-area trip are checked separately.
TEST(RoadsTest, RoutesAreDeterministicAndThePathLengthIsTheDistance) {
  const std::vector<geo::LatLng> trip = {{40.7484, -73.9857}, {40.6413, -73.7781}, {40.7769, -73.8740},
                                         {41.0670, -73.7076}, {40.6895, -74.1745}};
  auto a = geo::drive(trip);
  auto b = geo::drive(trip);
  ASSERT_TRUE(a.ok() && b.ok());
  // n stops always yield n - 1 legs: here five stops make four legs.
  ASSERT_EQ(a->size(), trip.size() - 1);
  double sum = 0;
  for (size_t i = 0; i < a->size(); ++i) {
    const geo::Leg& leg = (*a)[i];
    // Endpoints are compared with exact equality, so the router must copy the requested
    // coordinates into the path rather than snap them to nodes.
    EXPECT_EQ(leg.path.front().lat, trip[i].lat);
    EXPECT_EQ(leg.path.back().lng, trip[i + 1].lng);
    // The reported metres must be the geometric length of the returned path, not a separately
    // summed edge length.
    EXPECT_NEAR(geo::path_metres(leg.path), leg.metres, 1e-6);
    EXPECT_GT(leg.seconds, 0);
    sum += leg.metres;
    // The second run must produce the same number of points and identical coordinates, so routing
    // may not depend on unordered iteration or any hidden state.
    ASSERT_EQ(leg.path.size(), (*b)[i].path.size());
    for (size_t k = 0; k < leg.path.size(); ++k) {
      EXPECT_EQ(leg.path[k].lat, (*b)[i].path[k].lat);
      EXPECT_EQ(leg.path[k].lng, (*b)[i].path[k].lng);
    }
  }
  // The joined overview must measure the same as the legs together, so joining them may add no
  // length.
  auto overview = geo::overview_path(*a);
  EXPECT_NEAR(geo::path_metres(overview), sum, 1e-6);
  // Roads are longer than the straight line, and not absurdly so.
  double straight = geo::metres_between(trip[0], trip[1]);
  EXPECT_GT((*a)[0].metres, straight);
  EXPECT_LT((*a)[0].metres, straight * 2);
  // Two points by the same node: local streets, one straight segment.
  auto local = geo::drive({{40.7536, -73.9767}, {40.7527, -73.9772}});
  ASSERT_TRUE(local.ok());
  EXPECT_EQ((*local)[0].path.size(), 2u);
  // Outside the graph.
  auto chicago = geo::drive({{41.8789, -87.6359}, {40.7484, -73.9857}});
  ASSERT_FALSE(chicago.ok());
  EXPECT_EQ(chicago.error().code, "ZERO_RESULTS");
}

// Every source must be GeoJSON served from the origin given to map_style. Every source must be
// used by some layer, and style_source must return a non-empty FeatureCollection for each name.
TEST(MapStyleTest, SourcesAreSameOriginGeoJson) {
  Json style = geo::map_style("http://127.0.0.1:4000");
  // 8 is the style-specification version the map renderer expects.
  EXPECT_EQ(style["version"], 8);
  EXPECT_EQ(style["glyphs"], "http://127.0.0.1:4000/styles/liberty/fonts/{fontstack}/{range}.pbf");  // same origin too
  // Sources referenced by layers are collected first, so any declared source left unused is
  // reported below.
  std::set<std::string> used;
  for (const Json& layer : style["layers"])
    if (layer.contains("source")) used.insert(layer["source"].get<std::string>());
  for (const auto& [name, source] : style["sources"].items()) {
    EXPECT_EQ(source["type"], "geojson");
    // The data URL is built from the origin plus the source name, which is why style_source can be
    // called with the same name.
    EXPECT_EQ(source["data"], "http://127.0.0.1:4000/styles/liberty/" + name + ".geojson");
    Json data = geo::style_source(name);
    EXPECT_EQ(data["type"], "FeatureCollection") << name;
    EXPECT_FALSE(data["features"].empty()) << name;
    EXPECT_TRUE(used.count(name)) << name;
  }
  // The "roads" source has one feature per road edge.
  EXPECT_EQ(geo::style_source("roads")["features"].size(), geo::road_edges().size());
}

// Checks every schedule row: a known airline, both airports resolvable, one end at a New York
// airport, at least one departure in a week, and exactly one diverted and one cancelled row
// overall.
TEST(FlightScheduleTest, EveryRowNamesAKnownAirlineAirportAndZone) {
  std::set<std::string> airline_codes;
  for (const auto& a : flights::airlines()) airline_codes.insert(a.iata);
  int into_or_out_of_ny = 0, diverted = 0, cancelled = 0;
  // The parse must succeed because the result is dereferenced; the week runs 7 * 86400 = 604800 s
  // from this instant.
  const int64_t week = *flights::parse_instant("2026-03-02T00:00:00Z");
  for (const auto& f : flights::schedule()) {
    EXPECT_TRUE(airline_codes.count(f.airline)) << f.airline;
    ASSERT_NE(flights::find_airport(f.from), nullptr) << f.from;
    ASSERT_NE(flights::find_airport(f.to), nullptr) << f.to;
    // Joins both airport codes and searches the result for the three codes, so the row counts if
    // either end is one of them.
    std::string ends = std::string(f.from) + f.to;
    if (ends.find("JFK") != std::string::npos || ends.find("LGA") != std::string::npos ||
        ends.find("EWR") != std::string::npos)
      ++into_or_out_of_ny;
    // A bool adds as 0 or 1, so these lines count disruptions without branching.
    diverted += f.disruption == flights::Disruption::Diverted;
    cancelled += f.disruption == flights::Disruption::Cancelled;
    // Each flies at least once a week (its zone resolves).
    EXPECT_FALSE(flights::departures_between(f, week, week + 7 * 86400).empty()) << f.airline << f.number;
  }
  // Every row must have touched one of the three airports.
  EXPECT_EQ(into_or_out_of_ny, static_cast<int>(flights::schedule().size()));
  EXPECT_GE(flights::schedule().size(), 36u);
  EXPECT_EQ(diverted, 1);
  EXPECT_EQ(cancelled, 1);
}

// The departure is fixed in the origin's local time. At UTC-5, 08:00 local is 13:00 UTC, and at
// UTC-4 it is 12:00 UTC. The third case is the day the clocks change, where 08:00 already falls
// after the switch.
TEST(FlightScheduleTest, LocalTimesFollowTheOriginsZoneAcrossDaylightSaving) {
  const flights::Flight* dl420 = nullptr;  // JFK 08:00 -> LAX, 390 minutes
  // Keeps the last match; the test expects exactly one such row.
  for (const auto& f : flights::schedule())
    if (std::string(f.airline) == "DL" && f.number == 420) dl420 = &f;
  ASSERT_NE(dl420, nullptr);
  struct Case {
    const char* day;
    const char* departure;
  };
  for (const Case& c : {Case{"2026-01-15T00:00:00Z", "2026-01-15T13:00:00Z"},   // EST
                        Case{"2026-07-15T00:00:00Z", "2026-07-15T12:00:00Z"},   // EDT
                        Case{"2026-03-08T00:00:00Z", "2026-03-08T12:00:00Z"}}) {  // the day clocks go forward
    int64_t day = *flights::parse_instant(c.day);
    // The window is one day minus one second wide, so it holds exactly one daily departure.
    auto days = flights::departures_between(*dl420, day, day + 86399);
    ASSERT_EQ(days.size(), 1u) << c.day;
    EXPECT_EQ(flights::iso_utc(days[0].departure), c.departure);
    // The duration stays 390 * 60 = 23400 s whatever the offset; arrival is departure plus the
    // fixed duration.
    EXPECT_EQ(days[0].arrival - days[0].departure, 390 * 60);
  }
}

// The paired cases show both window ends are inclusive. from == departure matches but departure +
// 1 does not, and to == departure matches but departure - 1 does not. The arrival side tests the
// arrival instant instead.
TEST(FlightScheduleTest, MatchingAtTheWindowsEdges) {
  const int64_t departure = *flights::parse_instant("2026-01-15T13:00:00Z");  // DL 420 out of JFK
  // 390 minutes after departure is 23400 s later.
  const int64_t arrival = departure + 390 * 60;
  struct Case {
    const char* name;
    bool departure_side;
    int64_t from, to;
    bool found;
  };
  const Case cases[] = {
      {"departure at the window's start", true, departure, departure + 12 * 3600, true},
      {"departure a second before the start", true, departure + 1, departure + 12 * 3600, false},
      {"departure at the window's end", true, departure - 14 * 3600, departure, true},
      {"departure a second past the end", true, departure - 14 * 3600, departure - 1, false},
      {"arrival at the window's end", false, arrival - 24 * 3600, arrival, true},
      {"arrival a second past the end", false, arrival - 24 * 3600 + 1, arrival - 1, false},
      {"arrival side ignores a departure inside", false, departure - 60, departure + 60, false},
  };
  for (const Case& c : cases) {
    flights::ScheduleQuery q;
    q.iata = "DL";
    q.number = "420";
    q.departure_side = c.departure_side;
    q.from = c.from;
    q.to = c.to;
    // The pickup is the window's end. If a window could hold two days' instances, the one nearer
    // the pickup is chosen, which here is the later one.
    q.pickup = c.to;
    auto m = flights::match(q);
    // ok() is false only for a malformed query; no match is a valid answer with an empty optional.
    ASSERT_TRUE(m.ok()) << c.name;
    ASSERT_EQ(m->has_value(), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ((*m)->departure, departure) << c.name;
    }
  }
}

// The airline may be given by IATA or ICAO code in any case. The number may carry leading zeros or
// an airline prefix, with or without a space. The second half checks day selection, window limits
// and lookup by a code that contains a digit.
TEST(FlightScheduleTest, AirlineCodesNumbersAndTheNearestDay) {
  const int64_t departure = *flights::parse_instant("2026-01-15T13:00:00Z");
  struct Case {
    const char* code;
    const char* icao;
    const char* iata;
    const char* number;
    bool found;
  };
  // "42O" ends in the letter O, not a zero, so it must not match 420. "AA" with 420 must not match
  // either, since only the airline and number together identify the row.
  const Case cases[] = {
      {"DL", "DAL", "DL", "420", true}, {"DAL", "DAL", "", "420", true}, {"", "", "dl", "0420", true},
      {"DL", "", "", "DL420", true},    {"DL", "", "", "DAL 420", true}, {"AA", "AAL", "AA", "420", false},
      {"DL", "", "", "421", false},     {"DL", "", "", "42O", false},
  };
  for (const Case& c : cases) {
    // Brace order follows the query's members: code, icao, iata, number, window start, window end,
    // pickup, departure side. The window is one hour either side of the departure.
    flights::ScheduleQuery q{c.code, c.icao, c.iata, c.number, departure - 3600, departure + 3600, departure, true};
    auto m = flights::match(q);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->has_value(), c.found) << c.code << " " << c.number;
  }
  // A 48-hour window holds two days: the one nearer the pickup wins.
  flights::ScheduleQuery two_days{"DL", "", "", "420", departure - 3600, departure + 47 * 3600, departure + 20 * 3600, true};
  auto nearer = flights::match(two_days);
  ASSERT_TRUE(nearer.ok() && nearer->has_value());
  EXPECT_EQ((*nearer)->departure, departure + 86400);
  two_days.from = departure + 1000;
  two_days.to = departure;
  // A backwards window is an error, not an empty match.
  EXPECT_FALSE(flights::match(two_days).ok());  // a window running backwards
  two_days.to = departure + 1000 + 73 * 3600;
  // to - from is 73 h, one hour over the three-day limit, so this is also an error.
  EXPECT_FALSE(flights::match(two_days).ok());  // longer than three days
  // Live lookups by a code that itself holds a digit.
  for (const char* name : {"B6616", "JBU616", "b6 616"}) {
    auto f = flights::find_by_code(name, departure);
    ASSERT_TRUE(f.ok() && f->has_value()) << name;
    EXPECT_EQ((*f)->flight->number, 616);
  }
  // Ten and a half days later, a daily flight must still have an instance near the given time.
  auto later = flights::find_by_code("B6616", departure + 10 * 86400 + 12 * 3600);
  ASSERT_TRUE(later.ok());
  EXPECT_TRUE(later->has_value());  // daily: always one within 36 hours
  // An unknown number is a successful lookup with no result.
  auto unknown = flights::find_by_code("B6999", departure);
  ASSERT_TRUE(unknown.ok());
  EXPECT_FALSE(unknown->has_value());
}

// Every accepted form names the same instant: with or without fractions or seconds, a -05:00
// offset at 08:00, and plain epoch seconds. Impossible days, hour 25, a missing zone, free text
// and the empty string must all be refused.
TEST(FlightScheduleTest, ParsesInstants) {
  struct Case {
    const char* text;
    int64_t value;  // -1: refused
  };
  const Case cases[] = {
      {"2026-01-15T13:00:00Z", 1768482000},     {"2026-01-15T13:00:00.000Z", 1768482000},
      {"2026-01-15T08:00:00-05:00", 1768482000}, {"2026-01-15T13:00Z", 1768482000},
      {"1768482000", 1768482000},               {"2026-02-30T13:00:00Z", -1},
      {"2026-01-15T25:00:00Z", -1},             {"2026-01-15T13:00:00", -1},
      {"yesterday", -1},                        {"", -1},
  };
  for (const Case& c : cases) {
    auto v = flights::parse_instant(c.text);
    if (c.value < 0) {
      EXPECT_FALSE(v.has_value()) << c.text;
    } else {
      ASSERT_TRUE(v.has_value()) << c.text;
      EXPECT_EQ(*v, c.value) << c.text;
    }
  }
}

TEST(FlightScheduleTest, LiveStatusFollowsTheClockAndDisruptions) {
  // Returns the flight's departure that falls within one UTC day (86399 s after its start). at(0)
  // throws if the flight has none that day, and an unknown flight throws explicitly.
  auto dated = [](const char* airline, int number) {
    for (const auto& f : flights::schedule())
      if (std::string(f.airline) == airline && f.number == number)
        return flights::departures_between(f, 1768435200, 1768521599).at(0);  // 2026-01-15 (UTC)
    throw std::runtime_error("no such flight");
  };
  auto dl = dated("DL", 420);
  // Three hours before departure nothing has taken off; either status is accepted.
  auto before = flights::live_status(dl, dl.departure - 3 * 3600);
  EXPECT_TRUE(before["actual_off"].is_null());
  EXPECT_TRUE(before["status"] == "Scheduled" || before["status"] == "Delayed");
  // Three hours after the scheduled arrival, the flight must be Landed and have a landing time.
  auto after = flights::live_status(dl, dl.arrival + 3 * 3600);
  EXPECT_EQ(after["status"], "Landed");
  EXPECT_FALSE(after["actual_on"].is_null());
  // Two calls with the same clock must give equal JSON, so nothing in the status may vary between
  // calls.
  EXPECT_EQ(flights::live_status(dl, dl.departure), flights::live_status(dl, dl.departure));  // deterministic

  // The cancelled row reports cancelled and never gets a landing time, even long after its
  // scheduled arrival.
  auto cancelled = flights::live_status(dated("B6", 917), dl.arrival + 3 * 3600);
  EXPECT_TRUE(cancelled["cancelled"].get<bool>());
  EXPECT_TRUE(cancelled["actual_on"].is_null());

  auto diverted = dated("B6", 616);
  // For the diverted row, the pack keeps the planned destination in "schedule" and reports the
  // alternate airport and its landing separately.
  Json pack = flights::flight_pack(diverted, diverted.arrival + 3 * 3600);
  EXPECT_TRUE(pack["diverted"].get<bool>());
  EXPECT_EQ(pack["divertedDestinationAirport"]["iata"], "PHL");
  EXPECT_EQ(pack["schedule"]["destination"]["code_iata"], "JFK");  // the planned destination stays
  EXPECT_FALSE(pack["divertedLive"]["actual_on"].is_null());
}

// The routes over HTTP, as the console's local adapter calls them.
class GeoFlightRoutesTest : public ::testing::Test {
 protected:
  // Runs before each test: creates the account, keeps its token, and commits the shared reference
  // documents in a single commit. value() throws on a seed path that fails to parse, and the
  // ASSERT aborts the test if the commit fails.
  void SetUp() override {
    server_.add_account("admin@a.test");
    token_ = server_.token_for("admin@a.test");
    std::vector<documents::Write> writes;
    for (const auto& d : seed::shared_reference_documents()) {
      documents::Write w;
      w.path = documents::parse_document_path(d.path).value();
      w.data = d.data;
      writes.push_back(w);
    }
    ASSERT_TRUE(server_.backend().documents().commit(writes).ok());
  }
  // The default "-" means use the fixture's token; passing "" sends an empty token, which the 401
  // and public-route checks rely on.
  HttpResult get(const std::string& target, const std::string& token = "-") {
    return server_.call("GET", target, std::nullopt, token == "-" ? token_ : token);
  }
  // Builds the schedule route's segments in order: window start, window end, IATA code, the
  // literal "null" for ICAO, IATA again, number, 100, pickup seconds, pickup address and dropoff
  // address. Each text segment is percent-encoded so a slash inside it becomes %2F instead of a
  // new segment.
  static std::string schedule_path(const std::string& from, const std::string& to, const std::string& iata,
                                   const std::string& number, int64_t pickup, const std::string& pu, const std::string& dropoff) {
    auto e = [](const std::string& s) { return text::percent_encode(s); };
    return "/api/flights-schedules/" + e(from) + "/" + e(to) + "/" + e(iata) + "/null/" + e(iata) + "/" + e(number) +
           "/100/" + std::to_string(pickup) + "/" + e(pu) + "/" + e(dropoff);
  }

  TestServer server_;
  std::string token_;
};

// Even the schedule path with nonsense segments must answer 401, so the token is checked before
// the segments are validated.
TEST_F(GeoFlightRoutesTest, EveryRouteNeedsTheToken) {
  for (const char* target : {"/api/geo/places/autocomplete?input=jfk", "/api/geo/places/details?place_id=ny-jfk",
                             "/api/geo/geocode?address=jfk", "/api/geo/directions?origin=jfk&destination=lga",
                             "/api/get-flight-info/?flightNumber=DL420&departuretime=1768482000",
                             "/api/flights-schedules/a/b/c/d/e/f/100/1/x/y"})
    EXPECT_EQ(get(target, "").status, 401) << target;
}

TEST_F(GeoFlightRoutesTest, PlacesAutocompleteDetailsAndGeocode) {
  auto jfk = get("/api/geo/places/autocomplete?input=JFK&sessiontoken=s1");
  ASSERT_EQ(jfk.status, 200) << jfk.body;
  EXPECT_EQ(jfk.json()["status"], "OK");
  Json first = jfk.json()["predictions"][0];
  EXPECT_EQ(first["place_id"], "ny-jfk");
  EXPECT_EQ(first["types"][0], "airport");
  EXPECT_EQ(first["main_text"], "John F. Kennedy International Airport (JFK)");
  // Autocomplete keeps the six-result cap over HTTP.
  EXPECT_LE(get("/api/geo/places/autocomplete?input=ne").json()["predictions"].size(), 6u);
  auto none = get("/api/geo/places/autocomplete?input=zzqx");
  EXPECT_EQ(none.json()["status"], "ZERO_RESULTS");
  EXPECT_TRUE(none.json()["predictions"].empty());

  // An input containing "fail!" makes the offline service report a failure. The route turns that
  // into 503 with UNKNOWN_ERROR and the service's message.
  auto failing = get("/api/geo/places/autocomplete?input=jfk%20fail!");
  EXPECT_EQ(failing.status, 503);
  EXPECT_EQ(failing.json(), (Json{{"status", "UNKNOWN_ERROR"}, {"message", "Offline places service failed (test query)."}}));

  // The details request reuses the place_id returned by autocomplete and the same session token.
  auto details = get("/api/geo/places/details?place_id=" + first["place_id"].get<std::string>() + "&sessiontoken=s1");
  ASSERT_EQ(details.status, 200);
  EXPECT_EQ(details.json()["result"]["geometry"]["location"]["lat"], 40.6413);
  EXPECT_TRUE(has_component(details.json()["result"], "postal_code"));
  auto park = get("/api/geo/places/details?place_id=ny-central-park");
  EXPECT_FALSE(has_component(park.json()["result"], "postal_code"));
  // An unknown id returns 404 together with a NOT_FOUND status in the body.
  auto unknown = get("/api/geo/places/details?place_id=nowhere");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.json()["status"], "NOT_FOUND");

  auto geocoded = get("/api/geo/geocode?address=" + text::percent_encode("Grand Central Terminal, New York"));
  EXPECT_EQ(geocoded.json()["status"], "OK");
  EXPECT_EQ(geocoded.json()["results"][0]["place_id"], "ny-grand-central");
  EXPECT_EQ(get("/api/geo/geocode?address=Atlantis%20Boulevard").json()["status"], "ZERO_RESULTS");

  // Bad input costs a 4xx.
  for (const char* target : {"/api/geo/places/autocomplete", "/api/geo/places/details", "/api/geo/geocode",
                             "/api/geo/directions?origin=jfk"})
    EXPECT_EQ(get(target).status, 400) << target;
  // A 300-character input is rejected as too long.
  EXPECT_EQ(get("/api/geo/places/autocomplete?input=" + std::string(300, 'a')).status, 400);
  // Bytes that are not valid UTF-8 do not cause a 400; the query simply matches nothing.
  EXPECT_EQ(get("/api/geo/places/autocomplete?input=%FF%FE").json()["status"], "ZERO_RESULTS");
}

// Mixes a place name, coordinates and a "via:" stop. Three waypoints give four legs, so a via:
// stop still splits a leg. The tolerance allows half a metre per leg between the overview length
// and the sum of leg distances.
TEST_F(GeoFlightRoutesTest, DirectionsWithStops) {
  // Text, coordinates and a stop list; the overview path is as long as the legs together.
  auto r = get("/api/geo/directions?origin=" + text::percent_encode("Empire State Building") +
               "&destination=40.6413,-73.7781&waypoints=" + text::percent_encode("Grand Central|40.7769,-73.8740|via:LGA"));
  ASSERT_EQ(r.status, 200) << r.body;
  Json route = r.json()["routes"][0];
  ASSERT_EQ(route["legs"].size(), 4u);
  double sum = 0;
  for (const Json& leg : route["legs"]) sum += leg["distance"]["value"].get<double>();
  std::vector<geo::LatLng> path;
  for (const Json& p : route["overview_path"]) path.push_back({p["lat"], p["lng"]});
  EXPECT_NEAR(geo::path_metres(path), sum, 0.5 * route["legs"].size());
  // The origin text resolves to the place and reports its stored address, not the raw input.
  EXPECT_EQ(route["legs"][0]["start_address"], "350 5th Ave, New York, NY 10118, USA");
  // The last leg ends exactly at the coordinates given as the destination.
  EXPECT_EQ(route["legs"][3]["end_location"], (Json{{"lat", 40.6413}, {"lng", -73.7781}}));
  // The same request must return byte-identical bodies.
  EXPECT_EQ(r.body, get("/api/geo/directions?origin=" + text::percent_encode("Empire State Building") +
                        "&destination=40.6413,-73.7781&waypoints=" +
                        text::percent_encode("Grand Central|40.7769,-73.8740|via:LGA")).body);

  // Unresolvable text gives NOT_FOUND, a point outside the road graph gives ZERO_RESULTS, and the
  // failure hook gives 503.
  EXPECT_EQ(get("/api/geo/directions?origin=Atlantis&destination=jfk").json()["status"], "NOT_FOUND");
  EXPECT_EQ(get("/api/geo/directions?origin=41.8789,-87.6359&destination=jfk").json()["status"], "ZERO_RESULTS");
  EXPECT_EQ(get("/api/geo/directions?origin=fail!&destination=jfk").status, 503);
  // Thirty waypoints exceed the allowed number and cost a 400.
  std::string many;
  for (int i = 0; i < 30; ++i) many += "jfk|";
  EXPECT_EQ(get("/api/geo/directions?origin=lga&destination=jfk&waypoints=" + text::percent_encode(many)).status, 400);
}

// The style and its sources are fetched without a token. Each source URL must start with this
// server's origin, and the remainder of the URL is fetched as a path.
TEST_F(GeoFlightRoutesTest, MapStyleIsPublic) {
  auto style = get("/styles/liberty", "");
  ASSERT_EQ(style.status, 200) << style.body;
  EXPECT_EQ(style.json()["version"], 8);
  std::string origin = "http://127.0.0.1:" + std::to_string(server_.port());
  Json sources = style.json()["sources"];
  for (const auto& [name, source] : sources.items()) {
    std::string url = source["data"];
    ASSERT_TRUE(text::starts_with(url, origin)) << url;
    auto data = get(url.substr(origin.size()), "");
    EXPECT_EQ(data.status, 200) << url;
    EXPECT_EQ(data.json()["type"], "FeatureCollection");
  }
  // An unknown source name, a path containing "..", and POST to the style are all refused.
  EXPECT_EQ(get("/styles/liberty/nothing.geojson", "").status, 404);
  EXPECT_EQ(get("/styles/liberty/../liberty", "").status, 404);
  EXPECT_EQ(server_.call("POST", "/styles/liberty", Json::object()).status, 405);
}

TEST_F(GeoFlightRoutesTest, FlightScheduleLookup) {
  const int64_t departure = 1768482000;  // DL 420 leaves JFK 2026-01-15 08:00 New York time
  // Pickup is three hours before departure, and the window runs from two hours before the pickup
  // to twelve hours after it, so the departure at pickup + 3 h falls inside.
  const int64_t pickup = departure - 3 * 3600;
  const std::string from = flights::iso_utc(pickup - 2 * 3600), to = flights::iso_utc(pickup + 12 * 3600);
  // The airport address carries a slash: it arrives as %2F and must stay one segment.
  std::string target = schedule_path(from, to, "DL", "420", pickup, "1 Wall St, New York, NY 10005, USA",
                                     "JFK Terminal 4/Departures, Queens, NY 11430, USA");
  // Confirms the slash in the dropoff address was encoded, so the route must decode it within one
  // segment.
  ASSERT_NE(target.find("%2F"), std::string::npos);
  auto found = get(target + "?jobType=WKvPZgD64U1JISyKjTi6");  // the job type named "To airport"
  ASSERT_EQ(found.status, 200) << found.body;
  Json pack = found.json()["flight"];
  // The departure instant appears both under "schedule" and at the top level of the pack, and the
  // terminal comes from the dropoff address.
  EXPECT_EQ(pack["schedule"]["departuretime"], departure);
  EXPECT_EQ(pack["number"], "420");
  EXPECT_EQ(pack["icao"], "DAL");
  EXPECT_EQ(pack["originAirport"]["tz"], "America/New_York");
  EXPECT_EQ(pack["schedule"]["terminal_origin"], "4");
  EXPECT_EQ(pack["departuretime"], departure);
  // The job type picks the end that must lie in the window: this one holds only the landing.
  std::string landing = schedule_path(flights::iso_utc(departure + 3600), flights::iso_utc(departure + 9 * 3600), "DL",
                                      "420", departure + 9 * 3600, "JFK", "LAX");
  EXPECT_TRUE(get(landing + "?jobType=WKvPZgD64U1JISyKjTi6").json()["flight"].is_null());
  EXPECT_EQ(get(landing + "?jobType=kdX0cDgqGrijDqZvHXQ2").json()["flight"]["schedule"]["arrivaltime"],
            departure + 390 * 60);
  // The job type's name may come as the text itself.
  EXPECT_FALSE(get(target + "?jobType=" + text::percent_encode("To airport")).json()["flight"].is_null());

  struct Bad {
    const char* name;
    std::string target;
  };
  // Each entry breaks exactly one part of an otherwise valid path. A week-long window exceeds the
  // three-day limit, "null" stands for a missing airline or number, the pickup is not numeric, and
  // a trailing %FF is invalid UTF-8.
  const Bad bad[] = {
      {"window not instants", schedule_path("soon", to, "DL", "420", pickup, "a", "b")},
      {"window backwards", schedule_path(to, from, "DL", "420", pickup, "a", "b")},
      {"window of a week", schedule_path(from, flights::iso_utc(pickup + 7 * 86400), "DL", "420", pickup, "a", "b")},
      {"no airline", schedule_path(from, to, "null", "420", pickup, "a", "b")},
      {"no number", schedule_path(from, to, "DL", "null", pickup, "a", "b")},
      {"pickup not a number", "/api/flights-schedules/" + text::percent_encode(from) + "/" + text::percent_encode(to) +
                                  "/DL/null/DL/420/100/noon/a/b"},
      {"address not UTF-8", schedule_path(from, to, "DL", "420", pickup, "a", "b") + "%FF"},
  };
  // A valid job type is passed, so the 400 can only come from the path.
  for (const Bad& b : bad) EXPECT_EQ(get(b.target + "?jobType=To%20airport").status, 400) << b.name;
  // Too few segments match no route at all, so the answer is 404, not 400.
  EXPECT_EQ(get("/api/flights-schedules/x/y").status, 404);
}

TEST_F(GeoFlightRoutesTest, FlightInfoWithAndWithoutTrailingSlash) {
  for (const char* path : {"/api/get-flight-info/", "/api/get-flight-info"}) {
    auto r = get(std::string(path) + "?flightNumber=DL420&departuretime=1768482000");
    ASSERT_EQ(r.status, 200) << path << " " << r.body;
    // The answer wraps a JSON document in a string field, so it is parsed a second time.
    Json body = Json::parse(r.json()["body"].get<std::string>());
    Json live = body["FlightInfoExResult"]["flights"][0];
    EXPECT_EQ(live["ident"], "DAL420");
    EXPECT_EQ(live["scheduleddeparturetime"], 1768482000);
    EXPECT_EQ(live["originName"], "John F. Kennedy International Airport");
  }
  // Milliseconds and ISO text name the same departure.
  EXPECT_EQ(get("/api/get-flight-info/?flightNumber=DL420&departuretime=1768482000000").status, 200);
  EXPECT_EQ(get("/api/get-flight-info/?flightNumber=DL420&departuretime=2026-01-15T13:00:00Z").status, 200);
  // An unknown flight is 404. A missing or negative departure time, or a missing flight number, is
  // 400, and POST is 405.
  EXPECT_EQ(get("/api/get-flight-info/?flightNumber=XX1&departuretime=1768482000").status, 404);
  EXPECT_EQ(get("/api/get-flight-info/?flightNumber=DL420").status, 400);
  EXPECT_EQ(get("/api/get-flight-info/?flightNumber=DL420&departuretime=-5").status, 400);
  EXPECT_EQ(get("/api/get-flight-info/?departuretime=1768482000").status, 400);
  EXPECT_EQ(server_.call("POST", "/api/get-flight-info/", Json::object(), token_).status, 405);
}

TEST(GeoFlightSeedTest, AirportReservationsCarryScheduleMatchesAndRoadRoutes) {
  TestServer server;
  // Seeds the demo data with an admin account, then takes a token for that account.
  auto result = seed::seed_demo(server.backend(), {"admin@demo.tessaro.test", std::string(kPassword)});
  std::string token = server.token_for("admin@demo.tessaro.test");
  // Reads a job type's name by its document id, which links these ids to the names used in the
  // HTTP tests.
  auto job = [&](const char* id) {
    return server.call("GET", std::string("/db/v1/documents/job-types/") + id, std::nullopt, token).json()["data"]["name"];
  };
  EXPECT_EQ(job("kdX0cDgqGrijDqZvHXQ2"), "From airport");
  EXPECT_EQ(job("WKvPZgD64U1JISyKjTi6"), "To airport");

  // A page size of 1000 is meant to fetch every seeded reservation in one call.
  auto all = server.call("GET", "/api/reservations/filter?pageSize=1000", std::nullopt, token).json()["results"];
  int matched = 0, routed = 0;
  for (const Json& r : all) {
    // The id is read only when jobType is an object; otherwise it counts as no job type.
    std::string job_id = r.contains("jobType") && r["jobType"].is_object() ? r["jobType"].value("id", "") : "";
    bool airport = job_id == "kdX0cDgqGrijDqZvHXQ2" || job_id == "WKvPZgD64U1JISyKjTi6";
    if (airport) {
      // Every airport job must carry a flight pack. Those with a "schedule" count as matched and
      // must echo the reservation's airline code.
      ASSERT_TRUE(r["flightPack"].is_object()) << r["id"];
      if (r["flightPack"].contains("schedule")) {
        ++matched;
        EXPECT_EQ(r["flightPack"]["iata"], r["flightIata"]) << r["id"];
      }
    }
    // For these reservations, the stored path must measure within 3 m of distanceMeters. Paths
    // longer than two points count as road routes, not direct segments.
    if (r.value("companyProfileId", "") == "cp-new-york" && r.contains("pu")) {
      std::vector<geo::LatLng> path;
      for (const Json& p : r["path"]) path.push_back({p["lat"], p["lng"]});
      EXPECT_NEAR(geo::path_metres(path), r["distanceMeters"].get<double>(), 3.0) << r["id"];
      routed += path.size() > 2;
    }
  }
  EXPECT_GT(matched, 60);
  EXPECT_GT(routed, 100);

  // Reads one reservation document stored under the seeded admin's user id.
  auto fixture = [&](const std::string& n) {
    return server.call("GET", "/db/v1/documents/users/" + result.admin_uid + "/reservations/res-" + n, std::nullopt, token)
        .json()["data"];
  };
  Json diverted = fixture("1066");
  EXPECT_TRUE(diverted["flightPack"]["diverted"].get<bool>());
  EXPECT_EQ(diverted["flightPack"]["divertedDestinationAirport"]["iata"], "PHL");
  EXPECT_EQ(diverted["jobType"]["name"], "From airport");
  EXPECT_TRUE(fixture("1082")["flightPack"]["live"]["cancelled"].get<bool>());
  EXPECT_TRUE(fixture("1090")["flightPack"]["noMatch"].get<bool>());

  // What the seed stored is what the lookup answers for the same trip.
  int64_t pickup = diverted["day"];
  auto looked_up = server.call("GET",
                               "/api/flights-schedules/" + flights::iso_utc(pickup - 86400) + "/" + flights::iso_utc(pickup) +
                                   "/B6/JBU/B6/616/100/" + std::to_string(pickup) + "/JFK/Home?jobType=kdX0cDgqGrijDqZvHXQ2",
                               std::nullopt, token);
  ASSERT_EQ(looked_up.status, 200) << looked_up.body;
  EXPECT_EQ(looked_up.json()["flight"]["schedule"], diverted["flightPack"]["schedule"]);
}

}  // namespace
}  // namespace tessaro::testing
