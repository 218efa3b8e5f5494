// The bundled administrative boundaries and the public "part-of" route over HTTP.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "geo/boundaries.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Collects each feature's name in the order of the response.
std::vector<std::string> names_of(const Json& collection) {
  std::vector<std::string> out;
  for (const Json& f : collection["features"]) out.push_back(f["properties"]["name"].get<std::string>());
  return out;
}

TEST(BoundariesTest, EveryFeatureHasCategoriesAndAnAreaInLongitudeLatitude) {
  std::set<std::string> categories;
  ASSERT_FALSE(geo::boundary_features().empty());
  for (const Json& f : geo::boundary_features()) {
    const std::string name = f["properties"]["name"].get<std::string>();
    ASSERT_TRUE(f["properties"]["categories"].is_array()) << name;
    for (const Json& c : f["properties"]["categories"]) categories.insert(c.get<std::string>());
    const Json& g = f["geometry"];
    ASSERT_TRUE(g["type"] == "Polygon" || g["type"] == "MultiPolygon") << name;
    // Wraps a Polygon's coordinates in an array, so both geometry types iterate as a list of
    // polygons, each of them a list of rings.
    const Json polygons = g["type"] == "Polygon" ? Json::array({g["coordinates"]}) : g["coordinates"];
    for (const Json& polygon : polygons) {
      // Only the outer ring at index 0 is checked. Any hole rings follow it.
      const Json& outer = polygon[0];
      // A closed ring needs at least four positions, because its last position repeats its first.
      ASSERT_GE(outer.size(), 4u) << name;
      EXPECT_EQ(outer.front(), outer.back()) << name;  // closed
      for (const Json& pair : outer) {
        EXPECT_LT(pair[0].get<double>(), -60) << name;  // longitude first: the whole region is far west
        EXPECT_GT(pair[1].get<double>(), 15) << name;
      }
    }
  }
  // Each of these six categories must appear on at least one feature.
  for (const char* level : {"administrative.county_level", "administrative.district_level", "administrative.city_level",
                            "administrative.state_level", "administrative.country_part_level",
                            "administrative.country_level"})
    EXPECT_TRUE(categories.count(level)) << level;
}

class BoundaryRouteTest : public ::testing::Test {
 protected:
  // Sends every query to the part-of route, with the given query string appended.
  HttpResult get(const std::string& query) { return server_.call("GET", "/v1/boundaries/part-of?" + query); }
  TestServer server_;
};

TEST_F(BoundaryRouteTest, FeaturesContainingThePointSmallestFirst) {
  // Staten Island lies in the second polygon of the city's MultiPolygon.
  auto island = get("apiKey=k&geometry=geometry_10000&lat=40.58&lon=-74.15");
  ASSERT_EQ(island.status, 200) << island.body;
  Json body = island.json();
  EXPECT_EQ(body["type"], "FeatureCollection");
  // The nation's outline is coarse: its coast may cut the island off, so only the first three are fixed.
  auto names = names_of(body);
  names.resize(std::min<size_t>(names.size(), 3));
  EXPECT_EQ(names, (std::vector<std::string>{"Richmond County", "New York City", "New York"}));
  // Index 1 is the city, as the order of the expected names shows.
  const Json& city = body["features"][1];
  EXPECT_EQ(city["geometry"]["type"], "MultiPolygon");
  EXPECT_GE(city["geometry"]["coordinates"].size(), 2u);

  // Without a geometry parameter the route still returns features. Only the smallest one is
  // checked here.
  auto hoboken = get("apiKey=k&lat=40.745&lon=-74.03");
  EXPECT_EQ(names_of(hoboken.json()).front(), "Hoboken");

  // A point in open water matches nothing and still gets 200 with an empty feature list.
  auto sea = get("apiKey=k&geometry=geometry_10000&lat=35&lon=-60");
  ASSERT_EQ(sea.status, 200);
  EXPECT_TRUE(sea.json()["features"].empty());
}

TEST_F(BoundaryRouteTest, BadCoordinatesAreRefused) {
  // Non-numeric, missing, empty, trailing-junk, NaN and out-of-range values (latitude past 90,
  // longitude past 180) must each give 400.
  for (const char* query : {"lat=abc&lon=-74", "lat=40.7", "lon=-74", "lat=&lon=-74", "lat=40.7x&lon=-74",
                            "lat=nan&lon=-74", "lat=91&lon=-74", "lat=40.7&lon=-181"})
    EXPECT_EQ(get(query).status, 400) << query;
  // Any method other than GET is answered with 405.
  EXPECT_EQ(server_.call("POST", "/v1/boundaries/part-of?lat=1&lon=1", Json::object()).status, 405);
}

}  // namespace
}  // namespace tessaro::testing
