#pragma once
// Geofences for fares: polygons read from the stored shapes the console writes (and older ones), with
// a bounding box so a long route is tested against a fence cheaply.
#include <string>
#include <vector>

#include "common/json.h"

namespace tessaro::fares {

struct Point {
  double lat = 0, lng = 0;
};

struct Polygon {
  std::vector<Point> ring;
  double min_lat = 0, max_lat = 0, min_lng = 0, max_lng = 0;
};

struct Fence {
  std::string id;
  std::vector<Polygon> polygons;
};

// A point record {lat, lng} (also {latitude, longitude}); false when it has no finite coordinates.
bool read_point(const Json& value, Point& out);
// Every polygon of a stored geofence or area: `paths` as a list of {points}, a list of point lists, a
// map "0", "1", ... of point lists, or a single point list; else `path`. Rings under 3 points are dropped.
Fence read_fence(const std::string& id, const Json& data);
Polygon make_polygon(std::vector<Point> ring);

bool contains(const Polygon& polygon, const Point& p);
bool contains(const Fence& fence, const Point& p);
// True when any point of the line lies inside the fence, or any of its segments crosses a fence edge.
bool crosses(const Fence& fence, const std::vector<Point>& line);

}  // namespace tessaro::fares
