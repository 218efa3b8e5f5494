// Driver assignment against a real server: the stored state after each action is the console's
// optimistic patch, tenant isolation, refused bodies, TLC preflight rules, flash assignment, the
// offline open-data routes with their failure switch, and the seeded assignment fixtures.
#include <gtest/gtest.h>

#include "seed/seed.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Builds one fleet entry whose id also serves as its name, with the plate under mainInfo.plate.
// The plates used below line up with the opendata-vehicles rows seeded in SetUp, which are keyed
// by dmv_license_plate_number.
Json vehicle(const std::string& id, const std::string& plate) {
  return Json{{"id", id}, {"name", id}, {"mainInfo", {{"plate", plate}}}};
}

// Two accounts share one server. All fixtures are seeded under the first account only, so the
// second account's token has nothing of its own and must be refused on every reservation of the
// first. The helpers below call the server with the first account's token unless told otherwise.
class AssignmentTest : public ::testing::Test {
 protected:
  // The test-hook routes used here (respond, reservation field patch, open-data failure switch)
  // answer 404 on a default-constructed TestServer, as AssignmentHooksOff checks. This fixture
  // builds its server with these arguments so that those routes work.
  AssignmentTest() : server_({}, std::nullopt, true) {}
  void SetUp() override {
    uid_ = server_.add_account("admin@a.test");
    other_uid_ = server_.add_account("admin@b.test");
    token_ = server_.token_for("admin@a.test");
    other_token_ = server_.token_for("admin@b.test");
    // The shared reference documents come first, and the fixtures are appended to the same vector
    // so one commit writes them all.
    std::vector<seed::SeedDocument> docs = seed::shared_reference_documents();
    // Linked users are written only under the first account, which is why the second account's
    // requests and the unknown uid "nobody" find no candidate.
    auto user = [&](const std::string& id, Json data) { docs.push_back({"users/" + uid_ + "/linked-users/" + id, data}); };
    // The drivers keep their licence number in different fields: d1 under tlc.number, d2 and d5
    // under tlcNumber, d4 under license_number, and d3 has none. The preflight cases show each
    // form being found, and d3 yields TLC_LICENSE_MISSING.
    user("d1", {{"uid", "d1"}, {"email", "one@d.test"}, {"role", "driver"}, {"tlc", {{"number", "100"}}},
                {"fleet", Json::array({vehicle("v1", "P1")})}});
    // d2 owns two vehicles. Preflight without a chosen vehicle is therefore blocked with
    // TLC_VEHICLE_SELECTION_REQUIRED, while choosing v2a (plate P2A, active) makes d2 eligible.
    user("d2", {{"uid", "d2"}, {"email", "two@d.test"}, {"role", "driver"}, {"tlcNumber", "200"},
                {"fleet", Json::array({vehicle("v2a", "P2A"), vehicle("v2b", "P2B")})}});
    user("d3", {{"uid", "d3"}, {"email", "three@d.test"}, {"role", "driver"}, {"fleet", Json::array({vehicle("v3", "P3")})}});
    // d4's licence row expired in 2020, which drives TLC_LICENSE_EXPIRED in preflight and an
    // ineligible flash check for licence 400.
    user("d4", {{"uid", "d4"}, {"email", "four@d.test"}, {"role", "driver"}, {"license_number", "400"},
                {"fleet", Json::array({vehicle("v4", "P4")})}});
    // d5's licence row carries official_check "unavailable", so a live preflight returns status
    // unavailable rather than eligible.
    user("d5", {{"uid", "d5"}, {"email", "five@d.test"}, {"role", "driver"}, {"tlcNumber", "500"},
                {"fleet", Json::array({vehicle("v5", "P5")})}});
    // A linked user whose role is provider gets not_applicable / TLC_NOT_A_DRIVER instead of any
    // licence check.
    user("p1", {{"uid", "p1"}, {"email", "p@p.test"}, {"role", "provider"}});
    // Open-data rows go into top-level collections, with the document id equal to the licence
    // number or plate the row holds.
    auto row = [&](const char* col, const std::string& id, Json data) { docs.push_back({std::string(col) + "/" + id, data}); };
    // The official name on licence 100 comes back both as officialDriverName from the flash
    // preflight and from the open-data route.
    row("opendata-driver-licences", "100", {{"license_number", "100"}, {"name", "ONE,DRIVER"}, {"type", "FHV"}, {"expiration_date", "2099-01-01T00:00:00.000"}});
    row("opendata-driver-licences", "200", {{"license_number", "200"}, {"expiration_date", "2099-01-01T00:00:00.000"}});
    row("opendata-driver-licences", "400", {{"license_number", "400"}, {"expiration_date", "2020-01-01T00:00:00.000"}});
    // This expiry has no time part, unlike the other rows. It still counts as valid, since d5's
    // live result turns on official_check and not on expiry.
    row("opendata-driver-licences", "500", {{"license_number", "500"}, {"expiration_date", "2099-01-01"}, {"official_check", "unavailable"}});
    row("opendata-vehicles", "P1", {{"dmv_license_plate_number", "P1"}, {"active", "YES"}, {"base_name", "BASE"}});
    row("opendata-vehicles", "P2A", {{"dmv_license_plate_number", "P2A"}, {"active", "YES"}});
    // Plate P2B is marked inactive, so a flash assignment naming it is ineligible. P3 and P4 have
    // no vehicle row at all.
    row("opendata-vehicles", "P2B", {{"dmv_license_plate_number", "P2B"}, {"active", "NO"}});
    row("opendata-vehicles", "P5", {{"dmv_license_plate_number", "P5"}, {"active", "YES"}});
    // Community c1 holds d1 and d2, and c2 holds d2 only. Offering both communities must create
    // two offers, one per distinct member.
    docs.push_back({"users/" + uid_ + "/communities/c1", {{"name", "One"}}});
    docs.push_back({"users/" + uid_ + "/communities/c1/group/d1", {{"uid", "d1"}, {"email", "one@d.test"}}});
    docs.push_back({"users/" + uid_ + "/communities/c1/group/d2", {{"uid", "d2"}, {"email", "two@d.test"}}});
    docs.push_back({"users/" + uid_ + "/communities/c2", {{"name", "Two"}}});
    docs.push_back({"users/" + uid_ + "/communities/c2/group/d2", {{"uid", "d2"}, {"email", "two@d.test"}}});
    // r1 carries a dispatchingBaseSnapshot and "plain" does not. TLC preflight on plain answers
    // not_applicable even for a fully eligible driver.
    docs.push_back({"users/" + uid_ + "/reservations/r1",
                    {{"readableId", 1001}, {"driverStatus", "driver-unassigned"}, {"offeredCommunities", Json::array()},
                     {"dispatchingBaseSnapshot", {{"id", "b"}}}}});
    docs.push_back({"users/" + uid_ + "/reservations/plain", {{"readableId", 1002}}});
    // Each seed document becomes a document Write with only path and data set. The whole batch is
    // committed at once, and ASSERT_TRUE stops SetUp if the commit fails.
    std::vector<documents::Write> writes;
    for (const auto& d : docs) {
      documents::Write w;
      w.path = documents::parse_document_path(d.path).value();
      w.data = d.data;
      writes.push_back(w);
    }
    ASSERT_TRUE(server_.backend().documents().commit(writes).ok());
  }

  // Every body gets userReservationTenantUid set to the first account. Calls made with the second
  // account's token therefore name the first tenant explicitly and still must get 404. An empty
  // token argument, including one passed on purpose, falls back to token_.
  HttpResult patch(const std::string& path, Json body, const std::string& token = "") {
    body["userReservationTenantUid"] = uid_;
    return server_.call("PATCH", "/api/reservations/" + path, body, token.empty() ? token_ : token);
  }
  // Reads the stored reservation through the generic document route, returning only its data
  // object.
  Json reservation(const std::string& id = "r1") {
    return server_.call("GET", "/db/v1/documents/users/" + uid_ + "/reservations/" + id, std::nullopt, token_).json()["data"];
  }
  // Lists the offers subcollection and copies each document id into its data. Tests can then pass
  // an offer back to routes that identify offers by id.
  Json offers(const std::string& id = "r1") {
    Json docs = server_.call("POST", "/db/v1/query", Json{{"collection", "users/" + uid_ + "/reservations/" + id + "/offers"}},
                             token_).json()["docs"];
    Json out = Json::array();
    for (Json& d : docs) {
      d["data"]["id"] = d["id"];
      out.push_back(d["data"]);
    }
    return out;
  }
  // Returns the first offer whose uid matches. If none matches it returns a null Json, which tests
  // compare against or send as-is.
  Json offer_of(const std::string& uid, const std::string& id = "r1") {
    for (const Json& o : offers(id))
      if (o.value("uid", "") == uid) return o;
    return Json();
  }
  // Returns the most recent live-api-changes record, ordered by createdAt descending with limit 1.
  // expect_patch uses it to confirm each write also logged a change.
  Json newest_change() {
    return server_.call("POST", "/db/v1/query",
                        Json{{"collection", "users/" + uid_ + "/live-api-changes"},
                             {"orderBy", {{"field", "createdAt"}, {"direction", "desc"}}}, {"limit", 1}},
                        token_).json()["docs"][0]["data"];
  }
  // Fetches the linked-user document exactly as stored, in the shape the console sends in
  // usersToOffer.
  Json candidate(const std::string& uid) {
    return server_.call("GET", "/db/v1/documents/users/" + uid_ + "/linked-users/" + uid, std::nullopt, token_).json()["data"];
  }
  // Simulates the driver app answering an offer on r1 through the test hook, using the first
  // account's token.
  HttpResult respond(const std::string& driver, bool accept) {
    return server_.call("POST", "/api/test-hooks/offers/respond",
                        Json{{"reservationId", "r1"}, {"driverUid", driver}, {"accept", accept}}, token_);
  }
  // The stored reservation holds every field of the expected patch.
  void expect_patch(const Json& patch, const std::string& id = "r1") {
    // Only keys present in the expected patch are compared. Because value() falls back to a null
    // Json, expecting nullptr passes whether the stored field is null or absent.
    Json stored = reservation(id);
    for (auto it = patch.begin(); it != patch.end(); ++it) EXPECT_EQ(stored.value(it.key(), Json()), it.value()) << it.key();
    EXPECT_EQ(newest_change()["scope"], "offers");
    EXPECT_EQ(newest_change()["reservationId"], id);
  }

  TestServer server_;
  std::string uid_, other_uid_, token_, other_token_;
};

// The candidate list names d1 twice and d5 once. The duplicate is collapsed by identity, so two
// offers are stored.
TEST_F(AssignmentTest, OfferPipelineStoresTheConsolePatches) {
  auto sent = patch("offers/send", {{"reservationId", "r1"}, {"usersToOffer", {candidate("d1"), candidate("d5"), candidate("d1")}},
                                    {"driverAmount", 50}, {"offerComment", "Go"}});
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.json()["reservation"]["id"], "r1");
  expect_patch({{"driverStatus", "driver-offered"}, {"driverAmount", 50}, {"offerComment", "Go"}});
  ASSERT_EQ(offers().size(), 2u);  // d1 once
  Json first = offer_of("d1");
  EXPECT_EQ(first["status"], "driver-offered");
  EXPECT_EQ(first["timeline"][0]["status"], "driver-offered");
  // No vehicle was chosen, so the offer records requestedVehicle as null. It copies the
  // candidate's fleet instead.
  EXPECT_EQ(first["requestedVehicle"], Json());
  EXPECT_EQ(first["fleet"][0]["id"], "v1");

  // Sending again to a holder adds nobody.
  ASSERT_EQ(patch("offers/send", {{"reservationId", "r1"}, {"usersToOffer", {candidate("d5")}}, {"driverAmount", 50}}).status, 200);
  EXPECT_EQ(offers().size(), 2u);

  // Accepting marks the offer driver-accepted and bumps acceptedOffers to 1. The reservation's
  // driverStatus is left for the console to change through assign-driver.
  auto accepted = respond("d1", true);
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  EXPECT_EQ(offer_of("d1")["status"], "driver-accepted");
  EXPECT_EQ(reservation()["acceptedOffers"], 1);
  EXPECT_EQ(newest_change()["action"], "accept");
  ASSERT_EQ(respond("d1", true).status, 409);  // answered already

  // New terms are written to the reservation and also copied onto every open offer, which the loop
  // below checks for 61.5.
  auto terms = patch("offers/update-terms", {{"reservationId", "r1"}, {"driverAmount", 61.5}, {"offerComment", "New"}});
  ASSERT_EQ(terms.status, 200) << terms.body;
  expect_patch({{"driverAmount", 61.5}, {"offerComment", "New"}});
  for (const Json& o : offers()) EXPECT_EQ(o["driverAmount"], 61.5);

  // Only an accepted offer can be assigned.
  EXPECT_EQ(patch("offers/assign-driver", {{"reservationId", "r1"}, {"offerToAssign", offer_of("d5")}}).status, 409);
  // Assigning d1's accepted offer pre-assigns the reservation. Every other offer, here d5's,
  // becomes driver-taken.
  auto assigned = patch("offers/assign-driver", {{"reservationId", "r1"}, {"offerToAssign", offer_of("d1")}});
  ASSERT_EQ(assigned.status, 200) << assigned.body;
  expect_patch({{"driverStatus", "driver-pre-assigned"}});
  EXPECT_EQ(offer_of("d1")["status"], "driver-pre-assigned");
  EXPECT_EQ(offer_of("d5")["status"], "driver-taken");

  // Deleting one of two offers changes nothing on the reservation; the last one unassigns it.
  ASSERT_EQ(patch("offers/delete", {{"reservationId", "r1"}, {"offers", {offer_of("d5")}}}).status, 200);
  expect_patch({{"driverStatus", "driver-pre-assigned"}});
  // Removing the last remaining offer resets the reservation: unassigned, no assigned driver, and
  // an empty offeredCommunities list.
  ASSERT_EQ(patch("offers/delete", {{"reservationId", "r1"}, {"offers", {offer_of("d1")}}}).status, 200);
  expect_patch({{"driverStatus", "driver-unassigned"}, {"assignedDriver", nullptr}, {"offeredCommunities", Json::array()}});
  EXPECT_TRUE(offers().empty());
}

TEST_F(AssignmentTest, RevokeInOffersModeReopensEveryOffer) {
  ASSERT_EQ(patch("offers/send", {{"reservationId", "r1"}, {"usersToOffer", {candidate("d1"), candidate("d5")}}, {"driverAmount", 10}}).status, 200);
  // An assigned offer (as the driver app leaves it), then revoked.
  ASSERT_EQ(server_.call("PATCH", "/api/test-hooks/reservations/r1", Json{{"fields", {{"assignedDriver", "one@d.test"}}}}, token_).status, 200);
  // The offer's status is changed directly through the document store, bypassing the routes, to
  // reproduce the state the driver app leaves after assignment.
  std::string id = offer_of("d1")["id"].get<std::string>();
  documents::Write w;
  // An Update write changes only the listed fields, so the offer keeps its uid, fleet and terms.
  w.kind = documents::Write::Kind::Update;
  w.path = documents::parse_document_path("users/" + uid_ + "/reservations/r1/offers/" + id).value();
  w.fields = Json{{"status", "driver-assigned"}};
  ASSERT_TRUE(server_.backend().documents().commit({w}).ok());
  // An offer in driver-assigned state cannot be deleted; the console must revoke it first.
  EXPECT_EQ(patch("offers/delete", {{"reservationId", "r1"}, {"offers", {offer_of("d1")}}}).status, 409);
  // Revoking with an offer that is not the assigned one is refused with 409.
  EXPECT_EQ(patch("assignation/revoke", {{"reservationId", "r1"}, {"driverToRevoke", offer_of("d5")}}).status, 409);
  auto revoked = patch("assignation/revoke", {{"reservationId", "r1"}, {"driverToRevoke", offer_of("d1")}});
  ASSERT_EQ(revoked.status, 200) << revoked.body;
  // Revoking in offers mode returns the reservation to driver-offered and clears both assignment
  // fields. Every offer, including d1's formerly assigned one, is driver-offered again.
  expect_patch({{"driverStatus", "driver-offered"}, {"directAssignment", nullptr}, {"assignedDriver", nullptr}});
  for (const Json& o : offers()) EXPECT_EQ(o["status"], "driver-offered");
}

TEST_F(AssignmentTest, DirectAssignmentKeepsAndRestoresThePreviousState) {
  // This first round sets amount 20 and comment "Before", the values direct-assignment revocation
  // must bring back.
  ASSERT_EQ(patch("offers/send", {{"reservationId", "r1"}, {"usersToOffer", {candidate("d5")}}, {"driverAmount", 20}, {"offerComment", "Before"}}).status, 200);
  std::string earlier = offer_of("d5")["id"].get<std::string>();
  // Direct assignment to d1 replaces the round. With no offerComment in the body, the stored
  // comment becomes "".
  auto direct = patch("direct-assignation/send", {{"reservationId", "r1"}, {"usersToOffer", {candidate("d1")}}, {"driverAmount", 30}});
  ASSERT_EQ(direct.status, 200) << direct.body;
  expect_patch({{"driverStatus", "driver-pre-assigned"}, {"directAssignment", true}, {"driverAmount", 30}, {"offerComment", ""}});
  // The earlier status and offers are kept in directAssignmentPreviousState, and each saved offer
  // records its former id in resOfferId.
  Json previous = reservation()["directAssignmentPreviousState"];
  EXPECT_EQ(previous["driverStatus"], "driver-offered");
  EXPECT_EQ(previous["offers"][0]["resOfferId"], earlier);
  ASSERT_EQ(offers().size(), 1u);
  EXPECT_EQ(offer_of("d1")["directAssignment"], true);
  // While a direct assignment is pending, a second one is refused with 409.
  EXPECT_EQ(patch("direct-assignation/send", {{"reservationId", "r1"}, {"usersToOffer", {candidate("d5")}}, {"driverAmount", 1}}).status, 409);

  // The driver accepts; revoking in direct mode brings the earlier round back.
  ASSERT_EQ(respond("d1", true).status, 200);
  // Unlike offers mode, accepting a direct offer sets driver-assigned at once, with assignedDriver
  // set to the driver's email.
  expect_patch({{"driverStatus", "driver-assigned"}, {"assignedDriver", "one@d.test"}});
  // With directAssignment true, revoke restores the saved round: status driver-offered, amount 20,
  // comment "Before". It also brings back the earlier offer under its original id and deletes the
  // saved state.
  auto revoked = patch("assignation/revoke", {{"reservationId", "r1"}, {"driverToRevoke", offer_of("d1")}, {"directAssignment", true}});
  ASSERT_EQ(revoked.status, 200) << revoked.body;
  expect_patch({{"driverStatus", "driver-offered"}, {"directAssignment", nullptr}, {"assignedDriver", nullptr},
                {"driverAmount", 20}, {"offerComment", "Before"}, {"directAssignmentPreviousState", nullptr}});
  ASSERT_EQ(offers().size(), 1u);
  EXPECT_EQ(offers()[0]["id"], earlier);
  EXPECT_EQ(offers()[0]["status"], "driver-offered");

  // Without a previous state, deleting a direct assignment leaves nobody and no offers.
  ASSERT_EQ(patch("direct-assignation/send", {{"reservationId", "plain"}, {"usersToOffer", {candidate("d1")}}, {"driverAmount", 5}}).status, 200);
  // The $delete hook removes the saved state, so the deletion below has nothing to restore.
  ASSERT_EQ(server_.call("PATCH", "/api/test-hooks/reservations/plain", Json{{"fields", {{"directAssignmentPreviousState", {{"$delete", true}}}}}}, token_).status, 200);
  auto removed = patch("offers/delete", {{"reservationId", "plain"}, {"offers", {offer_of("d1", "plain")}}, {"directAssignmentOffer", true}});
  ASSERT_EQ(removed.status, 200) << removed.body;
  // After this deletion directAssignment is stored as false, not cleared, and no offers remain on
  // plain.
  expect_patch({{"driverStatus", "driver-unassigned"}, {"directAssignment", false}, {"assignedDriver", nullptr}}, "plain");
  EXPECT_TRUE(offers("plain").empty());
}

TEST_F(AssignmentTest, CommunityOffersReachEveryMemberOnce) {
  // Offering c1 and c2 reaches d1 and d2. d2 belongs to both, yet gets one offer, so two offers
  // are stored.
  auto sent = patch("offers/communities/send", {{"reservationId", "r1"}, {"communitiesToOffer", {{{"id", "c1"}}, {{"id", "c2"}}}},
                                                {"driverAmount", 40}, {"offerComment", ""}});
  ASSERT_EQ(sent.status, 200) << sent.body;
  expect_patch({{"driverStatus", "driver-offered"}, {"offeredCommunities", Json::array({"c1", "c2"})}, {"driverAmount", 40}});
  EXPECT_EQ(offers().size(), 2u);
  // Offering c2 again changes neither the community list nor the offer count.
  ASSERT_EQ(patch("offers/communities/send", {{"reservationId", "r1"}, {"communitiesToOffer", {{{"id", "c2"}}}}, {"driverAmount", 40}}).status, 200);
  expect_patch({{"offeredCommunities", Json::array({"c1", "c2"})}});
  EXPECT_EQ(offers().size(), 2u);
  // An unknown community id is refused with 400, not 404.
  EXPECT_EQ(patch("offers/communities/send", {{"reservationId", "r1"}, {"communitiesToOffer", {{{"id", "nope"}}}}, {"driverAmount", 1}}).status, 400);
}

TEST_F(AssignmentTest, OtherCompaniesAndBadBodiesAreRefused) {
  // This body is valid for the first account; only the token differs in the isolation checks.
  Json good{{"reservationId", "r1"}, {"usersToOffer", {candidate("d1")}}, {"driverAmount", 1}};
  // Another company's token never reaches this company's reservation, whatever the body says.
  for (const char* path : {"offers/send", "direct-assignation/send", "offers/update-terms", "offers/delete"})
    EXPECT_EQ(patch(path, good, other_token_).status, 404) << path;
  // The preflight and respond routes also answer 404 to the second account, with no body
  // validation reported first.
  EXPECT_EQ(server_.call("POST", "/api/reservations/r1/tlc-assignment-preflight", Json{{"candidates", Json::array()}}, other_token_).status, 404);
  EXPECT_EQ(server_.call("POST", "/api/test-hooks/offers/respond", Json{{"reservationId", "r1"}, {"driverUid", "d1"}, {"accept", true}}, other_token_).status, 404);
  // An empty token argument means token_ in patch(), so this succeeds.
  EXPECT_EQ(patch("offers/send", good, "").status, 200);
  // With no token at all, the request is refused with 401 before anything else is checked.
  EXPECT_EQ(server_.call("PATCH", "/api/reservations/offers/send", good).status, 401);

  struct Case {
    const char* path;
    Json body;
  };
  // Each body breaks exactly one rule: reservationId missing or numeric, empty or non-object
  // candidates, a candidate with neither uid nor email, a negative or string amount, a fleet key
  // starting with '$', a non-string comment, a non-object or id-less offer, a missing
  // driverToRevoke, or two candidates for a direct assignment.
  const Case cases[] = {
      {"offers/send", {{"usersToOffer", {candidate("d1")}}, {"driverAmount", 1}}},
      {"offers/send", {{"reservationId", "r1"}, {"usersToOffer", Json::array()}, {"driverAmount", 1}}},
      {"offers/send", {{"reservationId", "r1"}, {"usersToOffer", {candidate("d1")}}, {"driverAmount", -1}}},
      {"offers/send", {{"reservationId", "r1"}, {"usersToOffer", {candidate("d1")}}, {"driverAmount", "5"}}},
      {"offers/send", {{"reservationId", "r1"}, {"usersToOffer", {"d1"}}, {"driverAmount", 1}}},
      {"offers/send", {{"reservationId", "r1"}, {"usersToOffer", {{{"name", "no identity"}}}}, {"driverAmount", 1}}},
      {"offers/send", {{"reservationId", 7}, {"usersToOffer", {candidate("d1")}}, {"driverAmount", 1}}},
      {"offers/send", {{"reservationId", "r1"}, {"usersToOffer", {{{"uid", "x"}, {"fleet", {{{"$bad", 1}}}}}}}, {"driverAmount", 1}}},
      {"offers/update-terms", {{"reservationId", "r1"}, {"driverAmount", 1}, {"offerComment", 3}}},
      {"offers/assign-driver", {{"reservationId", "r1"}, {"offerToAssign", "x"}}},
      {"offers/delete", {{"reservationId", "r1"}, {"offers", {{{"name", "no id"}}}}}},
      {"assignation/revoke", {{"reservationId", "r1"}}},
      {"direct-assignation/send", {{"reservationId", "r1"}, {"usersToOffer", {candidate("d1"), candidate("d5")}}, {"driverAmount", 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(patch(c.path, c.body).status, 400) << c.path << " " << c.body.dump();
  // Malformed JSON without a token gives 401, so authentication is checked before the body is
  // parsed. With a token, the same text gives 400.
  EXPECT_EQ(server_.call("PATCH", "/api/reservations/offers/send", std::string("{oops")).status, 401);
  EXPECT_EQ(server_.call("PATCH", "/api/reservations/offers/send", std::string("{oops"), token_).status, 400);
  // A reservationId containing a path step is treated as an unknown reservation and answered with
  // 404.
  EXPECT_EQ(patch("offers/send", {{"reservationId", "../r1"}, {"usersToOffer", {candidate("d1")}}, {"driverAmount", 1}}).status, 404);
}

TEST_F(AssignmentTest, TlcPreflightRules) {
  // Each preflight call must succeed with 200. Only the per-candidate results array is returned.
  auto preflight = [&](const std::string& id, const Json& candidates, bool live) {
    auto r = server_.call("POST", "/api/reservations/" + id + "/tlc-assignment-preflight",
                          Json{{"liveOfficialCheck", live}, {"candidates", candidates}}, token_);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["results"];
  };
  // Without a vehicle, the helper sends the no-selection form: id null and an empty name.
  auto one = [](const std::string& uid, Json vehicle = Json()) {
    return Json{{"driverUid", uid}, {"selectedVehicle", vehicle.is_null() ? Json{{"id", nullptr}, {"name", ""}} : vehicle}};
  };
  struct Case {
    Json candidate;
    bool live;
    const char* status;
    const char* code;
  };
  // A valid licence still needs liveOfficialCheck true to be eligible; with false the result is
  // official_check_required. The entry with a bare string as selectedVehicle is expected to return
  // TLC_VEHICLE_INACTIVE rather than a 400.
  const Case cases[] = {
      {one("d1"), false, "official_check_required", "TLC_OFFICIAL_CHECK_REQUIRED"},
      {one("d1"), true, "eligible", "TLC_ELIGIBLE"},
      {one("d2"), true, "blocked", "TLC_VEHICLE_SELECTION_REQUIRED"},
      {one("d2", vehicle("v2a", "P2A")), true, "eligible", "TLC_ELIGIBLE"},
      {one("d2", "1-d2-1"), true, "blocked", "TLC_VEHICLE_INACTIVE"},
      {one("d3"), true, "blocked", "TLC_LICENSE_MISSING"},
      {one("d4"), true, "blocked", "TLC_LICENSE_EXPIRED"},
      {one("d5"), false, "official_check_required", "TLC_OFFICIAL_CHECK_REQUIRED"},
      {one("d5"), true, "unavailable", "TLC_OFFICIAL_CHECK_UNAVAILABLE"},
      {one("nobody"), true, "blocked", "TLC_DRIVER_NOT_LINKED"},
      {one("p1"), true, "not_applicable", "TLC_NOT_A_DRIVER"},
  };
  // One candidate per call keeps each result tied to its case. Each result echoes the driverUid it
  // was asked about.
  for (const auto& c : cases) {
    Json results = preflight("r1", Json::array({c.candidate}), c.live);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["driverUid"], c.candidate["driverUid"]);
    EXPECT_EQ(results[0]["status"], c.status) << c.candidate.dump() << " " << results[0].dump();
    EXPECT_EQ(results[0]["code"], c.code) << c.candidate.dump();
  }
  // Without a dispatchingBaseSnapshot the reservation needs no TLC check, so even d1 is
  // not_applicable.
  EXPECT_EQ(preflight("plain", Json::array({one("d1")}), true)[0]["status"], "not_applicable");
  // A candidate without driverUid, and a non-boolean liveOfficialCheck, are both refused with 400.
  EXPECT_EQ(server_.call("POST", "/api/reservations/r1/tlc-assignment-preflight", Json{{"candidates", {{{"x", 1}}}}}, token_).status, 400);
  EXPECT_EQ(server_.call("POST", "/api/reservations/r1/tlc-assignment-preflight", Json{{"liveOfficialCheck", "yes"}, {"candidates", Json::array()}}, token_).status, 400);
  EXPECT_EQ(server_.call("POST", "/api/reservations/missing/tlc-assignment-preflight", Json{{"candidates", Json::array()}}, token_).status, 404);
}

TEST_F(AssignmentTest, FlashAssignmentChecksTheLicenceDataAndReplacesTheAssignment) {
  // The inputs are padded and in mixed case. The stored driver below shows them normalised: "
  // Driver   One " becomes "Driver One", "p 1" becomes "P1", " 100 " becomes "100", and the email
  // is trimmed and lower-cased.
  Json body{{"driverName", "  Driver   One "}, {"driverPhone", "+1 212"}, {"vehiclePlate", "p 1"},
            {"driverTlcLicenseNumber", " 100 "}, {"driverEmail", " One@D.test "}, {"driverAmount", 45.5}};
  auto check = server_.call("POST", "/api/reservations/r1/flash-assignment/preflight", body, token_);
  ASSERT_EQ(check.status, 200) << check.body;
  EXPECT_EQ(check.json()["eligible"], true);
  EXPECT_EQ(check.json()["officialDriverName"], "ONE,DRIVER");
  // Nobody is assigned to r1 yet, so there is no replacement to report.
  EXPECT_EQ(check.json()["replacement"], Json());

  struct Case {
    const char* field;
    Json value;
    int status;
    bool eligible;
  };
  // Unknown or expired licences, and inactive or unknown plates, still give 200 with eligible
  // false. A bad email, a blank name, or a negative or string amount are refused with 400.
  const Case cases[] = {
      {"driverTlcLicenseNumber", "999", 200, false}, {"driverTlcLicenseNumber", "400", 200, false},
      {"vehiclePlate", "P2B", 200, false},           {"vehiclePlate", "NONE", 200, false},
      {"driverEmail", "not-an-email", 400, false},   {"driverAmount", -1, 400, false},
      {"driverName", "  ", 400, false},              {"driverAmount", "1", 400, false},
  };
  for (const auto& c : cases) {
    Json changed = body;
    changed[c.field] = c.value;
    auto r = server_.call("POST", "/api/reservations/r1/flash-assignment/preflight", changed, token_);
    EXPECT_EQ(r.status, c.status) << c.field;
    if (c.status == 200) {
      EXPECT_EQ(r.json()["eligible"], c.eligible) << c.field;
      // When the preflight says ineligible, the flash write itself is refused with 409.
      EXPECT_EQ(server_.call("PATCH", "/api/reservations/r1/flash-assignment", changed, token_).status, 409) << c.field;
    }
  }

  // An open offer to d5 exists first, so the flash assignment must mark it driver-taken.
  ASSERT_EQ(patch("offers/send", {{"reservationId", "r1"}, {"usersToOffer", {candidate("d5")}}, {"driverAmount", 20}}).status, 200);
  auto done = server_.call("PATCH", "/api/reservations/r1/flash-assignment", body, token_);
  ASSERT_EQ(done.status, 200) << done.body;
  // The same normalised driver record is stored both as assignedDriver and as flashAssignment. Its
  // requestedVehicle carries only the plate.
  Json driver{{"name", "Driver One"}, {"email", "one@d.test"}, {"phone", "+1 212"}, {"driverAmount", 45.5},
              {"assignmentMode", "flash"}, {"driverTlcLicenseNumber", "100"}, {"requestedVehicle", {{"mainInfo", {{"plate", "P1"}}}}}};
  expect_patch({{"driverStatus", "driver-assigned"}, {"driverAmount", 45.5}, {"directAssignment", false},
                {"assignedDriver", driver}, {"flashAssignment", driver}, {"acceptedOffers", 0}});
  EXPECT_EQ(offer_of("d5")["status"], "driver-taken");
  // With a flash driver now assigned, a new preflight names that driver as the one being replaced.
  auto again = server_.call("POST", "/api/reservations/r1/flash-assignment/preflight", body, token_);
  EXPECT_EQ(again.json()["replacement"]["label"], "Driver One");
  EXPECT_EQ(server_.call("PATCH", "/api/reservations/r1/flash-assignment", body, other_token_).status, 404);
}

TEST_F(AssignmentTest, OpenDataRoutesAndTheirFailureSwitch) {
  // Here an empty token means no token at all, unlike patch(), which is why the last lookup gets
  // 401.
  auto get = [&](const std::string& target, const std::string& token) {
    return server_.call("GET", "/api/opendata/resource/" + target, std::nullopt, token);
  };
  // The licence lookup returns the matching open-data rows as a JSON array, here the single seeded
  // row.
  auto found = get("xjfq-wh2d.json?license_number=100", token_);
  ASSERT_EQ(found.status, 200);
  ASSERT_EQ(found.json().size(), 1u);
  EXPECT_EQ(found.json()[0]["name"], "ONE,DRIVER");
  // A license_number that is not exactly a stored number matches nothing. A query with no filter
  // returns an empty array rather than every row.
  EXPECT_EQ(get("xjfq-wh2d.json?license_number=100%27%20OR%20%271%27%3D%271", token_).json(), Json::array());
  EXPECT_EQ(get("xjfq-wh2d.json", token_).json(), Json::array());
  EXPECT_EQ(get("8wbx-tsch.json?dmv_license_plate_number=P1", token_).json()[0]["base_name"], "BASE");
  // The plate filter is case-sensitive here, so "p1" finds nothing, although the flash preflight
  // accepts "p 1".
  EXPECT_EQ(get("8wbx-tsch.json?dmv_license_plate_number=p1", token_).json(), Json::array());
  EXPECT_EQ(get("8wbx-tsch.json?dmv_license_plate_number=P1", "").status, 401);

  // The failure switch is per company: the first account's lookups fail with 500 while the second
  // account's still succeed, until the switch is turned off. A non-boolean value is refused with
  // 400.
  ASSERT_EQ(server_.call("PUT", "/api/test-hooks/opendata", Json{{"failing", true}}, token_).status, 204);
  EXPECT_EQ(get("xjfq-wh2d.json?license_number=100", token_).status, 500);
  EXPECT_EQ(get("xjfq-wh2d.json?license_number=100", other_token_).status, 200);  // per company
  ASSERT_EQ(server_.call("PUT", "/api/test-hooks/opendata", Json{{"failing", false}}, token_).status, 204);
  EXPECT_EQ(get("xjfq-wh2d.json?license_number=100", token_).status, 200);
  EXPECT_EQ(server_.call("PUT", "/api/test-hooks/opendata", Json{{"failing", "on"}}, token_).status, 400);
}

TEST(AssignmentHooksOff, HooksAnswerNotFoundWithoutTheFlag) {
  // A default-constructed TestServer answers 404 on the test-hook routes even to a valid token.
  TestServer server;
  server.add_account("admin@a.test");
  std::string token = server.token_for("admin@a.test");
  EXPECT_EQ(server.call("PUT", "/api/test-hooks/opendata", Json{{"failing", true}}, token).status, 404);
  EXPECT_EQ(server.call("POST", "/api/test-hooks/offers/respond", Json{{"reservationId", "r"}, {"driverUid", "d"}, {"accept", true}}, token).status, 404);
}

TEST(AssignmentSeed, DemoCompanyHasEveryAssignmentState) {
  TestServer server;
  // The demo seed creates its own admin account with the shared test password. Its uid is read
  // back from sign-in to build collection paths.
  seed::seed_demo(server.backend(), {"admin@demo.tessaro.test", std::string(kPassword)});
  std::string token = server.token_for("admin@demo.tessaro.test");
  auto uid = server.sign_in("admin@demo.tessaro.test")["user"]["uid"].get<std::string>();
  // Finds the reservation tagged with the given seedFixture value and expects exactly one. It
  // returns a null Json when none matched.
  auto fixture = [&](const char* name) {
    Json docs = server.call("POST", "/db/v1/query",
                            Json{{"collection", "users/" + uid + "/reservations"},
                                 {"where", {{{"field", "seedFixture"}, {"op", "=="}, {"value", name}}}}}, token).json()["docs"];
    EXPECT_EQ(docs.size(), 1u) << name;
    return docs.empty() ? Json() : docs[0];
  };
  EXPECT_EQ(fixture("assignment-accepted-offers")["data"]["driverStatus"], "driver-accepted");
  EXPECT_EQ(fixture("assignment-pre-assigned")["data"]["driverStatus"], "driver-pre-assigned");
  Json direct = fixture("assignment-direct");
  EXPECT_EQ(direct["data"]["directAssignment"], true);
  EXPECT_EQ(direct["data"]["directAssignmentPreviousState"]["offers"].size(), 1u);
  EXPECT_TRUE(fixture("assignment-flash")["data"].contains("flashAssignment"));
  // The open TLC fixture has a dispatching base but no assignment snapshot yet, the assigned TLC
  // fixture has one, and the plain open fixture has no base at all.
  EXPECT_TRUE(fixture("assignment-open-tlc")["data"].contains("dispatchingBaseSnapshot"));
  EXPECT_FALSE(fixture("assignment-open-tlc")["data"].contains("tlcAssignmentSnapshot"));
  EXPECT_TRUE(fixture("assignment-assigned-tlc")["data"].contains("tlcAssignmentSnapshot"));
  EXPECT_FALSE(fixture("assignment-open")["data"].contains("dispatchingBaseSnapshot"));
  // The seeded flash driver passes the live check.
  Json flash{{"driverName", "Jordan Ellis"}, {"driverPhone", "+19175550199"}, {"vehiclePlate", "T709999C"},
             {"driverTlcLicenseNumber", "5809999"}, {"driverEmail", "jordan.ellis@example.com"}, {"driverAmount", 70}};
  auto check = server.call("POST", "/api/reservations/" + fixture("assignment-open")["id"].get<std::string>() +
                                       "/flash-assignment/preflight", flash, token);
  EXPECT_EQ(check.json()["eligible"], true) << check.body;
}

}  // namespace
}  // namespace tessaro::testing
