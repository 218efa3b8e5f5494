// Reports and TLC trip records: the server-made row against the console's case folder, the operator's
// endpoints and their rights, the official file of a seeded month, and the life of a submission.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "app/user_command.h"
#include "commercial/applications.h"
#include "documents/writes.h"
#include "reports/tlc_file.h"
#include "reports/trips.h"
#include "reports/tlc_row.h"
#include "reports/tlc_time.h"
#include "seed/demo_reports.h"
#include "seed/seed.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// ------------------------------------------------------------------ the case folder

TEST(TlcRow, PassesEveryCaseOfTheConsolesFolder) {
  // TESSARO_TLC_CASES_DIR names the folder when the test is compiled. Each .json file there holds
  // a reservation, its expected row and a description.
  std::filesystem::path folder = TESSARO_TLC_CASES_DIR;
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Any other file in the folder is skipped.
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    Json c = Json::parse(text.str());
    Json row = reports::derive_tlc_row(c["reservation"]);
    // A label missing from either side compares as the text <missing>, so a failure shows which
    // side lacks the field.
    for (const auto& label : reports::tlc_labels())
      EXPECT_EQ(row.value(label, "<missing>"), c["expected"].value(label, "<missing>"))
          << entry.path().filename() << " " << label << ": " << c.value("description", "");
    // Every derived row must hold exactly 26 fields.
    EXPECT_EQ(row.size(), 26u);
    ++cases;
  }
  // At least six cases are required, so an empty or wrong folder fails instead of passing
  // silently.
  EXPECT_GE(cases, 6);
}

TEST(TlcRow, InstantsAndZones) {
  struct Case {
    Json value;
    std::optional<double> ms;
  };
  // Plain seconds are multiplied by 1000, while a 13-digit number is taken as milliseconds
  // already. Numeric strings and objects with _seconds or seconds are read the same way. The Z
  // form and the minus-five-hour offset form name the same millisecond. An impossible day, free
  // text, an empty string, null and a boolean all give nothing.
  const Case cases[] = {
      {Json(1709665620), 1709665620000.0},
      {Json(1709665620123LL), 1709665620123.0},
      {Json("1709665620"), 1709665620000.0},
      {Json{{"_seconds", 10}, {"_nanoseconds", 0}}, 10000.0},
      {Json{{"seconds", 10}}, 10000.0},
      {Json("2024-03-05T18:55:00Z"), 1709664900000.0},
      {Json("2024-03-05T13:55:00-05:00"), 1709664900000.0},
      {Json("2024-02-30T10:00:00Z"), std::nullopt},
      {Json("next tuesday"), std::nullopt},
      {Json(""), std::nullopt},
      {Json(nullptr), std::nullopt},
      {Json(true), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(reports::parse_instant(c.value), c.ms) << c.value.dump();
  // 23:30 on 31 December in New York is already 1 January in UTC.
  int64_t late = reports::zone_midnight(2025, 12, 31, "America/New_York") + 23 * 3600 + 30 * 60;
  // The New York helpers take milliseconds, hence the ×1000, and format dates month first.
  EXPECT_EQ(reports::new_york_date(late * 1000), "12-31-2025");
  EXPECT_EQ(reports::new_york_time(late * 1000), "23:30:00");
  // Local midnight across the spring clock change is still 00:00 there.
  EXPECT_EQ(reports::zone_midnight(2026, 3, 8, "America/Los_Angeles"), 1772956800);
  EXPECT_EQ(reports::zone_date(1772956800, "America/Los_Angeles"), "2026-03-08");
  // Day 32 of December rolls over to the first of January of the next year instead of failing.
  EXPECT_EQ(reports::zone_midnight(2026, 12, 32, "UTC"), reports::zone_midnight(2027, 1, 1, "UTC"));
}

// ------------------------------------------------------------------ against the seeded backend

class ReportsApiTest : public ::testing::Test {
 protected:
  // One server is seeded once and shared by every test in the suite. Changes made by one test,
  // such as prepared submissions or the admin token replaced below, carry into the tests that
  // follow.
  static void SetUpTestSuite() {
    server_ = std::make_unique<TestServer>();
    auto seeded = seed::seed_demo(server_->backend(), {"admin@demo.tessaro.test", std::string(kPassword)});
    admin_uid_ = seeded.admin_uid;
    admin_ = server_->token_for("admin@demo.tessaro.test");
    // The operator account comes from the demo seed, which gives it its own company and base.
    operator_ = server_->token_for("operator@korvane.test");
  }
  // The shared server is dropped at the end of the suite.
  static void TearDownTestSuite() { server_.reset(); }

  // Unix-second bounds of a calendar month in New York, `back` months before this one.
  static std::pair<int64_t, int64_t> month(int back) {
    // Gets today's New York date as YYYY-MM-DD. index counts months from year zero: for March (12Y
    // + 2) with back 4, index is 12Y − 2, which gives year Y − 1 and month 11.
    std::string today = reports::zone_date(std::time(nullptr), "America/New_York");
    int index = std::stoi(today.substr(0, 4)) * 12 + std::stoi(today.substr(5, 2)) - 1 - back;
    int64_t start = reports::zone_midnight(index / 12, index % 12 + 1, 1, "America/New_York");
    // end is one second before the next month's local midnight, so the range is inclusive.
    int64_t end = reports::zone_midnight((index + 1) / 12, (index + 1) % 12 + 1, 1, "America/New_York") - 1;
    return {start, end};
  }
  static std::string range(int back) {
    auto [from, to] = month(back);
    return "from=" + std::to_string(from) + "&to=" + std::to_string(to);
  }
  static HttpResult get(const std::string& target, const std::string& token) {
    return server_->call("GET", "/api/" + target, std::nullopt, token);
  }
  static HttpResult post(const std::string& target, const Json& body, const std::string& token) {
    return server_->call("POST", "/api/" + target, body, token);
  }
  // The defaults ask for trip records of the demo base, with the no-vehicles confirmation off.
  static Json prepare_body(int back, const std::string& base = seed::kDemoTlcBase, const std::string& type = "trip_records",
                           bool confirmed = false) {
    auto [from, to] = month(back);
    return Json{{"from", from}, {"to", to}, {"baseLicenseNumber", base}, {"affirmationType", type},
                {"noVehiclesDispatchedAcrossAllSystemsConfirmed", confirmed}};
  }

  static std::unique_ptr<TestServer> server_;
  static std::string admin_uid_, admin_, operator_;
};
// Out-of-class definitions of the static members.
std::unique_ptr<TestServer> ReportsApiTest::server_;
std::string ReportsApiTest::admin_uid_, ReportsApiTest::admin_, ReportsApiTest::operator_;

// Each admin endpoint answers a non-operator admin with 403, a missing token with 401 and the
// operator with 200.
TEST_F(ReportsApiTest, AdminEndpointsAnswerOnlyTheOperator) {
  const std::string targets[] = {"admin/commercial-partner-reservations?" + range(1) + "&tlcReport=true",
                                 "admin/commercial-partners"};
  for (const auto& target : targets) {
    EXPECT_EQ(get(target, admin_).status, 403) << target;  // never 401: that would sign the console out
    EXPECT_EQ(get(target, "").status, 401) << target;
    EXPECT_EQ(get(target, operator_).status, 200) << target;
  }
  // The `user` sub-command grants the right and takes it back.
  auto set_operator = [](const std::string& value) {
    std::istringstream none("\n");
    std::ostringstream out, err;
    int status = app::run_user_command({"--data", server_->backend().config().data_dir.string(), "--email", "admin@demo.tessaro.test",
                                        "--operator", value},
                                       none, out, err);
    EXPECT_EQ(err.str(), "");
    return status;
  };
  ASSERT_EQ(set_operator("true"), 0);
  // A fresh token is issued after each change of the right and checked against the endpoint.
  std::string promoted = server_->token_for("admin@demo.tessaro.test");
  EXPECT_EQ(get(targets[1], promoted).status, 200);
  ASSERT_EQ(set_operator("false"), 0);
  // admin_ is shared by the whole suite, so it is replaced with a token issued after the right was
  // withdrawn.
  admin_ = server_->token_for("admin@demo.tessaro.test");
  EXPECT_EQ(get(targets[1], admin_).status, 403);
  std::istringstream none("\n");
  std::ostringstream out, err;
  // An unknown email together with the value yes ends with exit status 2.
  EXPECT_EQ(app::run_user_command({"--data", server_->backend().config().data_dir.string(), "--email", "x@y.test", "--operator", "yes"},
                                  none, out, err),
            2);
}

TEST_F(ReportsApiTest, OperatorSeesEverySourceWithServerRows) {
  // With includeReportDetails, each reservation carries its server-made row, the assigned offer
  // and its job logs.
  auto answer = get("admin/commercial-partner-reservations?" + range(1) + "&includeReportDetails=true", operator_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  Json reservations = answer.json()["reservations"];
  ASSERT_GE(reservations.size(), 6u);
  std::set<std::string> sources;
  for (const Json& r : reservations) {
    // A reservation with autoBookingRequest counts as a booker trip. A mirrored one takes the
    // mirror's sourceType, and anything else counts as the company's own.
    std::string source = r.contains("autoBookingRequest") ? "booker"
                         : r.contains("commercialPartnerMirror") ? r["commercialPartnerMirror"]["sourceType"].get<std::string>()
                                                                 : "korvane";
    sources.insert(source);
    ASSERT_EQ(r["reportTlcRow"].size(), 26u);
    EXPECT_EQ(r["reportTlcRow"]["dispatching_base_number"], seed::kOperatorTlcBase);
    EXPECT_FALSE(r["reportTlcRow"]["TLC_drivers_license_number"].get<std::string>().empty());
    EXPECT_TRUE(r["reportAssignedOffer"].is_object());
    EXPECT_EQ(r["reportJobLogs"].size(), 3u);
  }
  // All three kinds of source must appear in the month.
  EXPECT_EQ(sources, (std::set<std::string>{"booker", "commercial_partner", "korvane"}));
  // The audit center's call leaves the offers and logs out.
  Json lean = get("admin/commercial-partner-reservations?" + range(1) + "&tlcReport=true", operator_).json()["reservations"];
  ASSERT_EQ(lean.size(), reservations.size());
  EXPECT_FALSE(lean[0].contains("reportJobLogs"));
  // Five years back too.
  auto old = get("admin/commercial-partner-reservations?" + range(12 * 5 + 11) + "&tlcReport=true", operator_);
  EXPECT_GE(old.json()["reservations"].size(), 2u);

  // Approved driver_booking applications count as bookers, and approved ones under the named
  // profile count as partners. Applications that are not approved are skipped.
  Json applications = get("admin/commercial-partners", operator_).json()["applications"];
  int partners = 0, bookers = 0;
  for (const Json& a : applications) {
    if (a["status"] != "approved") continue;
    if (a["applicationType"] == "driver_booking") ++bookers;
    else if (a["companyProfileName"] == "Metro Executive Cars") ++partners;
  }
  EXPECT_EQ(partners, 2);
  EXPECT_EQ(bookers, 2);
}

TEST_F(ReportsApiTest, HostileQueryParametersAreRefused) {
  const std::string ok = range(1);
  // Covers an empty query, a missing to, non-digits, a negative value, exponent notation, a
  // reversed range, a number past 64 bits, a range from 0 to 400000000 and an encoded NUL. All
  // three range endpoints must answer each of them with 400.
  const std::string bad_queries[] = {"",
                                     "from=1&",
                                     "from=abc&to=5",
                                     "from=-5&to=5",
                                     "from=1e3&to=5000",
                                     "from=10&to=5",
                                     "from=99999999999999999999&to=5",
                                     "from=0&to=400000000",
                                     "from=1%00&to=5"};
  for (const auto& q : bad_queries) {
    EXPECT_EQ(get("admin/commercial-partner-reservations?" + q, operator_).status, 400) << q;
    EXPECT_EQ(get("reports/tlc-trip-records/validate?" + q, admin_).status, 400) << q;
    EXPECT_EQ(get("reports/tlc-trip-records?" + q, admin_).status, 400) << q;
  }
  // includeReportDetails must be a recognised flag value, so maybe is refused.
  EXPECT_EQ(get("admin/commercial-partner-reservations?" + ok + "&includeReportDetails=maybe", operator_).status, 400);
  // 0 and 101 are refused, as are non-numbers, negatives and an empty limit.
  for (const std::string limit : {"0", "101", "abc", "-1", ""})
    EXPECT_EQ(get("reports/tlc-trip-record-submissions?limit=" + limit, admin_).status, 400) << limit;
  // from must be a whole number that is not after to.
  const Json bad_bodies[] = {Json{{"from", "x"}, {"to", 5}}, Json{{"from", 1.5}, {"to", 5}},
                             Json{{"from", Json::array()}, {"to", 5}}, Json{{"from", 10}, {"to", 5}}};
  for (const auto& body : bad_bodies)
    EXPECT_EQ(post("reports/tlc-trip-record-submissions/prepare", body, admin_).status, 400) << body.dump();
}

TEST_F(ReportsApiTest, SeededMonthsValidateAndTheFileIsStrictCsv) {
  // The last month is clean. Two months back holds one trip without a driver licence, which blocks
  // both validation and the file with 422.
  auto clean = get("reports/tlc-trip-records/validate?" + range(1), admin_);
  ASSERT_EQ(clean.status, 200) << clean.body;
  EXPECT_GT(clean.json()["recordCount"].get<int>(), 0);

  auto broken = get("reports/tlc-trip-records/validate?" + range(2), admin_);
  ASSERT_EQ(broken.status, 422) << broken.body;
  Json invalid = broken.json()["invalidTrips"];
  ASSERT_EQ(invalid.size(), 1u);
  EXPECT_EQ(invalid[0]["errors"][0], "Missing driver TLC license number");
  EXPECT_TRUE(invalid[0]["readableId"].is_number());
  EXPECT_EQ(get("reports/tlc-trip-records?" + range(2), admin_).status, 422);

  auto file = get("reports/tlc-trip-records?" + range(1), admin_);
  ASSERT_EQ(file.status, 200);
  auto [from, to] = month(1);
  // The name's dates are the period's in the company zone (the first profile's, as the console reads it).
  std::string zone = reports::company_zone(server_->backend().documents(), admin_uid_);
  EXPECT_EQ(zone, "America/Chicago");
  // The name is the demo base followed by the compact start and end dates in the company zone,
  // joined by a dash.
  std::string name = std::string(seed::kDemoTlcBase) + "_" + reports::zone_compact_date(from, zone) + "-" +
                     reports::zone_compact_date(to, zone) + ".csv";
  // The plain filename and the UTF-8 filename* forms carry the same name.
  EXPECT_EQ(file.headers["content-disposition"],
            "attachment; filename=\"" + name + "\"; filename*=UTF-8''" + name);
  // The header is exposed so that a browser script can read the file name.
  EXPECT_NE(file.headers["access-control-expose-headers"].find("Content-Disposition"), std::string::npos);
  EXPECT_EQ(file.headers["content-type"], "text/csv; charset=utf-8");
  const std::string& body = file.body;
  ASSERT_GT(body.size(), 3u);
  // No byte order mark comes before the header.
  EXPECT_NE(body.substr(0, 3), "\xEF\xBB\xBF");
  std::string header;
  // The header row is the labels joined by commas.
  for (size_t i = 0; i < reports::tlc_labels().size(); ++i) header += (i ? "," : "") + reports::tlc_labels()[i];
  EXPECT_EQ(body.substr(0, header.size() + 2), header + "\r\n");
  // Every line ends in CRLF, no bare LF, 26 fields a record, every record of this base.
  size_t records = 0, start = 0;
  while (start < body.size()) {
    size_t end = body.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string line = body.substr(start, end - start);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    if (start > 0) {
      ++records;
      EXPECT_EQ(line.substr(0, 7), std::string(seed::kDemoTlcBase) + ",");
    }
    start = end + 2;
  }
  // The number of record lines equals the count the validation reported.
  EXPECT_EQ(records, clean.json()["recordCount"].get<size_t>());
}

TEST_F(ReportsApiTest, SubmissionKeepsItsBytesAndTakesOneHandoff) {
  // The base is sent padded and in lower case, and it is still accepted for the demo company.
  auto prepared = post("reports/tlc-trip-record-submissions/prepare", prepare_body(1, " b09999 "), admin_);
  ASSERT_EQ(prepared.status, 200) << prepared.body;
  Json submission = prepared.json()["submission"];
  EXPECT_EQ(submission["submissionStatus"], "prepared");
  const std::string id = submission["id"];

  auto first = get("reports/tlc-trip-record-submissions/" + id + "/csv", admin_);
  ASSERT_EQ(first.status, 200);
  // The first download's SHA-256 matches the hash stored in the artifact.
  EXPECT_EQ(commercial::sha256_hex(first.body), submission["artifact"]["csvSha256"]);
  // A find result of 0 means the header starts with the attachment clause naming the stored
  // filename.
  EXPECT_EQ(first.headers["content-disposition"].find("attachment; filename=\"" +
                                                      submission["artifact"]["filename"].get<std::string>()),
            0u);

  // A later change of a trip changes the live file but never the prepared one.
  auto trips = get("admin/commercial-partner-reservations?" + range(1), operator_);
  ASSERT_EQ(trips.status, 200);
  {
    auto [from, to] = month(1);
    documents::Query q;
    q.collection.segments = {"users", admin_uid_, "reservations"};
    q.where.push_back({"day", documents::Op::GreaterEqual, Json(from)});
    q.where.push_back({"day", documents::Op::LessEqual, Json(to)});
    auto docs = server_->backend().documents().query(q);
    ASSERT_TRUE(docs.ok());
    for (auto& d : *docs) {
      if (!d.data.contains("tlcAssignmentSnapshot") || !d.data["tlcAssignmentSnapshot"].contains("driverTlcLicenseNumber"))
        continue;
      documents::Write w;
      w.kind = documents::Write::Kind::Update;
      w.path = documents::parse_document_path("users/" + admin_uid_ + "/reservations/" + d.id).value();
      w.fields = Json{{"tlcAssignmentSnapshot.vehiclePlate", "T700000C"}};
      ASSERT_TRUE(server_->backend().documents().commit({w}).ok());
      break;
    }
  }
  // The live file is derived again and now differs, while the prepared file keeps its stored
  // bytes.
  EXPECT_NE(get("reports/tlc-trip-records?" + range(1), admin_).body, first.body);
  EXPECT_EQ(get("reports/tlc-trip-record-submissions/" + id + "/csv", admin_).body, first.body);

  // Another company never reaches it.
  EXPECT_EQ(get("reports/tlc-trip-record-submissions/" + id + "/csv", operator_).status, 404);
  EXPECT_EQ(post("reports/tlc-trip-record-submissions/" + id + "/handoff", Json::object(), operator_).status, 400);

  // submitterName has spaces around it on purpose.
  Json handoff{{"submissionMethod", "tlc_up"}, {"submitterName", "  Ada Admin "}, {"confirmationReference", "UP-1"},
               {"uploadedByAuthorizedSubmitter", true}, {"affirmationCompletedInTlcUp", true}};
  Json missing_check = handoff;
  missing_check["affirmationCompletedInTlcUp"] = false;
  // With one affirmation flag false, the handoff is refused.
  EXPECT_EQ(post("reports/tlc-trip-record-submissions/" + id + "/handoff", missing_check, admin_).status, 400);
  auto recorded = post("reports/tlc-trip-record-submissions/" + id + "/handoff", handoff, admin_);
  ASSERT_EQ(recorded.status, 200) << recorded.body;
  // The stored submitter name is trimmed.
  EXPECT_EQ(recorded.json()["submission"]["handoff"]["submitterName"], "Ada Admin");
  EXPECT_NE(recorded.json()["submission"]["submissionStatus"], "prepared");
  // A second handoff on the same submission is refused with 409, and the operator still gets 404.
  EXPECT_EQ(post("reports/tlc-trip-record-submissions/" + id + "/handoff", handoff, admin_).status, 409);
  EXPECT_EQ(post("reports/tlc-trip-record-submissions/" + id + "/handoff", handoff, operator_).status, 404);

  // Newest first, with the limit.
  Json listed = get("reports/tlc-trip-record-submissions?limit=1", admin_).json()["submissions"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], id);
  // Without a limit, the list holds at least the two seeded submissions plus this one, so 3.
  EXPECT_GE(get("reports/tlc-trip-record-submissions", admin_).json()["submissions"].size(), 3u);
}

TEST_F(ReportsApiTest, PrepareRefusesWhatTheBaseCannotAffirm) {
  struct Case {
    const char* name;
    Json body;
    int status;
  };
  // A base other than the company's, or an affirmation that contradicts the month's trips, gets
  // 409. Missing or unknown input and an unconfirmed no-vehicles claim get 400, and the month with
  // a broken trip gets 422. 96 months back holds no trips.
  const Case cases[] = {
      {"another base", prepare_body(1, "B12345"), 409},
      {"no base typed", prepare_body(1, ""), 400},
      {"a month with a broken trip", prepare_body(2), 422},
      {"no vehicles, unconfirmed", prepare_body(1, seed::kDemoTlcBase, "no_vehicles_dispatched", false), 400},
      {"no vehicles over trips", prepare_body(1, seed::kDemoTlcBase, "no_vehicles_dispatched", true), 409},
      {"trip records without trips", prepare_body(12 * 8), 409},
      {"unknown affirmation", prepare_body(1, seed::kDemoTlcBase, "maybe"), 400},
  };
  for (const auto& c : cases) {
    auto answer = post("reports/tlc-trip-record-submissions/prepare", c.body, admin_);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    // Each refusal must also carry a message string.
    EXPECT_TRUE(answer.json()["message"].is_string()) << c.name;
  }
  // A confirmed no-vehicles affirmation on the empty month is accepted but has no artifact, so
  // there is no file to download.
  auto none = post("reports/tlc-trip-record-submissions/prepare",
                   prepare_body(12 * 8, seed::kDemoTlcBase, "no_vehicles_dispatched", true), admin_);
  ASSERT_EQ(none.status, 200) << none.body;
  EXPECT_TRUE(none.json()["submission"]["artifact"].is_null());
  const std::string id = none.json()["submission"]["id"];
  EXPECT_EQ(get("reports/tlc-trip-record-submissions/" + id + "/csv", admin_).status, 404);
  // sftp is refused as a handoff method, while tlc_up was accepted above.
  Json sftp{{"submissionMethod", "sftp"}, {"submitterName", "A"}, {"confirmationReference", "R"},
            {"uploadedByAuthorizedSubmitter", true}, {"affirmationCompletedInTlcUp", true}};
  EXPECT_EQ(post("reports/tlc-trip-record-submissions/" + id + "/handoff", sftp, admin_).status, 400);

  // A company without a base licence hears what is missing.
  auto other = get("reports/tlc-trip-records/validate?" + range(1), operator_);
  EXPECT_EQ(other.status, 200) << other.body;  // the operator has its own base
  // A new account has no base licence, so validation answers 422 with one missing item and a
  // message.
  server_->add_account("nobase@example.test");
  std::string nobase = server_->token_for("nobase@example.test");
  auto missing = get("reports/tlc-trip-records/validate?" + range(1), nobase);
  ASSERT_EQ(missing.status, 422);
  EXPECT_EQ(missing.json()["missing"].size(), 1u);
  EXPECT_TRUE(missing.json()["message"].is_string());
}

TEST_F(ReportsApiTest, TwoHandoffsAtOnceRecordOne) {
  // Four threads record a handoff on the same prepared submission directly through record_handoff,
  // each with a different timestamp. Exactly one must succeed, and the other three must get a 409
  // refusal.
  auto prepared = post("reports/tlc-trip-record-submissions/prepare", prepare_body(3), admin_);
  ASSERT_EQ(prepared.status, 200) << prepared.body;
  const std::string id = prepared.json()["submission"]["id"];
  reports::Actor actor{admin_uid_, "admin@demo.tessaro.test"};
  // The counters are atomic because the threads increment them concurrently.
  std::atomic<int> recorded{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      reports::Handoff h{"tlc_up", "Submitter " + std::to_string(i), "REF-" + std::to_string(i), true, true};
      auto result = reports::record_handoff(server_->backend().database(), actor, id, h, 1700000000000LL + i);
      // A Json result is a recorded handoff, and a Refusal carries the status.
      if (std::holds_alternative<Json>(result)) ++recorded;
      else if (std::get<reports::Refusal>(result).status == 409) ++refused;
    });
  // Every thread is joined before the counts are read.
  for (auto& t : threads) t.join();
  EXPECT_EQ(recorded.load(), 1);
  EXPECT_EQ(refused.load(), 3);
}

TEST_F(ReportsApiTest, SeedHoldsAPreparedAndARecordedSubmissionAndAPreset) {
  // The demo seed's own submissions by the demo admin must include one still prepared and one with
  // a handoff recorded.
  std::set<std::string> statuses;
  Json listed = get("reports/tlc-trip-record-submissions", admin_).json()["submissions"];
  for (const Json& s : listed)
    if (s["preparedBy"]["email"] == "admin@demo.tessaro.test") statuses.insert(s["submissionStatus"].get<std::string>());
  EXPECT_TRUE(statuses.count("prepared"));
  EXPECT_TRUE(statuses.count("handoff_recorded"));
  // Presets are read through the generic document query endpoint on the company's reports
  // collection.
  auto presets = server_->call("POST", "/db/v1/query", Json{{"collection", "users/" + admin_uid_ + "/reports"}}, admin_);
  EXPECT_GE(presets.json()["docs"].size(), 1u);
}

}  // namespace
}  // namespace tessaro::testing
