/*
 * Routes car trips over a fixed road graph kept in two static tables. drive snaps each point to
 * its nearest node, refusing the whole request if any point is beyond kReachMetres, then builds
 * one leg per pair with leg_between: a local-speed segment to the first node, the fastest() node
 * sequence with each edge at its own speed, and a local-speed segment to the end. fastest builds
 * its adjacency list once, on first call, and all distances come from the haversine
 * metres_between. overview_path joins the legs into one path.
 */
#include "geo/roads.h"

#include <cmath>
#include <functional>
#include <limits>
#include <queue>

namespace tessaro::geo {

namespace {

// Mean Earth radius for the haversine formula.
constexpr double kEarthMetres = 6371008.8;
constexpr double kPi = 3.14159265358979323846;

// Nodes at interchanges, bridge and tunnel ends, and the airports' access roads.
const std::vector<RoadNode> kNodes = {
    // Manhattan
    {"Battery Park Underpass", {40.7033, -74.0138}},        // 0
    {"Holland Tunnel (Manhattan)", {40.7257, -74.0110}},    // 1
    {"Lincoln Tunnel (Manhattan)", {40.7590, -73.9990}},    // 2
    {"Midtown East (Park Ave & 42nd St)", {40.7527, -73.9772}},  // 3
    {"Queens-Midtown Tunnel (Manhattan)", {40.7466, -73.9723}},  // 4
    {"Queensboro Bridge (Manhattan)", {40.7596, -73.9610}},  // 5
    {"RFK Bridge (Manhattan)", {40.8010, -73.9300}},        // 6
    {"George Washington Bridge (Manhattan)", {40.8494, -73.9395}},  // 7
    {"Henry Hudson Pkwy at W 96th St", {40.7980, -73.9750}},  // 8
    {"Brooklyn Bridge (Manhattan)", {40.7115, -74.0020}},   // 9
    {"FDR Drive at Houston St", {40.7190, -73.9750}},       // 10
    // Brooklyn
    {"Hugh L. Carey Tunnel (Brooklyn)", {40.6810, -74.0040}},  // 11
    {"Brooklyn Bridge (Brooklyn)", {40.6990, -73.9900}},    // 12
    {"BQE at Williamsburg", {40.7100, -73.9550}},           // 13
    {"Verrazzano Bridge (Brooklyn)", {40.6080, -74.0300}},  // 14
    {"Belt Pkwy at Sheepshead Bay", {40.5860, -73.9400}},   // 15
    {"Belt Pkwy at Pennsylvania Ave", {40.6530, -73.8770}},  // 16
    // Queens
    {"LIE at Queens-Midtown Tunnel", {40.7420, -73.9500}},  // 17
    {"Queensboro Bridge (Queens)", {40.7520, -73.9440}},    // 18
    {"RFK Bridge (Queens)", {40.7760, -73.9180}},           // 19
    {"BQE and Grand Central Pkwy", {40.7690, -73.8890}},    // 20
    {"LaGuardia Airport", {40.7740, -73.8720}},             // 21
    {"Kew Gardens Interchange", {40.7150, -73.8300}},       // 22
    {"JFK Airport", {40.6450, -73.7850}},                   // 23
    {"Van Wyck Expy at Belt Pkwy", {40.6650, -73.8030}},    // 24
    {"LIE at Cross Island Pkwy", {40.7500, -73.7400}},      // 25
    {"Whitestone Bridge (Queens)", {40.7850, -73.8300}},    // 26
    {"Throgs Neck Bridge (Queens)", {40.7890, -73.7940}},   // 27
    // The Bronx and Westchester
    {"RFK Bridge (Bronx)", {40.8050, -73.9200}},            // 28
    {"Cross Bronx Expy at Major Deegan", {40.8450, -73.9280}},  // 29
    {"Bruckner Interchange", {40.8270, -73.8370}},          // 30
    {"Throgs Neck Bridge (Bronx)", {40.8180, -73.8140}},    // 31
    {"Yonkers (Thruway and Cross County)", {40.9400, -73.8700}},  // 32
    {"White Plains (I-287 and Hutchinson Pkwy)", {41.0300, -73.7650}},  // 33
    {"Westchester County Airport", {41.0670, -73.7076}},    // 34
    {"New Rochelle (I-95)", {40.9100, -73.7800}},           // 35
    // Long Island
    {"LIE at Northern State Pkwy", {40.7600, -73.6500}},    // 36
    {"Southern State Pkwy at Cross Island", {40.6700, -73.7300}},  // 37
    {"Meadowbrook Pkwy at Garden City", {40.7200, -73.6100}},  // 38
    {"LIE at Huntington", {40.8000, -73.4200}},             // 39
    {"LIE at Ronkonkoma", {40.8100, -73.2300}},             // 40
    {"Long Island MacArthur Airport", {40.7950, -73.1000}},  // 41
    // Staten Island
    {"Verrazzano Bridge (Staten Island)", {40.6050, -74.0600}},  // 42
    {"Goethals Bridge (Staten Island)", {40.6330, -74.1800}},  // 43
    // New Jersey
    {"Lincoln Tunnel (Weehawken)", {40.7660, -74.0210}},    // 44
    {"Holland Tunnel (Jersey City)", {40.7280, -74.0450}},  // 45
    {"George Washington Bridge (Fort Lee)", {40.8510, -73.9700}},  // 46
    {"NJ Turnpike at Secaucus", {40.7800, -74.0700}},       // 47
    {"NJ Turnpike at Newark Airport", {40.6700, -74.1600}},  // 48
    {"Newark Liberty Airport", {40.6895, -74.1745}},        // 49
    {"Newark (Penn Station)", {40.7340, -74.1640}},         // 50
    {"Goethals Bridge (Elizabeth)", {40.6350, -74.2000}},   // 51
    {"Teterboro Airport", {40.8483, -74.0620}},             // 52
    {"Garden State Pkwy at Paramus", {40.9180, -74.0700}},  // 53
};

// Each edge is {a, b, kmh, road}, with a and b indices into kNodes, so inserting or reordering
// nodes shifts the indices these entries rely on.
const std::vector<RoadEdge> kEdges = {
    // Manhattan
    {0, 9, 35, "West St / FDR Dr"}, {0, 1, 40, "West St"}, {1, 2, 40, "West Side Hwy"},
    {2, 8, 55, "Henry Hudson Pkwy"}, {8, 7, 60, "Henry Hudson Pkwy"}, {9, 10, 45, "FDR Dr"},
    {10, 4, 45, "FDR Dr"}, {4, 5, 45, "FDR Dr"}, {5, 6, 50, "FDR Dr"}, {6, 7, 50, "Harlem River Dr"},
    {2, 3, 18, "42nd St"}, {3, 4, 18, "E 42nd St"}, {3, 5, 18, "Park Ave / E 57th St"},
    {1, 10, 18, "Houston St"}, {8, 6, 20, "W 125th St"},
    // Bridges and tunnels
    {0, 11, 55, "Hugh L. Carey Tunnel"}, {9, 12, 35, "Brooklyn Bridge"}, {10, 13, 40, "Williamsburg Bridge"},
    {4, 17, 45, "Queens-Midtown Tunnel"}, {5, 18, 35, "Queensboro Bridge"}, {6, 19, 50, "RFK Bridge"},
    {6, 28, 50, "RFK Bridge"}, {28, 19, 60, "RFK Bridge"}, {7, 46, 45, "George Washington Bridge"},
    {7, 29, 40, "Cross Bronx Expy"}, {2, 44, 35, "Lincoln Tunnel"}, {1, 45, 35, "Holland Tunnel"},
    {14, 42, 70, "Verrazzano-Narrows Bridge"}, {26, 30, 65, "Whitestone Bridge"},
    {27, 31, 65, "Throgs Neck Bridge"}, {43, 51, 65, "Goethals Bridge"},
    // Brooklyn
    {11, 12, 45, "BQE"}, {12, 13, 45, "BQE"}, {13, 17, 50, "BQE"}, {11, 14, 60, "Gowanus Expy"},
    {14, 15, 70, "Belt Pkwy"}, {15, 16, 70, "Belt Pkwy"}, {16, 24, 75, "Belt Pkwy"},
    // Queens
    {17, 18, 30, "Jackson Ave"}, {17, 22, 60, "Long Island Expy"}, {18, 19, 30, "21st St"},
    {19, 20, 65, "Grand Central Pkwy"}, {20, 21, 35, "LaGuardia access"}, {20, 22, 60, "BQE / Grand Central Pkwy"},
    {20, 26, 65, "Whitestone Expy"}, {22, 24, 55, "Van Wyck Expy"}, {24, 23, 45, "JFK Expy"},
    {22, 25, 70, "Long Island Expy"}, {25, 27, 70, "Cross Island Pkwy"}, {27, 26, 70, "Cross Island Pkwy"},
    {24, 37, 75, "Belt Pkwy"}, {37, 25, 70, "Cross Island Pkwy"},
    // The Bronx and Westchester
    {28, 30, 55, "Bruckner Expy"}, {29, 30, 40, "Cross Bronx Expy"}, {30, 31, 65, "Cross Bronx Expy"},
    {31, 35, 80, "New England Thruway (I-95)"}, {29, 32, 70, "Major Deegan Expy"},
    {32, 33, 75, "Cross County / Sprain Brook Pkwy"}, {35, 33, 75, "Hutchinson River Pkwy"},
    {33, 34, 50, "Airport Rd"},
    // Long Island
    {25, 36, 80, "Long Island Expy"}, {36, 38, 70, "Meadowbrook Pkwy"}, {38, 37, 75, "Southern State Pkwy"},
    {36, 39, 90, "Long Island Expy"}, {39, 40, 95, "Long Island Expy"}, {40, 41, 60, "Veterans Memorial Hwy"},
    // Staten Island
    {42, 43, 70, "Staten Island Expy"},
    // New Jersey
    {44, 47, 60, "Route 495"}, {46, 47, 80, "I-95 / NJ Turnpike"}, {45, 50, 55, "Pulaski Skyway / Route 1&9"},
    {45, 47, 65, "NJ Turnpike Extension"}, {47, 48, 90, "NJ Turnpike"}, {48, 49, 40, "Newark Airport access"},
    {50, 49, 50, "McClellan St / Route 1&9"}, {47, 50, 65, "Route 280 / Route 21"}, {48, 51, 90, "NJ Turnpike"},
    {46, 52, 70, "Route 46 / Route 17"}, {47, 52, 70, "Route 17"}, {52, 53, 70, "Route 17"},
    {46, 53, 75, "Route 4"},
};

double radians(double degrees) { return degrees * kPi / 180.0; }

// Linear scan over every node; metres receives the chosen node's distance, which drive compares
// with kReachMetres.
int nearest_node(LatLng p, double& metres) {
  int best = 0;
  metres = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < kNodes.size(); ++i) {
    double d = metres_between(p, kNodes[i].at);
    if (d < metres) {  // strict: the lower index wins a tie
      metres = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// Fastest node sequence from `from` to `to` (both included).
std::vector<int> fastest(int from, int to) {
  const size_t n = kNodes.size();
  // Built once on first call (a function-local static), with each edge added in both directions
  // and weighted by travel time: metres / (kmh / 3.6), so 1000 m at 36 km/h costs 100 s.
  static const std::vector<std::vector<std::pair<int, double>>> adjacency = [] {
    std::vector<std::vector<std::pair<int, double>>> adj(kNodes.size());
    for (const RoadEdge& e : kEdges) {
      double seconds = metres_between(kNodes[e.a].at, kNodes[e.b].at) / (e.kmh / 3.6);
      adj[e.a].push_back({e.b, seconds});
      adj[e.b].push_back({e.a, seconds});
    }
    return adj;
  }();
  // best holds the lowest known seconds per node and previous the node it was reached from; -1
  // marks the start and unreached nodes.
  std::vector<double> best(n, std::numeric_limits<double>::infinity());
  std::vector<int> previous(n, -1);
  using Item = std::pair<double, int>;  // (seconds, node): ties go to the lower node index
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  best[from] = 0;
  queue.push({0, from});
  while (!queue.empty()) {
    auto [t, u] = queue.top();
    queue.pop();
    // Entries are never removed when a node improves, so a popped entry slower than the node's
    // best is stale and skipped.
    if (t > best[u]) continue;
    // With non-negative costs, the target's time is final once popped, so the search stops there.
    if (u == to) break;
    for (auto [v, cost] : adjacency[u]) {
      if (t + cost < best[v]) {
        best[v] = t + cost;
        previous[v] = u;
        queue.push({best[v], v});
      }
    }
  }
  std::vector<int> nodes;
  if (previous[to] < 0 && to != from) return nodes;  // unreachable (the graph is connected; kept for safety)
  // Walks back through previous from the target and prepends each node; the start's previous is
  // -1, which ends the loop.
  for (int v = to; v >= 0; v = previous[v]) nodes.insert(nodes.begin(), v);
  return nodes;
}

// Speed of the first listed edge joining a and b in either direction, or the local speed when none
// does; consecutive nodes from fastest() are joined by an edge, since previous is only set along
// adjacency.
double edge_kmh(int a, int b) {
  for (const RoadEdge& e : kEdges)
    if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) return e.kmh;
  return kLocalKmh;
}

// path starts at the trip point; go appends the next point and adds its distance and its time at
// the given speed.
Leg leg_between(LatLng start, LatLng end, int from, int to) {
  Leg leg;
  leg.start = start;
  leg.end = end;
  leg.path.push_back(start);
  auto go = [&](LatLng next, double kmh) {
    double d = metres_between(leg.path.back(), next);
    if (d < 0.01) return;  // an end on a node: no empty segment
    leg.metres += d;
    leg.seconds += d / (kmh / 3.6);
    leg.path.push_back(next);
  };
  // Same nearest node at both ends skips the search; an empty result from fastest() lands in the
  // same branch.
  std::vector<int> nodes = from == to ? std::vector<int>{} : fastest(from, to);
  if (nodes.size() < 2) {  // both ends by the same node: local streets all the way
    go(end, kLocalKmh);
    return leg;
  }
  // A point 2 km from its node adds 2000 m and 2000 / (30 / 3.6) = 240 s before the graph part
  // starts.
  go(kNodes[nodes.front()].at, kLocalKmh);
  for (size_t i = 1; i < nodes.size(); ++i) go(kNodes[nodes[i]].at, edge_kmh(nodes[i - 1], nodes[i]));
  // The last segment runs from the final node to the trip's end at local speed.
  go(end, kLocalKmh);
  return leg;
}

}  // namespace

// Haversine distance; h is clamped to at most 1 because rounding can push it just above, which
// would make asin return NaN.
double metres_between(LatLng a, LatLng b) {
  double dlat = radians(b.lat - a.lat), dlng = radians(b.lng - a.lng);
  double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
             std::cos(radians(a.lat)) * std::cos(radians(b.lat)) * std::sin(dlng / 2) * std::sin(dlng / 2);
  return 2 * kEarthMetres * std::asin(std::min(1.0, std::sqrt(h)));
}

// Sum of consecutive great-circle distances; 0 for fewer than two points.
double path_metres(const std::vector<LatLng>& path) {
  double total = 0;
  for (size_t i = 1; i < path.size(); ++i) total += metres_between(path[i - 1], path[i]);
  return total;
}

const std::vector<RoadNode>& road_nodes() { return kNodes; }
const std::vector<RoadEdge>& road_edges() { return kEdges; }

Result<std::vector<Leg>> drive(const std::vector<LatLng>& points) {
  // Two points make one leg; each further point adds another.
  if (points.size() < 2) return invalid_argument("A route needs an origin and a destination.");
  std::vector<int> nearest;
  for (const LatLng& p : points) {
    double metres = 0;
    nearest.push_back(nearest_node(p, metres));
    // Written as a negated <= so that a NaN distance is refused too; any point out of reach fails
    // the whole request with no legs.
    if (!(metres <= kReachMetres)) return Error{"ZERO_RESULTS", "The point is outside the offline road map."};
  }
  std::vector<Leg> legs;
  for (size_t i = 1; i < points.size(); ++i)
    legs.push_back(leg_between(points[i - 1], points[i], nearest[i - 1], nearest[i]));
  return legs;
}

// Returns an empty path for no legs; the first leg's start point is kept.
std::vector<LatLng> overview_path(const std::vector<Leg>& legs) {
  std::vector<LatLng> path;
  for (const Leg& leg : legs) {
    // A leg starts where the previous one ended: that point once.
    size_t first = path.empty() ? 0 : 1;
    for (size_t i = first; i < leg.path.size(); ++i) path.push_back(leg.path[i]);
  }
  return path;
}

}  // namespace tessaro::geo
