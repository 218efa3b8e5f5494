#pragma once
// Driving directions over a small hand-made road graph of the New York area: expressways, bridges
// and tunnels between Manhattan, the boroughs, the airports, Long Island, Westchester and northern
// New Jersey, each edge with its own speed. Fastest path by Dijkstra; the trip's ends are joined to
// their nearest nodes by straight segments. Deterministic: the same points give the same route.
#include <string>
#include <vector>

#include "common/result.h"

namespace tessaro::geo {

struct LatLng {
  double lat = 0, lng = 0;
};

double metres_between(LatLng a, LatLng b);  // great-circle distance
double path_metres(const std::vector<LatLng>& path);

struct RoadNode {
  const char* name;
  LatLng at;
};
struct RoadEdge {
  int a, b;        // node indices; every edge is two-way
  double kmh;      // typical speed
  const char* road;
};
const std::vector<RoadNode>& road_nodes();
const std::vector<RoadEdge>& road_edges();

struct Leg {
  LatLng start, end;
  double metres = 0;   // length of `path`
  double seconds = 0;
  std::vector<LatLng> path;  // start ... end
};

// Points farther than this from every node are outside the graph.
constexpr double kReachMetres = 80000;
// Local streets between a trip's end and its nearest node.
constexpr double kLocalKmh = 30;

// One leg per consecutive pair of points. Fails with "ZERO_RESULTS" when a point is outside the graph.
Result<std::vector<Leg>> drive(const std::vector<LatLng>& points);

// The legs' paths joined into one (the shared end points once); its length is the legs' sum.
std::vector<LatLng> overview_path(const std::vector<Leg>& legs);

}  // namespace tessaro::geo
