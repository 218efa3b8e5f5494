#pragma once
// The bundled administrative boundaries of the New York area (counties, boroughs, New York City, New
// York and New Jersey, the nation, one hand-drawn New Jersey city), answered as the hosted boundary
// service's "part-of" operation: every boundary containing a point, smallest first.
#include <cstddef>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "http/message.h"

namespace tessaro::geo {

// Generated (boundaries_data.cc): one GeoJSON feature per entry.
extern const char* const kBoundaryFeatures[];
extern const size_t kBoundaryFeatureCount;

// The parsed features; each has properties.name, properties.categories and a Polygon or MultiPolygon.
const std::vector<Json>& boundary_features();

// A GeoJSON FeatureCollection of the features containing (lat, lng), smallest area first.
Json boundaries_part_of(double lat, double lng);

// GET /v1/boundaries/part-of?apiKey=&geometry=&lat=&lon= (no token: public bundled data). The key is
// accepted for parity with the hosted service and never logged.
http::Response handle_boundaries_route(const http::Request& request);

}  // namespace tessaro::geo
