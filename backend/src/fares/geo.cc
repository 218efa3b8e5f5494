/*
 * Reads stored geofence shapes into polygons that carry bounding boxes, then answers whether a
 * point lies in a fence or whether a route touches it. read_fence accepts `paths` in several
 * layouts and falls back to `path` only when no usable ring came out. Each ring goes through
 * read_ring and then make_polygon, which computes the box that contains and crosses use for cheap
 * rejection. crosses tests the route's vertices first and then checks its segments against every
 * fence edge.
 */
#include "fares/geo.h"

#include <algorithm>
#include <cmath>

namespace tessaro::fares {

namespace {

// False for a missing key, a non-number or a non-finite value, so one bad coordinate rejects the
// whole point.
bool number_at(const Json& value, const char* key, double& out) {
  auto it = value.find(key);
  if (it == value.end() || !it->is_number()) return false;
  out = it->get<double>();
  return std::isfinite(out);
}

// Unreadable points are skipped instead of failing the ring, so a ring can shrink below 3 points
// and then be dropped by add_ring.
std::vector<Point> read_ring(const Json& list) {
  std::vector<Point> ring;
  if (!list.is_array()) return ring;
  ring.reserve(list.size());
  for (const Json& p : list) {
    Point point;
    if (read_point(p, point)) ring.push_back(point);
  }
  return ring;
}

void add_ring(Fence& fence, const Json& list) {
  auto ring = read_ring(list);
  if (ring.size() >= 3) fence.polygons.push_back(make_polygon(std::move(ring)));
}

// Counts proper crossings only: touching at an endpoint or overlapping collinearly gives an
// orientation of 0 and returns false, leaving such cases to the vertex test in crosses.
bool segments_cross(const Point& a, const Point& b, const Point& c, const Point& d) {
  auto orient = [](const Point& p, const Point& q, const Point& r) {
    double v = (q.lng - p.lng) * (r.lat - p.lat) - (q.lat - p.lat) * (r.lng - p.lng);
    return (v > 0) - (v < 0);
  };
  int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
  return o1 != o2 && o3 != o4 && o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0;
}

}  // namespace

bool read_point(const Json& value, Point& out) {
  if (!value.is_object()) return false;
  // Any failure of the lat/lng pair falls through to the latitude/longitude spelling.
  if (number_at(value, "lat", out.lat) && number_at(value, "lng", out.lng)) return true;
  return number_at(value, "latitude", out.lat) && number_at(value, "longitude", out.lng);
}

Polygon make_polygon(std::vector<Point> ring) {
  Polygon p;
  p.ring = std::move(ring);
  // The box starts from the first point rather than 0, so a ring with all-negative longitudes
  // still gets a correct max_lng; an empty ring gets a zero box.
  p.min_lat = p.max_lat = p.ring.empty() ? 0 : p.ring[0].lat;
  p.min_lng = p.max_lng = p.ring.empty() ? 0 : p.ring[0].lng;
  for (const Point& q : p.ring) {
    p.min_lat = std::min(p.min_lat, q.lat);
    p.max_lat = std::max(p.max_lat, q.lat);
    p.min_lng = std::min(p.min_lng, q.lng);
    p.max_lng = std::max(p.max_lng, q.lng);
  }
  return p;
}

Fence read_fence(const std::string& id, const Json& data) {
  Fence fence;
  fence.id = id;
  if (!data.is_object()) return fence;
  auto paths = data.find("paths");
  if (paths != data.end() && paths->is_array() && !paths->empty()) {
    // A list whose first entry is an object without `points` is read as one point list; otherwise
    // each entry is either a {points} record or a point list itself.
    if (paths->front().is_object() && !paths->front().contains("points")) {
      add_ring(fence, *paths);  // a single point list
    } else {
      for (const Json& entry : *paths) add_ring(fence, entry.is_object() ? entry.value("points", Json()) : entry);
    }
  } else if (paths != data.end() && paths->is_object()) {
    // Keys are ignored; each value is read as one ring.
    for (const auto& [key, entry] : paths->items()) add_ring(fence, entry);
  }
  if (fence.polygons.empty()) {
    auto path = data.find("path");
    if (path != data.end()) add_ring(fence, *path);
  }
  return fence;
}

bool contains(const Polygon& polygon, const Point& p) {
  if (p.lat < polygon.min_lat || p.lat > polygon.max_lat || p.lng < polygon.min_lng || p.lng > polygon.max_lng)
    return false;
  bool inside = false;
  const auto& r = polygon.ring;
  // Even-odd rule: each edge that straddles p's latitude and meets it east of p flips `inside`.
  // The straddle test guarantees the two latitudes differ, so the division never divides by zero.
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    if ((r[i].lat > p.lat) != (r[j].lat > p.lat) &&
        p.lng < (r[j].lng - r[i].lng) * (p.lat - r[i].lat) / (r[j].lat - r[i].lat) + r[i].lng)
      inside = !inside;
  }
  return inside;
}

bool contains(const Fence& fence, const Point& p) {
  return std::any_of(fence.polygons.begin(), fence.polygons.end(),
                     [&](const Polygon& polygon) { return contains(polygon, p); });
}

bool crosses(const Fence& fence, const std::vector<Point>& line) {
  for (const Point& p : line)
    if (contains(fence, p)) return true;
  // A straight segment may pass through a small fence without a vertex inside it.
  for (const Polygon& polygon : fence.polygons) {
    for (size_t k = 1; k < line.size(); ++k) {
      const Point &a = line[k - 1], &b = line[k];
      // Skips a segment whose own box misses the polygon's box before testing every edge.
      if (std::max(a.lat, b.lat) < polygon.min_lat || std::min(a.lat, b.lat) > polygon.max_lat ||
          std::max(a.lng, b.lng) < polygon.min_lng || std::min(a.lng, b.lng) > polygon.max_lng)
        continue;
      const auto& r = polygon.ring;
      for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
        if (segments_cross(a, b, r[j], r[i])) return true;
    }
  }
  return false;
}

}  // namespace tessaro::fares
