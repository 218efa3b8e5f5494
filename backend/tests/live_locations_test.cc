// Drivers' shared positions against a real server: a company sees only its own linked drivers
// whatever the query names, only drivers report positions and only their own, and the status,
// colour and active job a dashboard reads.
#include <gtest/gtest.h>

#include "documents/value.h"
#include "live/locations.h"
#include "platform/files.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Sets up two companies, each with an administrator, and three driver accounts, one of them linked
// to no company. Company a also links an affiliate that is not an account, and five trip statuses
// get the labels the dashboard shows.
class LiveLocationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = server_.add_account("admin@a.test");
    b_ = server_.add_account("admin@b.test");
    driver_a_ = server_.add_account("dana@a.test", "driver");
    driver_b_ = server_.add_account("bo@b.test", "driver");
    loner_ = server_.add_account("loner@x.test", "driver");  // linked to nobody
    link(a_, driver_a_, "dana@a.test", "driver");
    link(a_, "affiliate-1", "desk@aff.test", "affiliate");
    link(b_, driver_b_, "bo@b.test", "driver");
    for (auto [id, name] : {std::pair{"trip-not-started", "Unassigned"}, std::pair{"trip-on-the-way", "On the way"},
                            std::pair{"trip-on-location", "On location"}, std::pair{"trip-picked-up", "Picked up"},
                            std::pair{"trip-dropped-off", "Dropped off"}})
      put(std::string("statuses/") + id, Json{{"type", "trip"}, {"name", name}});
    token_a_ = server_.token_for("admin@a.test");
    token_b_ = server_.token_for("admin@b.test");
  }
  // Commits straight through the backend's document store rather than over HTTP.
  void put(const std::string& path, const Json& data) {
    documents::Write w;
    w.path = documents::parse_document_path(path).value();
    w.data = data;
    ASSERT_TRUE(server_.backend().documents().commit({w}).ok());
  }
  // A linked-users entry under the company ties an id, email and role to it; the tests below check
  // which of these entries appear in a company's list.
  void link(const std::string& company, const std::string& uid, const std::string& email, const std::string& role) {
    put("users/" + company + "/linked-users/" + uid,
        Json{{"uid", uid}, {"email", email}, {"role", role}, {"displayName", email}});
  }
  // Each report carries a token minted for the reporting account, so the reporter is taken from
  // the token.
  HttpResult report(const std::string& email, const Json& body) {
    return server_.call("POST", "/api/drivers/live-location", body, server_.token_for(email));
  }
  // Fails the test on any status but 200 and returns only the drivers array.
  Json live(const std::string& token, const std::string& query = "") {
    auto r = server_.call("GET", "/api/drivers/live-locations" + query, std::nullopt, token);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["drivers"];
  }
  static std::vector<std::string> uids(const Json& drivers) {
    std::vector<std::string> out;
    for (const Json& d : drivers) out.push_back(d["uid"]);
    return out;
  }

  TestServer server_;
  std::string a_, b_, driver_a_, driver_b_, loner_, token_a_, token_b_;
};

TEST_F(LiveLocationsTest, ACompanySeesOnlyItsOwnLinkedDriversWhateverTheQueryNames) {
  // One position from each driver, including the unlinked one, so the list has strangers it could
  // leak.
  ASSERT_EQ(report("dana@a.test", Json{{"lat", 40.75}, {"lng", -73.98}, {"sharing", true}}).status, 200);
  ASSERT_EQ(report("bo@b.test", Json{{"lat", 40.70}, {"lng", -73.90}, {"sharing", true}}).status, 200);
  ASSERT_EQ(report("loner@x.test", Json{{"lat", 40.71}, {"lng", -73.91}, {"sharing", true}}).status, 200);

  const std::string b_owner = "?ownerUid=" + b_ + "&ownerEmail=admin%40b.test";
  // Empty parameters, the company's own, another company's, the unlinked driver's id and another
  // company's driver email all give the same answer, so the list follows the token and ignores the
  // owner parameters.
  for (const std::string& query : {std::string(), "?ownerUid=" + a_ + "&ownerEmail=admin%40a.test", b_owner,
                                   "?ownerUid=" + loner_, std::string("?ownerEmail=bo%40b.test")}) {
    Json drivers = live(token_a_, query);
    EXPECT_EQ(uids(drivers), std::vector<std::string>{driver_a_}) << query;  // no affiliate, no stranger
    EXPECT_EQ(drivers[0]["lat"], 40.75) << query;
  }
  // The other company, naming a as owner, still gets only its own driver.
  EXPECT_EQ(uids(live(token_b_, "?ownerUid=" + a_ + "&ownerEmail=admin%40a.test")), std::vector<std::string>{driver_b_});

  // A driver's token is not a company's: no list of anyone's positions.
  auto as_driver = server_.call("GET", "/api/drivers/live-locations?ownerUid=" + a_, std::nullopt,
                                server_.token_for("dana@a.test"));
  // A driver's token gets 403, and a request with no token at all gets 401.
  EXPECT_EQ(as_driver.status, 403);
  EXPECT_EQ(server_.call("GET", "/api/drivers/live-locations").status, 401);
}

TEST_F(LiveLocationsTest, OnlyADriverReportsAndOnlyItsOwnValidPosition) {
  // A first valid report without sharing is accepted, so sharing is optional in a report that has
  // coordinates.
  ASSERT_EQ(report("dana@a.test", Json{{"lat", 40.75}, {"lng", -73.98}}).status, 200);
  struct Case {
    const char* what;
    std::string email;
    Json body;
    int status;
  };
  // Refused bodies: one from a non-driver, ones naming another driver by uid or driverUid,
  // coordinates outside ±90 or ±180, a latitude as text, a missing longitude, sharing that is not
  // a boolean, and an array.
  const Case cases[] = {
      {"an administrator", "admin@a.test", Json{{"lat", 1.0}, {"lng", 2.0}, {"sharing", true}}, 403},
      {"for another driver", "bo@b.test", Json{{"uid", driver_a_}, {"lat", 1.0}, {"lng", 2.0}}, 403},
      {"for another driver by id", "bo@b.test", Json{{"driverUid", driver_a_}, {"lat", 1.0}, {"lng", 2.0}}, 403},
      {"latitude past 90", "bo@b.test", Json{{"lat", 90.5}, {"lng", 2.0}}, 400},
      {"longitude past -180", "bo@b.test", Json{{"lat", 1.0}, {"lng", -180.5}}, 400},
      {"latitude as text", "bo@b.test", Json{{"lat", "40.7"}, {"lng", 2.0}}, 400},
      {"no longitude", "bo@b.test", Json{{"lat", 1.0}, {"sharing", true}}, 400},
      {"sharing not a boolean", "bo@b.test", Json{{"lat", 1.0}, {"lng", 2.0}, {"sharing", "yes"}}, 400},
      {"not an object", "bo@b.test", Json::array({1, 2}), 400},
  };
  for (const Case& c : cases) EXPECT_EQ(report(c.email, c.body).status, c.status) << c.what;
  // Without a token, even a valid body gets 401.
  EXPECT_EQ(server_.call("POST", "/api/drivers/live-location", Json{{"lat", 1.0}, {"lng", 2.0}}).status, 401);

  // Nothing refused was stored: Dana's position is hers, the administrator and Bo have none.
  auto dana = live::last_position(server_.backend().database(), driver_a_);
  ASSERT_TRUE(dana && dana->lat);
  EXPECT_EQ(*dana->lat, 40.75);
  // Neither the administrator nor the second driver, all of whose reports were refused, has a
  // stored position.
  EXPECT_FALSE(live::last_position(server_.backend().database(), a_));
  EXPECT_FALSE(live::last_position(server_.backend().database(), driver_b_));
}

TEST_F(LiveLocationsTest, StatusFollowsSharingAndAgeAndColourTheTripUnderWay) {
  // A fixed current time in milliseconds makes each case's age against kStaleAfterMs exact.
  const int64_t now = 1'800'000'000'000;
  struct StatusCase {
    const char* what;
    std::optional<live::LastPosition> position;
    const char* status;
  };
  // An age of exactly kStaleAfterMs still counts as sharing, and one millisecond more is stale;
  // sharing switched off is missing however recent the report.
  const StatusCase statuses[] = {
      {"never shared", std::nullopt, "missing"},
      {"sharing, just now", live::LastPosition{true, 1.0, 2.0, now}, "sharing"},
      {"sharing, exactly the stale age", live::LastPosition{true, 1.0, 2.0, now - live::kStaleAfterMs}, "sharing"},
      {"sharing, past the stale age", live::LastPosition{true, 1.0, 2.0, now - live::kStaleAfterMs - 1}, "stale"},
      {"sharing off", live::LastPosition{false, std::nullopt, std::nullopt, now}, "missing"},
  };
  for (const auto& c : statuses) EXPECT_EQ(live::live_status(c.position, now), c.status) << c.what;

  struct ColourCase {
    std::optional<std::string> trip;
    const char* colour;
  };
  // No job shows green, while a trip under way maps by its status label to yellow, orange or red.
  const ColourCase colours[] = {{std::nullopt, "green"}, {"On the way", "yellow"}, {"On location", "orange"},
                                {"Picked up", "red"}};
  for (const auto& c : colours) EXPECT_EQ(live::marker_color(c.trip), c.colour) << c.trip.value_or("no job");

  // Through the API: the job comes from the company's reservation assigned to the driver whose trip
  // is under way; not-started, finished and cancelled trips give none.
  auto reservation = [&](const std::string& id, const char* trip, const char* status, int64_t day) {
    put("users/" + a_ + "/reservations/" + id,
        Json{{"readableId", 77}, {"day", day}, {"tripStatus", trip}, {"reservationStatus", status},
             {"assignedDriver", "DANA@a.test"}, {"companyProfile", {{"name", "Tessaro NY"}}},
             {"pu", {{"coordinates", {{"lat", 40.75}, {"lng", -73.97}}}}}, {"waypoints", Json::array()},
             {"do", {{"coordinates", {{"lat", 40.78}, {"lng", -73.96}}}}}});
  };
  // Not started, dropped off, and picked up but cancelled: none of these three counts as a job
  // under way.
  reservation("r-later", "trip-not-started", "reservation-confirmed", 2'000'000'000);
  reservation("r-done", "trip-dropped-off", "reservation-completed", 1'700'000'000);
  reservation("r-cancelled", "trip-picked-up", "reservation-cancelled", 1'790'000'000);
  ASSERT_EQ(report("dana@a.test", Json{{"lat", 40.75}, {"lng", -73.98}}).status, 200);
  Json dana = live(token_a_)[0];
  EXPECT_EQ(dana["liveLocationStatus"], "sharing");
  // With no trip under way, the marker is green and activeJob is null.
  EXPECT_EQ(dana["markerColor"], "green");
  EXPECT_TRUE(dana["activeJob"].is_null());

  // A confirmed reservation on location becomes the active job and turns the marker orange.
  reservation("r-now", "trip-on-location", "reservation-confirmed", 1'800'000'000);
  dana = live(token_a_)[0];
  EXPECT_EQ(dana["markerColor"], "orange");
  // The job carries the reservation id, the trip status label taken from statuses, the company
  // profile name and the pickup coordinates.
  EXPECT_EQ(dana["activeJob"]["id"], "r-now");
  EXPECT_EQ(dana["activeJob"]["tripStatusLabel"], "On location");
  EXPECT_EQ(dana["activeJob"]["companyProfileName"], "Tessaro NY");
  EXPECT_EQ(dana["activeJob"]["pu"]["coordinates"]["lat"], 40.75);
  // B's dashboard never sees A's reservation nor A's driver.
  EXPECT_EQ(uids(live(token_b_)), std::vector<std::string>{driver_b_});

  // Sharing off: still listed, no position leaves, the time of the last report stays.
  ASSERT_EQ(report("dana@a.test", Json{{"sharing", false}}).status, 200);
  // After a report holding only sharing false, which is accepted without coordinates, the driver
  // stays listed with status missing, no coordinates and the time of the last report kept.
  dana = live(token_a_)[0];
  EXPECT_EQ(dana["liveLocationStatus"], "missing");
  EXPECT_EQ(dana["sharing"], false);
  EXPECT_FALSE(dana.contains("lat") || dana.contains("lng")) << dana.dump();
  EXPECT_TRUE(dana["updatedAtMillis"].is_number());
  // The stored latitude is cleared as well, not just left out of the response.
  EXPECT_FALSE(live::last_position(server_.backend().database(), driver_a_)->lat);
}

// The liberty style names a glyph URL template on the server's own origin, and that template's
// font routes answer only accepted ranges of known stacks.
TEST(MapGlyphsTest, TheStyleNamesGlyphsServedForItsFontStack) {
  TestServer server;
  auto style = server.call("GET", "/styles/liberty");
  ASSERT_EQ(style.status, 200);
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(style.json()["glyphs"], origin + "/styles/liberty/fonts/{fontstack}/{range}.pbf");

  struct Case {
    std::string path;
    int status;
    size_t min_size;  // a stored range is tens of kilobytes; an empty one a few bytes
  };
  // Accepted ranges here are 0-255, 256-511 and 65280-65535, each 256 wide and starting on a
  // multiple of 256; 0-256, a missing .pbf suffix, an unknown font and an escaped ../ segment all
  // fail. A stack whose first font is known is served; the stack starting with the unknown font
  // also has an unaligned range.
  const Case cases[] = {
      {"Noto%20Sans%20Bold/0-255.pbf", 200, 10000},
      {"Noto%20Sans%20Bold/256-511.pbf", 200, 10000},
      {"Noto%20Sans%20Bold,Arial%20Unicode%20MS%20Bold/0-255.pbf", 200, 10000},
      {"Arial%20Unicode%20MS%20Bold,Noto%20Sans%20Bold/48-303.pbf", 404, 0},
      {"Noto%20Sans%20Bold/65280-65535.pbf", 200, 20},
      {"Noto%20Sans%20Bold/0-256.pbf", 404, 0},
      {"Noto%20Sans%20Bold/0-255", 404, 0},
      {"Comic%20Sans/0-255.pbf", 404, 0},
      {"Noto%20Sans%20Bold/..%2F..%2Fx/0-255.pbf", 404, 0},
  };
  for (const Case& c : cases) {
    auto r = server.call("GET", "/styles/liberty/fonts/" + c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    // Only successful answers have a body to check.
    if (c.status != 200) continue;
    EXPECT_EQ(r.headers["content-type"], "application/x-protobuf") << c.path;
    EXPECT_GE(r.body.size(), c.min_size) << c.path;
    EXPECT_NE(r.body.find("Noto Sans Bold"), std::string::npos) << c.path;  // the stack's name in the range
  }
  // The font route refuses POST with 405.
  EXPECT_EQ(server.call("POST", "/styles/liberty/fonts/Noto%20Sans%20Bold/0-255.pbf").status, 405);
}

}  // namespace
}  // namespace tessaro::testing
