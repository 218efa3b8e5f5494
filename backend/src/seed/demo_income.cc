// Income fixtures. Each reservation exercises one money rule: the manual/automatic price chains, a
// `total`-only record of each pricing kind, a refund by flag only, a refund transaction naming its payment
// by position ("TR-1"), failed and voided transactions, an over-collection, a cancelled record and one
// without status, and clients known by map, by text and only by their passenger. Days 1-5 of the seeding
// month (UTC, 15:00) so "This month" holds them in any American or European time zone.
#include <chrono>

#include "documents/value.h"
#include "seed/demo_income.h"

namespace tessaro::seed {

namespace {

constexpr int64_t kDay = 86400;

int64_t month_start(int64_t now) {
  using namespace std::chrono;
  const sys_days today = floor<days>(sys_seconds{seconds{now}});
  const year_month_day ymd{today};
  return sys_days{ymd.year() / ymd.month() / 1}.time_since_epoch() / seconds{1};
}

struct ProfileInfo {
  const char* id;
  const char* name;
  const char* zone;
  const char* currency;
};

const ProfileInfo kUsd{"cp-income-usd", "Income Fixtures USD", "America/New_York", "USD"};
const ProfileInfo kEur{"cp-income-eur", "Income Fixtures EUR", "Europe/Paris", "EUR"};

Json profile_doc(const ProfileInfo& p, const std::string& uid, int order) {
  return Json{{"name", p.name}, {"displayName", p.name}, {"timeZone", p.zone}, {"active", true}, {"default", false},
              {"order", order}, {"ownerUserId", uid}, {"logo", Json::array()}, {"currency", p.currency},
              {"commerce", {{"currency", p.currency}, {"distanceUnit", "mi"}}}};
}

Json profile_snapshot(const ProfileInfo& p) {
  return Json{{"id", p.id}, {"name", p.name}, {"timeZone", p.zone}, {"currency", p.currency},
              {"commerce", {{"currency", p.currency}}}};
}

Json client_map(const char* id, const char* type, const char* first, const char* last, const char* company,
                const char* email) {
  return Json{{"id", id}, {"type", type}, {"name", company}, {"firstName", first}, {"lastName", last}, {"email", email}};
}

Json paid(const char* id, double amount) {
  Json t{{"action", "collect"}, {"type", "cash"}, {"paymentMethod", "cash"}, {"amount", amount}, {"status", "SUCCESS"}};
  if (id != nullptr) t["id"] = id;
  return t;
}

struct Fixture {
  int64_t number;
  int day_of_month;  // 1-5
  const ProfileInfo* profile;
  Json fields;  // pricing, status, client, money
};

}  // namespace

void add_demo_income(std::vector<SeedDocument>& docs, const std::string& uid, int64_t now) {
  const std::string root = "users/" + uid + "/";
  docs.push_back({root + "company-profiles/" + kUsd.id, profile_doc(kUsd, uid, 8)});
  docs.push_back({root + "company-profiles/" + kEur.id, profile_doc(kEur, uid, 9)});

  const Json ava = client_map("client-ava", "individual", "Ava", "Thompson", "", "ava.thompson@example.com");
  const Json acme = client_map("client-acme", "corporate", "Marcus", "Lee", "Acme Media Group",
                               "travel@acme-media.example.com");
  const Json noah{{"uid", "passenger-noah"}, {"firstName", "Noah"}, {"lastName", "Kim"}, {"qty", 1}};
  Json refunded_by_flag = paid("tx_income_9003", 100);
  refunded_by_flag["refunded"] = true;
  Json refunded_by_position = paid(nullptr, 80);  // stored before transactions had ids: named "TR-1"
  refunded_by_position["refunded"] = true;
  Json refund{{"id", "tx_income_9005_refund"}, {"action", "refund"}, {"type", "refund"}, {"amount", 80},
              {"refundAmount", 80}, {"status", "SUCCESS"}, {"refundedId", "TR-1"}};
  Json failed = paid("tx_income_9006_failed", 60);
  failed["status"] = "FAILED";
  Json voided = paid("tx_income_9006_void", 60);
  voided["voided"] = true;

  const std::vector<Fixture> fixtures = {
      // Manual: the rounded price wins over the raw one.
      {9001, 1, &kUsd, Json{{"autoRate", false}, {"manualRatesPack", {{"roundedPrice", 120}, {"price", 118.5}}},
                            {"reservationStatus", "reservation-completed"}, {"client", ava}, {"driverAmount", 80},
                            {"transactions", Json::array({paid("tx_income_9001", 120)})}}},
      // Automatic: the raw price wins over the rounded one.
      {9002, 1, &kUsd, Json{{"autoRate", true}, {"rateData", {{"price", 118.5}, {"roundedPrice", 120}}},
                            {"reservationStatus", "reservation-confirmed"}, {"client", acme}}},
      // Automatic with only `total`; paid, then refunded by the flag alone.
      {9003, 2, &kUsd, Json{{"autoRate", true}, {"total", 200}, {"reservationStatus", "reservation-completed"},
                            {"client", "client-sofia"}, {"transactions", Json::array({refunded_by_flag})}}},
      // Manual with only `total`: books nothing. Known only by its passenger.
      {9004, 2, &kUsd, Json{{"autoRate", false}, {"total", 150}, {"reservationStatus", "reservation-confirmed"},
                            {"passenger", noah}}},
      // A refund transaction naming its payment by position: counted once.
      {9005, 3, &kUsd, Json{{"autoRate", true}, {"rateData", {{"price", 80}}}, {"reservationStatus", "reservation-completed"},
                            {"client", ava}, {"driverAmount", 50},
                            {"transactions", Json::array({refunded_by_position, refund})}}},
      // Failed and voided transactions change nothing.
      {9006, 3, &kUsd, Json{{"autoRate", true}, {"rateData", {{"price", 60}}}, {"reservationStatus", "reservation-pending"},
                            {"client", acme}, {"transactions", Json::array({failed, voided})}}},
      // Collected above the booked amount.
      {9007, 4, &kUsd, Json{{"autoRate", true}, {"rateData", {{"price", 50}}}, {"reservationStatus", "reservation-completed"},
                            {"client", ava}, {"transactions", Json::array({paid("tx_income_9007", 75)})}}},
      // Cancelled: in no figure.
      {9008, 4, &kUsd, Json{{"autoRate", true}, {"rateData", {{"price", 300}}}, {"reservationStatus", "reservation-cancelled"},
                            {"client", ava}, {"transactions", Json::array({paid("tx_income_9008", 300)})}}},
      // No status: "Unknown", counted.
      {9009, 5, &kUsd, Json{{"autoRate", true}, {"rateData", {{"price", 40}}}, {"client", acme}}},
      {9010, 1, &kEur, Json{{"autoRate", true}, {"rateData", {{"price", 90}}}, {"reservationStatus", "reservation-completed"},
                            {"client", "client-sofia"}, {"transactions", Json::array({paid("tx_income_9010", 90)})}}},
      {9011, 2, &kEur, Json{{"autoRate", true}, {"rateData", {{"price", 110}}}, {"reservationStatus", "reservation-confirmed"},
                            {"client", acme}, {"driverAmount", 40},
                            {"transactions", Json::array({paid("tx_income_9011", 50)})}}},
      // Booked in dollars under the euro profile: a second currency summary.
      {9012, 5, &kEur, Json{{"autoRate", true}, {"rateData", {{"price", 70}}}, {"commerce", {{"currency", "USD"}}},
                            {"reservationStatus", "reservation-pending"}, {"client", ava}}},
  };

  const int64_t first_day = month_start(now);
  for (const Fixture& f : fixtures) {
    const int64_t day = first_day + (f.day_of_month - 1) * kDay + 15 * 3600;
    Json r{{"user", uid},
           {"readableId", f.number},
           {"day", day},
           {"createdAt", documents::make_timestamp({first_day - 7 * kDay, 0})},
           {"companyProfile", profile_snapshot(*f.profile)},
           {"companyProfileId", f.profile->id},
           {"currency", f.profile->currency},
           {"pu", {{"formatted_address", "1 Income Plaza, New York, NY 10001, USA"}}},
           {"do", {{"formatted_address", "2 Ledger Ave, New York, NY 10002, USA"}}},
           {"jobType", {{"id", "point-to-point"}, {"name", "Point to point"}}},
           {"transactions", Json::array()}};
    if (!f.fields.contains("commerce")) r["commerce"] = Json{{"currency", f.profile->currency}};
    for (const auto& [key, value] : f.fields.items()) r[key] = value;
    docs.push_back({root + "reservations/res-income-" + std::to_string(f.number), std::move(r)});
  }
}

}  // namespace tessaro::seed
