// Partner accounts of the demo company: drivers at several stages of their profile, a dispatcher, a
// second company and an unrelated driver, with both sides of every relationship stored as the company
// API would have stored them.
#include "seed/seed_files.h"
#include "seed/demo_partners.h"

#include <stdexcept>

#include "common/text.h"
#include "documents/value.h"
#include "platform/files.h"

namespace tessaro::seed {

namespace {

// A document timestamp from whole seconds with zero nanoseconds.
Json ts(int64_t seconds) { return documents::make_timestamp({seconds, 0}); }

// Built positionally in member order from uid to phone, with `areas` last; `areas` defaults to an
// empty array.
struct Partner {
  std::string uid, email, role, code, name, lastname, display_name, phone;
  Json areas = Json::array();
};

Json claims_of(const Partner& p) {
  return Json{{"activeRole", p.role}, {"role", p.role}, {"activeSubrole", ""}, {"subrole", ""},
              {"roles", Json::array({Json{{"slug", p.role}}})}, {"code", p.code}};
}

// A relationship entry about `p` as its counterpart stores it.
Json entry_of(const Partner& p, int64_t when) {
  // An empty phone yields an empty `phones` array, `profiles` is always empty, and `when` is in
  // seconds.
  return Json{{"uid", p.uid}, {"email", p.email}, {"role", p.role}, {"subrole", ""}, {"code", p.code},
              {"name", p.name}, {"lastname", p.lastname}, {"displayName", p.display_name},
              {"phones", p.phone.empty() ? Json::array() : Json::array({p.phone})}, {"areas", p.areas},
              {"profiles", Json::array()}, {"timestamp", ts(when)}};
}

Json general_of(const Partner& p) {
  return Json{{"name", p.name}, {"lastname", p.lastname}, {"email", p.email}, {"phone", p.phone},
              {"displayName", p.display_name}};
}

Json nyc_areas() {
  return Json::array({Json{{"formatted_address", "New York, NY, USA"}, {"name", "New York"}},
                      Json{{"formatted_address", "Newark, NJ, USA"}, {"name", "Newark"}}});
}

// Only the name and colour vary; plate, capacity, base and picture are the same for every call.
Json vehicle(const std::string& name, const std::string& color) {
  return Json{{"name", name}, {"passengers", 3}, {"luggage", 3}, {"base", "B02800"},
              {"mainInfo", {{"plate", "T700123C"}, {"brand", "Lincoln"}, {"carModel", "Continental"},
                            {"year", 2023}, {"color", color}}},
              {"pictures", Json::array({"https://images.example.com/fleet/continental-front.jpg"})}};
}

// A 24 x 16 striped PNG.
constexpr const char* kLicensePng =
    "iVBORw0KGgoAAAANSUhEUgAAABgAAAAQCAIAAACDRijCAAAAH0lEQVR42mP4QCXAIBe1gCpoEBo0GkajYTQaRnQxCADgFEkfSORbKAAAAABJ"
    "RU5ErkJggg";

// The partner's own phone is used, which is empty for the sparse driver.
void create_account(app::Backend& b, const Partner& p, const std::string& password) {
  auth::AuthService::AccountChange change;
  change.email = p.email;
  change.uid = p.uid;
  change.password = password;
  change.email_verified = true;
  change.display_name = p.display_name;
  change.phone_number = p.phone;
  change.claims = claims_of(p);
  auto account = b.auth().upsert_account(change);
  if (!account.ok()) throw std::runtime_error("seeding failed: " + account.error().message);
}

}  // namespace

// Accounts are created immediately through `b`, while the documents are only returned for the
// caller.
std::vector<SeedDocument> demo_partner_documents(app::Backend& b, const DemoCompany& company,
                                                 const std::string& password) {
  // Whole seconds, matching what `ts` and `entry_of` expect.
  const int64_t now = platform::now_millis() / 1000;
  std::vector<SeedDocument> docs;
  auto put = [&](const std::string& path, Json data) { docs.push_back({path, std::move(data)}); };
  // Base user fields first, then each top-level key of `extra` is added or overwrites one.
  auto user_doc = [&](const Partner& p, Json extra) {
    Json doc{{"uid", p.uid}, {"email", p.email}, {"code", p.code}, {"role", p.role}, {"displayName", p.display_name}};
    for (auto it = extra.begin(); it != extra.end(); ++it) doc[it.key()] = it.value();
    put("users/" + p.uid, std::move(doc));
  };

  // The company as its partners store it.
  Partner self{company.uid, company.email, "company-admin", company.code, company.name, "", company.name,
               "+12125550100", Json::array({"New York, NY"})};
  // Prefix of the company's own subcollections.
  const std::string home = "users/" + company.uid + "/";

  Partner complete{"partner-jordan", "jordan.blake@partners.tessaro.test", "driver", "COA-1001", "Jordan", "Blake",
                   "Jordan Blake", "+13475550101", nyc_areas()};
  Partner advanced{"partner-sam", "sam.patel@partners.tessaro.test", "driver", "COA-1002", "Sam", "Patel",
                   "Sam Patel", "+13475550102", Json::array({Json{{"formatted_address", "Queens, NY, USA"}}})};
  Partner unrelated{"partner-casey", "casey.nguyen@partners.tessaro.test", "driver", "COA-1003", "Casey", "Nguyen",
                    "Casey Nguyen", "+13475550103", nyc_areas()};
  Partner sparse{"partner-taylor", "taylor.reed@partners.tessaro.test", "driver", "COA-1004", "Taylor", "Reed",
                 "Taylor Reed", "", Json::array()};
  Partner dispatcher{"partner-morgan", "morgan.lee@partners.tessaro.test", "dispatcher", "COA-1005", "Morgan", "Lee",
                     "Morgan Lee", "+12125550105", Json::array()};
  // The counterparts of the company's seeded links, now accounts of their own.
  Partner miguel{"demo-driver-2", "miguel.ortiz@drivers.example.com", "driver", "TS-MIGUEL", "Miguel", "Ortiz",
                 "Miguel Ortiz", "+13475550144", Json::array({"Brooklyn, NY"})};
  Partner riley{"demo-dispatcher", "dispatch@demo.tessaro.test", "dispatcher", "TS-DISPATCH", "Riley", "Chen",
                "Riley Chen", "+12125550155", Json::array()};
  Partner harbor{"demo-partner", "ops@harbor-limo.example.com", "company-admin", "TS-HARBOR", "Harbor Limo", "",
                 "Harbor Limo", "+12015550166", Json::array({"Jersey City, NJ"})};
  // All eight partners get accounts; the company's own account is not created here.
  for (const Partner* p : {&complete, &advanced, &unrelated, &sparse, &dispatcher, &miguel, &riley, &harbor})
    create_account(b, *p, password);

  // Complete driver profiles with one vehicle: every one of the 29 checks passes.
  auto full_profile = [&](const Partner& p) {
    return Json{{"general", general_of(p)},
                {"areas", p.areas},
                {"profile", {{"vehicles", Json::array({"veh-1"})}}},
                {"dmv", {{"number", "D123-456-789"}, {"expiration", "2028-05-31"},
                         {"driverLicensePicture", "https://images.example.com/licenses/" + p.uid + "-dmv.jpg"}}},
                {"tlc", {{"number", "5123456"}, {"expiration", "2027-09-30"},
                         {"storage", "https://images.example.com/licenses/" + p.uid + "-tlc.pdf"}}},
                {"taxInfo", {{"classification", "Individual"}, {"address", "12 Main St"}, {"city", "New York"},
                             {"state", "NY"}, {"zip", "10001"}}}};
  };
  // The complete and unrelated drivers get the same full profile, but only the complete one gets
  // relationship entries below.
  user_doc(complete, full_profile(complete));
  put("users/" + complete.uid + "/fleet/veh-1", vehicle("Black Continental", "Black"));
  user_doc(unrelated, full_profile(unrelated));
  put("users/" + unrelated.uid + "/fleet/veh-1", vehicle("Grey Continental", "Grey"));
  // Three failed checks (no DMV expiration, no ZIP, no vehicle colour): 26 of 29, 90 %.
  Json partial = full_profile(advanced);
  // Removing the key, not blanking it, is what leaves the DMV expiration absent.
  partial["dmv"].erase("expiration");
  partial["taxInfo"]["zip"] = "";
  user_doc(advanced, partial);
  // The empty colour argument is the third missing detail.
  put("users/" + advanced.uid + "/fleet/veh-1", vehicle("Silver Continental", ""));
  // The sparse driver's profile holds only a name and an e-mail, with no phone, areas or vehicle.
  user_doc(sparse, Json{{"general", {{"name", sparse.name}, {"email", sparse.email}}}});
  user_doc(dispatcher, Json{{"general", general_of(dispatcher)}});
  user_doc(riley, Json{{"general", general_of(riley)}});
  // Only the second company gets `companyName` and areas on its user document.
  user_doc(harbor, Json{{"companyName", "Harbor Limo"}, {"general", general_of(harbor)}, {"areas", harbor.areas}});

  // The linked driver who shares documents: a TLC PDF and a DMV image in its own storage folder, the
  // image under two keys, two unnamed vehicles, a section of its own and an upload-progress key.
  const std::string tlc_url = store_seed_file(b, "users/" + miguel.uid + "/tlc/tlc-license.pdf",
                                          one_page_pdf("TLC license 5987654 - Miguel Ortiz"), "application/pdf");
  // A failed decode stores an empty file instead of throwing.
  const std::string dmv_url = store_seed_file(b, "users/" + miguel.uid + "/dmv/license-front.png",
                                          text::base64url_decode(kLicensePng).value_or(""), "image/png");
  // The same DMV URL is stored under both `driverLicensePicture` and `storage`.
  user_doc(miguel,
           Json{{"general", general_of(miguel)},
                {"areas", miguel.areas},
                {"profile", {{"vehicles", Json::array({"veh-1", "veh-2"})}}},
                {"dmv", {{"number", "M555-010-222"}, {"expiration", "2027-03-31"}, {"driverLicensePicture", dmv_url},
                         {"storage", dmv_url}}},
                {"tlc", {{"number", "5987654"}, {"expiration", "2026-12-31"}, {"storage", tlc_url}}},
                {"otherLicenses", Json::array({Json{{"name", "Port Authority permit"}, {"number", "PA-7781"}}})},
                {"taxInfo", {{"classification", "Sole proprietor"}, {"address", "88 Atlantic Ave"},
                             {"city", "Brooklyn"}, {"state", "NY"}, {"zip", "11201"}}},
                {"insuranceInfo", {{"carrier", "Empire Livery Mutual"}, {"policyNumber", "ELM-20931"},
                                   {"expiration", "2027-01-15"}}}});
  // An upload's progress is bookkeeping, never a detail.
  docs.back().data["general"]["photoUploadProgress"] = 100;
  // Vehicles have no name field; i = 1 gives 4 passengers, 3 bags, plate T701555C, year 2022, and
  // i = 2 gives 5, 4, T702555C, 2023.
  for (int i = 1; i <= 2; ++i)
    put("users/" + miguel.uid + "/fleet/veh-" + std::to_string(i),
        Json{{"passengers", 3 + i}, {"luggage", 2 + i}, {"base", "B02800"},
             {"mainInfo", {{"plate", "T70" + std::to_string(i) + "555C"}, {"brand", "Toyota"}, {"year", 2021 + i},
                           {"color", "Black"}}},
             {"pictures", Json::array()}});

  // The company's side: an unread, a read and a rejected incoming request and an outgoing one (its
  // links were seeded with the company resources).
  Json unread = entry_of(complete, now - 3600);
  // `readed` marks whether the company has seen the request.
  unread["readed"] = false;
  put(home + "incoming-user-requests/" + complete.uid, unread);
  Json read = entry_of(advanced, now - 86400 * 2);
  read["readed"] = true;
  put(home + "incoming-user-requests/" + advanced.uid, read);
  Json rejected = entry_of(dispatcher, now - 86400 * 6);
  rejected["readed"] = true;
  rejected["rejected"] = true;
  put(home + "incoming-user-requests/" + dispatcher.uid, rejected);
  // The outgoing request carries no `readed` flag on the company side; the partner's copy gets it
  // below.
  put(home + "outgoing-user-requests/" + sparse.uid, entry_of(sparse, now - 86400 * 3));

  // The partners' sides of the same relationships.
  put("users/" + complete.uid + "/outgoing-user-requests/" + company.uid, entry_of(self, now - 3600));
  put("users/" + advanced.uid + "/outgoing-user-requests/" + company.uid, entry_of(self, now - 86400 * 2));
  put("users/" + dispatcher.uid + "/outgoing-user-requests/" + company.uid, entry_of(self, now - 86400 * 6));
  Json invited = entry_of(self, now - 86400 * 3);
  invited["readed"] = false;
  put("users/" + sparse.uid + "/incoming-user-requests/" + company.uid, invited);
  // Links dated 30 days back, written on the partner side for the seeded driver, Miguel, Riley and
  // Harbor.
  for (const std::string& uid : {company.driver_uid, miguel.uid, riley.uid, harbor.uid})
    put("users/" + uid + "/linked-users/" + company.uid, entry_of(self, now - 86400 * 30));
  return docs;
}

}  // namespace tessaro::seed
