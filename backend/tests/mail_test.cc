// Reservation e-mails against a real server: escaping, actions, previews and sends (outbox files and
// history), the mails of quotes and updates, update previews, the new-client e-mail check and inline
// client creation, the driver-app job-log hook, and tenant isolation.
#include <gtest/gtest.h>

#include <filesystem>

#include "documents/value.h"
#include "fares/local_time.h"
#include "platform/files.h"
#include "seed/seed.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

namespace fs = std::filesystem;

const char* kScript = "<script>alert(1)</script>";

// Fixture for the mail tests: account a owns one company profile, a linked dispatcher, a client
// and reservation r1, and account b owns nothing, so b's token is used for the isolation checks.
class MailTest : public ::testing::Test {
 protected:
  // Everything is committed in one batch, and the ASSERT stops the test at once if that commit
  // fails, so no test runs against a half-seeded store.
  void SetUp() override {
    // Only account a's uid is kept, because every path the helpers build is rooted under it.
    uid_ = server_.add_account("admin@a.test");
    server_.add_account("admin@b.test");
    token_ = server_.token_for("admin@a.test");
    other_token_ = server_.token_for("admin@b.test");
    std::vector<documents::Write> writes;
    // Copies the shared reference documents into the same batch but leaves out one status
    // document.
    for (const auto& d : seed::shared_reference_documents())
      if (d.path != "statuses/Eni0aM7IqPYqG7ZYCPBn") writes.push_back(set(d.path, d.data));
    // A "Quoted" status under an id of its own: the quote must find it by name.
    writes.push_back(set("statuses/status-quoted", {{"name", "Quoted"}, {"type", "reservation"}}));
    // Every company document sits under account a's user subtree, which is why account b's token
    // cannot reach r1 in the isolation test.
    const std::string root = "users/" + uid_ + "/";
    // The mailList address is what the tests later expect as the "owner" recipient, and
    // smsPhoneTarget and timeZone come with the profile.
    writes.push_back(set(root + "company-profiles/cp1", {{"name", "Acme Limo"}, {"mailList", "ops@acme.test"},
                                                         {"smsPhoneTarget", "+12125550100"}, {"timeZone", "America/New_York"}}));
    // Its document id disp1 is the value of the reservation's dispatcher field, and its email is
    // the address the tests expect for the "dispatcher" recipient.
    writes.push_back(set(root + "linked-users/disp1", {{"email", "dispatch@acme.test"}, {"name", "Dee"}, {"role", "dispatcher"}}));
    writes.push_back(set(root + "clients/c-ava", {{"firstName", "Ava"}, {"lastName", "Stone"}, {"email", "Ava@Client.test"}}));
    // r1 is written from base_record, and tests that change it start from base_record again and
    // overwrite the document with put.
    writes.push_back(set(root + "reservations/r1", base_record()));
    ASSERT_TRUE(server_.backend().documents().commit(writes).ok());
  }

  // Built for the escaping and availability checks: both first names are the script tag, and the
  // addresses hold angle brackets and an ampersand. The empty transactions array makes the receipt
  // unavailable, the missing driver makes the driver assignation unavailable, and readableId 1001
  // shows up in the subject "Reservation #1001 confirmed".
  static Json base_record() {
    return Json{{"readableId", 1001},
                {"day", 1767000000},
                {"companyProfileId", "cp1"},
                {"companyProfile", {{"id", "cp1"}, {"timeZone", "America/New_York"}}},
                {"client", {{"id", "c-ava"}, {"firstName", kScript}, {"lastName", "Stone"}, {"email", "ava@client.test"}}},
                {"passenger", {{"firstName", kScript}, {"email", "ava@client.test"}, {"phone", "+12125550111"}}},
                {"pu", {{"formatted_address", "JFK <Terminal 4>"}}},
                {"do", {{"formatted_address", "The Plaza & Co"}}},
                {"dispatcher", "disp1"},
                {"reservationStatus", "reservation-confirmed"},
                {"generatedPrice", 120},
                {"transactions", Json::array()}};
  }

  // Assumes the path parses, since value() is taken without a check, and uses the path as given,
  // with no user prefix.
  static documents::Write set(const std::string& path, const Json& data) {
    documents::Write w;
    w.path = documents::parse_document_path(path).value();
    w.data = data;
    return w;
  }
  // Writes one document under account a, with the path taken relative to "users/<uid>/", replacing
  // what r1 held before.
  void put(const std::string& path, const Json& data) {
    ASSERT_TRUE(server_.backend().documents().commit({set("users/" + uid_ + "/" + path, data)}).ok());
  }
  // Returns nullopt when the document does not exist, and otherwise the document converted to
  // plain JSON for easy comparison.
  std::optional<Json> stored(const std::string& path) {
    auto data = server_.backend().documents().get(documents::parse_document_path("users/" + uid_ + "/" + path).value());
    if (!data) return std::nullopt;
    return documents::plain_value(*data);
  }
  // Lists every document of a collection under account a, which the tests use to count clients,
  // passengers, job logs and change-feed entries.
  std::vector<documents::Document> docs(const std::string& collection) {
    documents::Query q;
    q.collection = documents::parse_collection_path("users/" + uid_ + "/" + collection).value();
    return server_.backend().documents().query(q).value();
  }
  // Adds the "/api/" prefix, and an empty token means account a's token, so only the isolation
  // checks pass other_token_.
  HttpResult call(const std::string& method, const std::string& path, const std::optional<Json>& body = std::nullopt,
                  const std::string& token = "") {
    return server_.call(method, "/api/" + path, body, token.empty() ? token_ : token);
  }
  // Lists the files whose full path ends with the suffix: ".eml" for mails and ".txt" for SMS
  // messages. A missing outbox directory means nothing has been written yet and gives an empty
  // list. The order is whatever the directory iteration yields.
  std::vector<std::string> outbox(const std::string& suffix) {
    std::vector<std::string> files;
    fs::path dir = server_.backend().config().data_dir / "outbox";
    if (!fs::exists(dir)) return files;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().string().ends_with(suffix)) files.push_back(e.path().string());
    return files;
  }
  // Fetches a reservation's mail history and records a failure if the status is not 200, though it
  // still returns whatever the body held under "mails".
  Json mails(const std::string& id = "r1") {
    auto res = call("GET", "reservations/" + id + "/mails");
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json()["mails"];
  }

  // The last argument turns on the test-hook routes, and the job-log test shows that a server
  // built without it answers 404 on them.
  TestServer server_{auth::AuthService::Clock{}, std::nullopt, /*test_hooks=*/true};
  std::string uid_, token_, other_token_;
};

// One preview serves both bodies: HTML escapes <, >, & and double quotes in every interpolated
// value, while the text body carries the same values unchanged.
TEST_F(MailTest, InterpolatedValuesAreEscapedInHtmlAndPlainInText) {
  // The note travels with the preview request, so it is interpolated like the stored reservation
  // fields.
  auto res = call("POST", "reservations/r1/email-notifications/preview",
                  Json{{"type", "confirmation"}, {"note", "<b>Gate</b> & \"door\""}});
  ASSERT_EQ(res.status, 200) << res.body;
  Json mail = res.json()["mails"][0];
  std::string html = mail["html"];
  // None of the three raw tag openings may survive: the script first name, the bold tag in the
  // note, and the angle bracket in the pickup address.
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("<b>Gate"), std::string::npos);
  EXPECT_EQ(html.find("<Terminal"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  // Escaping applies to the note as well: the ampersand becomes &amp; and the double quotes become
  // &quot;.
  EXPECT_NE(html.find("&lt;b&gt;Gate&lt;/b&gt; &amp; &quot;door&quot;"), std::string::npos);
  EXPECT_NE(html.find("The Plaza &amp; Co"), std::string::npos);
  std::string text = mail["text"];
  // The plain-text body must carry the raw script string.
  EXPECT_NE(text.find(kScript), std::string::npos);
  EXPECT_NE(text.find("<b>Gate</b> & \"door\""), std::string::npos);
  EXPECT_EQ(mail["subject"], "Reservation #1001 confirmed");
}

// Each action reports whether it can be sent, and if not, a reason meant for the user; the send
// route enforces the same rule with a 409.
TEST_F(MailTest, ActionsTellWhatCanBeSentAndWhy) {
  // Indexes the returned actions by their "key" field, so each check can name an action directly
  // instead of relying on list order.
  auto actions_now = [&] {
    std::map<std::string, Json> by_key;
    auto res = call("GET", "reservations/r1/email-notifications");
    EXPECT_EQ(res.status, 200) << res.body;
    Json list = res.json()["actions"];
    for (const Json& a : list) by_key[a["key"]] = a;
    return by_key;
  };
  auto a = actions_now();
  EXPECT_EQ(a["confirmation"]["available"], true);
  // Three recipients for the base record: the passenger, the company profile's mail list as owner,
  // and the linked dispatcher.
  EXPECT_EQ(a["confirmation"]["recipients"].size(), 3u);  // passenger, owner, linked dispatcher
  EXPECT_EQ(a["receipt"]["available"], false);
  EXPECT_EQ(a["receipt"]["unavailableReason"], "No payment has been collected for this reservation.");
  EXPECT_EQ(a["cancellation"]["available"], false);
  EXPECT_EQ(a["driverAssignation"]["unavailableReason"], "No driver is assigned to this reservation.");

  // One cash transaction of 50 turns the receipt on, and the cancelled status turns the
  // cancellation on and the confirmation off.
  Json r = base_record();
  r["transactions"] = Json::array({Json{{"amount", 50}, {"type", "cash"}}});
  r["reservationStatus"] = "reservation-cancelled";
  put("reservations/r1", r);
  a = actions_now();
  EXPECT_EQ(a["receipt"]["available"], true);
  EXPECT_EQ(a["cancellation"]["available"], true);
  EXPECT_EQ(a["confirmation"]["unavailableReason"], "This reservation is cancelled.");
  // Sending an action that is currently unavailable is refused with 409.
  EXPECT_EQ(call("POST", "reservations/r1/email-notifications/send", Json{{"type", "confirmation"}}).status, 409);
}

// The preview always lists all three recipients in a fixed order, and "selected" only marks which
// of them a send would include.
TEST_F(MailTest, PreviewShowsEveryRecipientAndMarksTheSelection) {
  struct Case {
    Json selected;
    std::vector<bool> marked;
  };
  // Both an empty array and null mean that every recipient is selected, while naming "owner" marks
  // only the second entry.
  const Case cases[] = {
      {Json::array(), {true, true, true}},  // none selected: every recipient
      {Json(nullptr), {true, true, true}},
      {Json::array({"owner"}), {false, true, false}},
  };
  for (const auto& c : cases) {
    auto res = call("POST", "reservations/r1/preview", Json{{"type", "confirmation"}, {"selectedRecipientKeys", c.selected}});
    ASSERT_EQ(res.status, 200) << res.body;
    Json list = res.json()["mails"];
    ASSERT_EQ(list.size(), 3u) << c.selected;
    std::vector<std::string> keys, to;
    std::vector<bool> marked;
    for (const Json& m : list) {
      keys.push_back(m["recipientKey"]);
      to.push_back(m["to"]);
      marked.push_back(m["selected"]);
    }
    // The order is passenger, owner, dispatcher whatever the selection, and the passenger's
    // address is the record's lowercase one.
    EXPECT_EQ(keys, (std::vector<std::string>{"passenger", "owner", "dispatcher"}));
    EXPECT_EQ(to, (std::vector<std::string>{"ava@client.test", "ops@acme.test", "dispatch@acme.test"}));
    EXPECT_EQ(marked, c.marked) << c.selected;
  }
  // An unknown mail type is a 400 rather than an empty list.
  EXPECT_EQ(call("POST", "reservations/r1/preview", Json{{"type", "nope"}}).status, 400);
}

// Each distinct address is queued once, comparing addresses without regard to case. Every queued
// mail writes one .eml file and one history entry.
TEST_F(MailTest, SendCountsEachAddressOnceAndWritesOutboxAndHistory) {
  struct Case {
    Json selected;
    std::string additional;
    int queued;
  };
  const Case cases[] = {
      {Json::array(), "", 3},
      {Json::array({"passenger", "owner"}), "", 2},
      {Json::array({"passenger", "owner"}), "AVA@client.TEST", 2},  // the same address as a selected one
      {Json::array({"owner"}), "ava@client.test", 2},               // the passenger is not selected
      {Json::array({"owner"}), "someone@else.test", 2},
  };
  // Files and history entries are never cleared between iterations, so the expected sizes run on
  // as totals: 3, 5, 7, 9, 11.
  size_t files = 0, history = 0;
  for (const auto& c : cases) {
    Json body{{"type", "confirmation"}, {"selectedRecipientKeys", c.selected}, {"note", "Bring ID"}};
    if (!c.additional.empty()) body["additionalEmail"] = c.additional;
    auto res = call("POST", "reservations/r1/email-notifications/send", body);
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(res.json()["queuedCount"], c.queued) << c.selected << " " << c.additional;
    files += static_cast<size_t>(c.queued);
    history += static_cast<size_t>(c.queued);
    EXPECT_EQ(outbox(".eml").size(), files);
    EXPECT_EQ(mails().size(), history);
  }
  // Element 0 is taken as the newest entry, and "to" is an array because one entry can cover
  // several addresses.
  Json newest = mails()[0];
  EXPECT_EQ(newest["status"], "queued");
  EXPECT_EQ(newest["type"], "confirmation");
  EXPECT_TRUE(newest["to"].is_array());
  EXPECT_TRUE(newest["createdAt"].is_number_integer());
  // Any .eml file will do, whatever order the directory yields, because every case sent the note
  // "Bring ID".
  auto eml = platform::read_file(outbox(".eml")[0]).value();
  EXPECT_NE(eml.find("Content-Type: text/html"), std::string::npos);
  EXPECT_NE(eml.find("Bring ID"), std::string::npos);

  // Each body is rejected with 400: an address with no dot in the domain, an address carrying a
  // line break and a further header line, an unknown recipient key, and a note 1001 characters
  // long. These requests go to the shorter reservations/r1/send route.
  for (const Json& bad : {Json{{"type", "confirmation"}, {"additionalEmail", "a@b"}},
                          Json{{"type", "confirmation"}, {"additionalEmail", "x@y.test\r\nBcc: z@z.test"}},
                          Json{{"type", "confirmation"}, {"selectedRecipientKeys", {"nobody"}}},
                          Json{{"type", "confirmation"}, {"note", std::string(1001, 'n')}}})
    EXPECT_EQ(call("POST", "reservations/r1/send", bad).status, 400) << bad.dump().substr(0, 120);
  // The rejected sends added no files, so the total stays at 11.
  EXPECT_EQ(outbox(".eml").size(), files);
}

// Quote and update mails go through the same history and outbox as manual sends, and the
// sendNotifications flag decides whether any switch in the record takes effect.
TEST_F(MailTest, QuotesAndUpdateNotificationsAppearInTheHistory) {
  Json r = base_record();
  r["price"] = 150;
  // sendQuote on an update sets the status to the "Quoted" status found by its name, stamps
  // quoteSentAt and records one quotation mail.
  auto res = call("PATCH", "reservation/update/r1", Json{{"reservation", r}, {"sendNotifications", false}, {"sendQuote", true}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json()["reservation"]["reservationStatus"], "status-quoted");
  EXPECT_TRUE(res.json()["reservation"]["quoteSentAt"].is_number());
  ASSERT_EQ(mails().size(), 1u);
  EXPECT_EQ(mails()[0]["type"], "quotation");

  // Saved without notifications: nothing written, whatever the switches say.
  Json on{{"send", true},
          {"confirmation", {{"passenger", {{"send", true}}}, {"owner", {{"send", true}}}, {"dispatcher", {{"send", false}}}}},
          {"receipt", {{"passenger", {{"send", true}}}}},  // no collection yet: skipped
          {"quotation", {{"passenger", {{"send", false}}}}}};
  // Putting the status back to confirmed makes the confirmation action available again for the
  // notification run.
  r["reservationStatus"] = "reservation-confirmed";
  r["confirmationEmails"] = on;
  // One SMS switch for the passenger, and it is honoured only when notifications are sent.
  r["confirmationSMS"] = Json{{"send", true}, {"confirmation", {{"passenger", {{"send", true}}}}}};
  res = call("PATCH", "reservation/update/r1", Json{{"reservation", r}, {"sendNotifications", false}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(mails().size(), 1u);
  EXPECT_TRUE(outbox(".txt").empty());

  // A trace of the run: the passenger and owner confirmations are on and the dispatcher's is off,
  // the receipt is skipped because nothing was collected, and the quotation is off. That adds 2 to
  // the earlier 1, for 3 in all.
  res = call("PATCH", "reservation/update/r1", Json{{"reservation", r}, {"sendNotifications", true}});
  ASSERT_EQ(res.status, 200) << res.body;
  Json list = mails();
  ASSERT_EQ(list.size(), 3u);
  std::multiset<std::string> got;
  for (const Json& m : list) got.insert(m["type"].get<std::string>() + ":" + m["recipientKey"].get<std::string>());
  EXPECT_EQ(got, (std::multiset<std::string>{"quotation:passenger", "confirmation:passenger", "confirmation:owner"}));
  // The SMS is written as a single .txt outbox file addressed to the passenger's phone number.
  ASSERT_EQ(outbox(".txt").size(), 1u);
  EXPECT_NE(platform::read_file(outbox(".txt")[0])->find("+12125550111"), std::string::npos);
}

// The update preview renders the mails that saving this record with notifications would send,
// without storing the record or writing any mail.
TEST_F(MailTest, UpdatePreviewFollowsTheSwitchesAndWritesNothing) {
  Json r = base_record();
  // The top-level send is on, but every per-recipient switch is off, so the preview is an empty
  // array.
  r["confirmationEmails"] = Json{{"send", true},
                                 {"confirmation", {{"passenger", {{"send", false}}}, {"owner", {{"send", false}}}}},
                                 {"quotation", {{"passenger", {{"send", false}}}}}};
  auto res = call("POST", "reservation/update/preview", Json{{"reservationId", "r1"}, {"reservation", r}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json()["mails"], Json::array());

  // Turning on only the owner switch gives exactly one mail, addressed to the company mail list
  // with the label "Owner".
  r["confirmationEmails"]["confirmation"]["owner"]["send"] = true;
  res = call("POST", "reservation/update/preview", Json{{"reservationId", "r1"}, {"reservation", r}});
  ASSERT_EQ(res.status, 200) << res.body;
  ASSERT_EQ(res.json()["mails"].size(), 1u);
  Json m = res.json()["mails"][0];
  EXPECT_EQ(m["to"], "ops@acme.test");
  EXPECT_EQ(m["recipientLabel"], "Owner");
  // Preview HTML is escaped like every other rendering.
  EXPECT_NE(m["html"].get<std::string>().find("&lt;script&gt;"), std::string::npos);
  // The preview left no history entry and no outbox file behind.
  EXPECT_TRUE(mails().empty());
  EXPECT_TRUE(outbox(".eml").empty());
}

// The existence check answers in three ways: our own client (isClient true, with profile details),
// a known account that is not our client (an empty user object), and an unknown address (a null
// user). Answers are limited per token.
TEST_F(MailTest, CheckExistanceAnswersThreeWaysAndIsRateLimited) {
  // Creates a verified auth account with the given claims; the ownerUid claim decides which
  // company the client belongs to.
  auto account = [&](const std::string& email, Json claims) {
    auth::AuthService::AccountChange change;
    change.email = email;
    change.password = kPassword;
    change.email_verified = true;
    change.display_name = "Olivia Grant";
    change.phone_number = "+13125550188";
    change.claims = std::move(claims);
    return server_.backend().auth().upsert_account(change).value().uid;
  };
  account("olivia@clients.test", Json{{"activeRole", "client"}, {"role", "client"}, {"ownerUid", uid_}});
  account("elsewhere@clients.test", Json{{"activeRole", "client"}, {"role", "client"}, {"ownerUid", "another-company"}});
  account("driver@drivers.test", Json{{"activeRole", "driver"}, {"role", "driver"}, {"ownerUid", uid_}});

  auto check = [&](const std::string& email) { return call("GET", "users/check-existance/" + email); };
  // The encoded "@" and the mixed case still match, so the lookup ignores the case of the address.
  auto ours = check("Olivia%40Clients.test");
  ASSERT_EQ(ours.status, 200) << ours.body;
  EXPECT_EQ(ours.json()["isClient"], true);
  // The display name "Olivia Grant" is split into name and lastname, and companyName is an empty
  // string when none is stored.
  EXPECT_EQ(ours.json()["user"]["general"],
            (Json{{"name", "Olivia"}, {"lastname", "Grant"}, {"companyName", ""}, {"phone", "+13125550188"}}));
  // Another company's client, our own driver and the other company's admin all get the same
  // answer, which does not tell them apart.
  for (const char* other : {"elsewhere%40clients.test", "driver%40drivers.test", "admin%40b.test"}) {
    auto res = check(other);
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(res.json(), (Json{{"user", Json::object()}, {"isClient", false}})) << other;
  }
  auto none = check("nobody%40nowhere.test");
  ASSERT_EQ(none.status, 200);
  EXPECT_EQ(none.json(), (Json{{"user", nullptr}, {"isClient", false}}));

  // Starts at 5 because five checks have already been answered. The loop counts the further 200s,
  // and the ASSERT stops it at 100 if no limit ever applies. Ending at 20 means 20 answers per
  // token, with the 21st request getting 429.
  int answered = 5;
  while (check("nobody%40nowhere.test").status == 200) ASSERT_LT(++answered, 100);
  EXPECT_EQ(answered, 20);
  EXPECT_EQ(check("nobody%40nowhere.test").status, 429);
  // The limit is the token's: another caller still gets answers.
  EXPECT_EQ(server_.call("GET", "/api/users/check-existance/nobody%40nowhere.test", std::nullopt, other_token_).status, 200);
}

// Creating a reservation with a new client first registers the client and its passengers, then
// saves the reservation pointing at the stored ids. An email already used by a client is refused
// before anything is written.
TEST_F(MailTest, NewClientIsCreatedWithThePassengersAndAUsedEmailIsRefused) {
  Json r = base_record();
  // Without a transactions field at all, the create must still succeed.
  r.erase("transactions");
  // The "key" is a local id for the form only; it must not be stored, and it is not used to match
  // the saved passenger.
  Json lena{{"firstName", "Lena"}, {"lastName", "Ortiz"}, {"email", "lena@harbor.test"}, {"key", "local-1"}};
  Json tom{{"firstName", "Tom"}, {"lastName", "Becker"}, {"email", "tom@harbor.test"}, {"default", true}};
  // A guest passenger rides on this reservation but is not registered under the client.
  Json guest{{"firstName", "Guest"}, {"guest", true}};
  // The client's email is given in mixed case and is stored in lower case.
  r["client"] = Json{{"new", true}, {"type", "corporate"}, {"companyName", "Harbor"}, {"email", "Bookings@Harbor.test"},
                     {"phone", "+12125550166"}, {"passengers", {lena, tom}}};
  r["passengers"] = Json::array({lena, guest});
  // A null passenger id is filled in from the stored passenger with the same first name, Lena.
  r["passenger"] = Json{{"firstName", "Lena"}, {"id", nullptr}, {"qty", 2}};
  auto res = call("POST", "reservation/create", Json{{"reservation", r}});
  ASSERT_EQ(res.status, 200) << res.body;
  Json saved = res.json()["reservation"];
  std::string client_id = saved["client"]["id"];
  EXPECT_EQ(saved["clientId"], client_id);
  // The "new" marker is dropped from the saved copy of the client.
  EXPECT_FALSE(saved["client"].contains("new"));
  auto client = stored("clients/" + client_id);
  ASSERT_TRUE(client);
  EXPECT_EQ((*client)["email"], "bookings@harbor.test");
  // The passenger list does not stay on the client document but becomes a passengers
  // subcollection.
  EXPECT_FALSE(client->contains("passengers"));
  auto passengers = docs("clients/" + client_id + "/passengers");
  ASSERT_EQ(passengers.size(), 2u);  // the guest is not registered
  std::string lena_id;
  for (const auto& p : passengers) {
    Json plain = documents::plain_value(p.data);
    EXPECT_FALSE(plain.contains("key"));
    // "default" is true only for Tom, who had it, and is absent or false for Lena.
    EXPECT_EQ(plain.value("default", false), plain["firstName"] == "Tom");
    if (plain["firstName"] == "Lena") lena_id = p.id;
  }
  // Both the passengers entry and the single passenger now carry Lena's new document id.
  EXPECT_EQ(saved["passengers"][0]["id"], lena_id);
  EXPECT_EQ(saved["passenger"]["id"], lena_id);

  // An individual client without passengers rides as its own default passenger.
  Json solo = base_record();
  solo["client"] = Json{{"new", true}, {"type", "individual"}, {"firstName", "Ian"}, {"lastName", "Moss"}, {"email", "ian@moss.test"}};
  res = call("POST", "reservation/create", Json{{"reservation", solo}});
  ASSERT_EQ(res.status, 200) << res.body;
  auto own = docs("clients/" + res.json()["reservation"]["client"]["id"].get<std::string>() + "/passengers");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(documents::plain_value(own[0].data)["default"], true);

  // Counts are taken before the refused creates, to show that neither a client nor a reservation
  // was written.
  size_t clients = docs("clients").size(), reservations = docs("reservations").size();
  // The seeded client's address in other case and the client created just above are both refused
  // with already-exists.
  for (const char* used : {"AVA@client.test", "bookings@harbor.test"}) {
    Json again = base_record();
    again["client"] = Json{{"new", true}, {"type", "individual"}, {"firstName", "X"}, {"email", used}};
    res = call("POST", "reservation/create", Json{{"reservation", again}});
    EXPECT_EQ(res.status, 409) << used;
    EXPECT_EQ(res.error(), "already-exists");
  }
  // Checked after the loop, so it is the message of the last refusal, and it names the corporate
  // client's company.
  EXPECT_EQ(res.json()["message"], "This email already belongs to Harbor. Choose the existing client instead.");
  EXPECT_EQ(docs("clients").size(), clients);
  EXPECT_EQ(docs("reservations").size(), reservations);
}

// sendQuote on create stores the status found for the name "Quoted" and writes the quotation mail
// at once. A plain create sends no mail at all.
TEST_F(MailTest, CreateWithSendQuoteStoresQuotedAndWritesTheQuoteMail) {
  Json r = base_record();
  r["price"] = 99;
  auto res = call("POST", "reservation/create", Json{{"reservation", r}, {"sendQuote", true}});
  ASSERT_EQ(res.status, 200) << res.body;
  std::string id = res.json()["id"];
  EXPECT_EQ(res.json()["reservation"]["reservationStatus"], "status-quoted");
  Json list = mails(id);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["type"], "quotation");
  // The quotation goes only to the passenger, not to the owner or the dispatcher.
  EXPECT_EQ(list[0]["to"], Json::array({"ava@client.test"}));
  // The outbox file name ends with "-reservation-quotation.eml", which is how the mail type can be
  // told from the file.
  EXPECT_EQ(outbox("-reservation-quotation.eml").size(), 1u);

  res = call("POST", "reservation/create", Json{{"reservation", base_record()}});
  ASSERT_EQ(res.status, 200);
  EXPECT_TRUE(mails(res.json()["id"]).empty());
}

// The test-only driver-app route stores one job log under the reservation and adds one change-feed
// entry. It checks its input, and it exists only on a server built with test hooks.
TEST_F(MailTest, JobLogHookWritesTheLogAndALocationsChange) {
  auto res = call("POST", "test-hooks/job-logs",
                  Json{{"reservationId", "r1"}, {"tripStatus", "ppoEFhV1VL98AQhUBInf"}, {"createdAt", 1767000000123},
                       {"lat", 40.64}, {"lng", -73.78}, {"note", "at the curb"}});
  ASSERT_EQ(res.status, 200) << res.body;
  std::string log_id = res.json()["id"];
  // The log's document id is the one the route returned.
  auto log = stored("reservations/r1/job-logs/" + log_id);
  ASSERT_TRUE(log);
  EXPECT_EQ((*log)["tripStatus"], "ppoEFhV1VL98AQhUBInf");
  EXPECT_EQ((*log)["createdAt"], 1767000000123);
  // lat and lng from the body are stored together as actualLocation.
  EXPECT_EQ((*log)["actualLocation"], (Json{{"lat", 40.64}, {"lng", -73.78}}));
  EXPECT_EQ((*log)["note"], "at the curb");
  // Exactly one entry with scope "locations" names the reservation by both its id and its
  // readableId.
  auto feed = docs("live-api-changes");
  ASSERT_EQ(feed.size(), 1u);
  Json change = documents::plain_value(feed[0].data);
  EXPECT_EQ(change["scope"], "locations");
  EXPECT_EQ(change["reservationId"], "r1");
  EXPECT_EQ(change["readableId"], 1001);

  // A log without tripStatus is a 400, and so is a latitude of 95, which is beyond plus or minus
  // 90.
  EXPECT_EQ(call("POST", "test-hooks/job-logs", Json{{"reservationId", "r1"}}).status, 400);
  EXPECT_EQ(call("POST", "test-hooks/job-logs", Json{{"reservationId", "r1"}, {"tripStatus", "x"}, {"lat", 95}, {"lng", 0}}).status,
            400);

  // A second server without test hooks; the route is unknown there, so it answers 404 rather than
  // an auth or validation error.
  TestServer plain;  // without --test-hooks the address does not exist
  plain.add_account("admin@c.test");
  auto off = plain.call("POST", "/api/test-hooks/job-logs", Json{{"reservationId", "r1"}, {"tripStatus", "x"}},
                        plain.token_for("admin@c.test"));
  EXPECT_EQ(off.status, 404);
}

// Every reservation route, including the test hook, answers 404 for account b's token: r1 is
// looked up only under b's own data, so b cannot tell whether it exists.
TEST_F(MailTest, AnotherCompanysReservationIsNotFound) {
  struct Case {
    const char* method;
    std::string path;
    std::optional<Json> body;
  };
  const Case cases[] = {
      {"GET", "reservations/r1/mails", std::nullopt},
      {"GET", "reservations/r1/email-notifications", std::nullopt},
      {"POST", "reservations/r1/email-notifications/preview", Json{{"type", "confirmation"}}},
      {"POST", "reservations/r1/email-notifications/send", Json{{"type", "confirmation"}}},
      {"POST", "reservations/r1/send", Json{{"type", "confirmation"}}},
      {"POST", "reservation/update/preview", Json{{"reservationId", "r1"}, {"reservation", base_record()}}},
      {"PATCH", "reservation/update/r1", Json{{"reservation", base_record()}, {"sendNotifications", true}}},
      {"POST", "test-hooks/job-logs", Json{{"reservationId", "r1"}, {"tripStatus", "x"}}},
  };
  for (const auto& c : cases) {
    auto res = call(c.method, c.path, c.body, other_token_);
    EXPECT_EQ(res.status, 404) << c.method << " " << c.path << " " << res.body;
  }
  // Nothing was queued and no log was written by any of b's calls.
  EXPECT_TRUE(outbox(".eml").empty());
  EXPECT_TRUE(docs("reservations/r1/job-logs").empty());
}

// The demo seed provides what the mail and form screens rely on: a client and a driver for the
// existence check, one reservation with two mails, and the fare fixtures.
TEST(MailSeedTest, DemoCompanyHasTheMailAndFormFixtures) {
  TestServer server;
  auto result = seed::seed_demo(server.backend(), {"admin@demo.tessaro.test", std::string(kPassword)});
  std::string token = server.token_for("admin@demo.tessaro.test");
  auto api = [&](const std::string& path) { return server.call("GET", "/api/" + path, std::nullopt, token).json(); };
  Json olivia = api("users/check-existance/olivia.grant%40clients.tessaro.test");
  EXPECT_EQ(olivia["isClient"], true);
  EXPECT_EQ(olivia["user"]["general"]["lastname"], "Grant");
  EXPECT_EQ(api("users/check-existance/noah.fleet%40drivers.tessaro.test"),
            (Json{{"user", Json::object()}, {"isClient", false}}));
  EXPECT_EQ(api("reservations/res-1042/mails")["mails"].size(), 2u);

  auto doc = [&](const std::string& path) {
    return documents::plain_value(
        *server.backend().documents().get(documents::parse_document_path("users/" + result.admin_uid + "/" + path).value()));
  };
  Json trip = doc("reservations/res-1058");
  // The local time in the trip's own time zone is 14:30, which is minute 870. The stored value is
  // not a multiple of 60, since its remainder is 17, yet it still falls in that minute.
  int64_t day = trip["day"];
  auto local = fares::local_time(day, trip["companyProfile"]["timeZone"]);
  EXPECT_EQ(local.minute_of_day, 14 * 60 + 30);
  EXPECT_EQ(day % 60, 17);
  // A fractional minimum of 2.1 hours, compared exactly as stored.
  EXPECT_EQ(doc("service-types/st-hourly-premium")["hourlyMinHours"], 2.1);
  EXPECT_EQ(doc("vehicle-types/vt-stretch-quote")["rates"]["requestQuoteMode"], true);
}

}  // namespace
}  // namespace tessaro::testing
