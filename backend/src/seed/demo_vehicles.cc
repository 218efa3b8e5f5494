/*
 * Stores demo files through store_seed_file and appends four fleet vehicle documents to docs, each
 * with a different attachment case: complete, incomplete, pointing into another account's folder,
 * and with a picture address outside storage. Files go under the folder given by
 * access::email_folder(admin_email), while the documents go under users/<admin_uid>/fleet/. The
 * last step edits the vt-sedan vehicle-type document already in docs, so it must run after that
 * document was added; otherwise it changes nothing. One millisecond stamp prefixes every stored
 * file name.
 */
#include "seed/seed_files.h"
#include "seed/demo_vehicles.h"

#include <stdexcept>

#include "access/rules.h"
#include "common/text.h"
#include "platform/files.h"
#include "seed/demo_partners.h"

namespace tessaro::seed {

namespace {

// A 24 x 16 striped PNG.
std::string png() {
  // Decoded once, on the first call; every later call returns the same bytes.
  static const std::string bytes = *text::base64url_decode(
      "iVBORw0KGgoAAAANSUhEUgAAABgAAAAQCAIAAACDRijCAAAAH0lEQVR42mP4QCXAIBe1gCpoEBo0GkajYTQaRnQxCADgFEkfSORbKAAAAABJ"
      "RU5ErkJggg");
  return bytes;
}

Json document_entry(const std::string& file_name, const std::string& storage, Json expiration) {
  // The suffix check is case-sensitive and needs at least four characters: "fh1.pdf" gives pdf
  // true and image false, while any other name, "FH1.PDF" included, is flagged as an image.
  bool pdf = file_name.size() >= 4 && file_name.compare(file_name.size() - 4, 4, ".pdf") == 0;
  return Json{{"expiration", std::move(expiration)}, {"fileName", file_name}, {"pdf", pdf}, {"image", !pdf},
              {"storage", storage}};
}

// An unfilled document slot: every key present, each null or false.
Json empty_entry() {
  return Json{{"expiration", nullptr}, {"fileName", nullptr}, {"pdf", false}, {"image", false}, {"storage", nullptr}};
}

// Order 0 keeps them listed (ordered queries skip records without one) while the first vehicle an
// administrator adds still becomes number 1.
Json fleet_vehicle(const std::string& name, const std::string& plate) {
  // Every fleet vehicle starts from the vt-sedan base with the five document slots empty; the
  // callers below fill slots, licenses and pictures afterwards.
  return Json{{"name", name}, {"description", ""}, {"base", "vt-sedan"}, {"passengers", 3}, {"luggage", 2},
              {"visible", true}, {"order", 0},
              {"mainInfo", {{"plate", plate}, {"brand", "Lincoln"}, {"carModel", "Continental"}, {"year", 2024},
                            {"color", "Black"}}},
              {"pictures", Json::array()}, {"otherLicenses", Json::array()},
              {"documents", {{"fh1", empty_entry()}, {"registration", empty_entry()}, {"tlc", empty_entry()},
                             {"dmv", empty_entry()}, {"liability", empty_entry()}}}};
}

}  // namespace

void add_demo_vehicles(app::Backend& b, std::vector<SeedDocument>& docs, const std::string& admin_uid,
                       const std::string& admin_email, const std::string& other_uid) {
  const std::string owner = "users/" + access::email_folder(admin_email) + "/";
  const std::string fleet = "users/" + admin_uid + "/fleet/";
  // Expirations are noon of a day about a year ahead, in milliseconds.
  const int64_t day_ms = 86400000;
  // Days since the epoch plus 365, scaled back to midnight, plus 12 hours. For now_millis
  // 1,000,000,000,000: 11574 + 365 = 11939 days, which is 1,031,529,600,000 ms, plus 43,200,000
  // gives 1,031,572,800,000.
  const int64_t next_year = (platform::now_millis() / day_ms + 365) * day_ms + 12 * 3600000;
  const std::string stamp = std::to_string(platform::now_millis());

  // Complete: five documents, two special licenses, three pictures and one object no field names.
  {
    const std::string id = "veh-demo-coach";
    const std::string folder = owner + "fleet/" + id + "/";
    Json v = fleet_vehicle("Demo Coach", "T100001C");
    for (const char* key : {"fh1", "registration", "tlc", "dmv", "liability"}) {
      std::string name = std::string(key) + ".pdf";
      // Each of the five slots gets a one-page PDF named after its key, stored under
      // documents/<key>/.
      std::string url = store_seed_file(b, folder + "documents/" + key + "/" + stamp + "-" + name, one_page_pdf(key), "application/pdf");
      // Liability gets a null expiration, while the other four documents expire at next_year.
      v["documents"][key] = document_entry(name, url, std::string(key) == "liability" ? Json(nullptr) : Json(next_year));
    }
    std::string permit = store_seed_file(b, folder + "other-licenses/" + stamp + "-0-Airport-permit-permit.pdf",
                               one_page_pdf("Airport permit"), "application/pdf");
    std::string cruise = store_seed_file(b, folder + "other-licenses/" + stamp + "-1-Port-access-port.png", png(), "image/png");
    v["otherLicenses"] = Json::array(
        {Json{{"name", "Airport permit"}, {"expiration", next_year},
              {"attachment", {{"fileName", "permit.pdf"}, {"name", "permit.pdf"}, {"pdf", true}, {"image", false}, {"storage", permit}}}},
         Json{{"name", "Port access"}, {"expiration", next_year},
              {"attachment", {{"fileName", "port.png"}, {"name", "port.png"}, {"pdf", false}, {"image", true}, {"storage", cruise}}}}});
    for (int i = 0; i < 3; ++i)
      v["pictures"].push_back(store_seed_file(b, folder + "pictures/" + stamp + "-" + std::to_string(i) + "-coach.png", png(), "image/png"));
    // Stored under notes/ but its address is discarded, so no field of the vehicle refers to this
    // file.
    store_seed_file(b, folder + "notes/left-over.pdf", one_page_pdf("Left over"), "application/pdf");
    docs.push_back({fleet + id, std::move(v)});
  }

  // Missing documents and expirations: one PDF without its date, the rest empty.
  {
    Json v = fleet_vehicle("Incomplete Sedan", "T100002C");
    std::string url = store_seed_file(b, owner + "fleet/veh-demo-incomplete/documents/registration/" + stamp + "-registration.pdf",
                            one_page_pdf("Registration"), "application/pdf");
    // Only registration is filled, and with a null expiration; the other four slots stay as
    // empty_entry.
    v["documents"]["registration"] = document_entry("registration.pdf", url, nullptr);
    v["pictures"].push_back(store_seed_file(b, owner + "fleet/veh-demo-incomplete/pictures/" + stamp + "-0-sedan.png", png(), "image/png"));
    docs.push_back({fleet + "veh-demo-incomplete", std::move(v)});
  }

  // An attachment in another company's folder: this account may not remove it.
  {
    Json v = fleet_vehicle("Shared Storage Van", "T100003C");
    std::string own = store_seed_file(b, owner + "fleet/veh-demo-shared/pictures/" + stamp + "-0-van.png", png(), "image/png");
    // Stored under other_uid's folder instead of owner, then set as this vehicle's fh1 document.
    std::string foreign = store_seed_file(b, "users/" + other_uid + "/fleet/van/documents/fh1/" + stamp + "-fh1.pdf",
                                one_page_pdf("Other company"), "application/pdf");
    v["pictures"].push_back(own);
    v["documents"]["fh1"] = document_entry("fh1.pdf", foreign, next_year);
    docs.push_back({fleet + "veh-demo-shared", std::move(v)});
  }

  // A picture address that is no storage address.
  {
    Json v = fleet_vehicle("Outside Picture SUV", "T100004C");
    // A literal http address pushed directly, not a result of store_seed_file.
    v["pictures"].push_back("http://127.0.0.1:9/pictures/suv.png");
    docs.push_back({fleet + "veh-demo-outside", std::move(v)});
  }

  // The 3-passenger vehicle type gets a gallery.
  for (auto& d : docs) {
    // Compares full paths, so only the admin's vt-sedan document matches. Its pictures array is
    // replaced with two newly stored images.
    if (d.path != "users/" + admin_uid + "/vehicle-types/vt-sedan") continue;
    d.data["pictures"] = Json::array();
    for (int i = 0; i < 2; ++i)
      d.data["pictures"].push_back(store_seed_file(b, owner + "vehicles/" + stamp + "-" + std::to_string(i) + "-sedan.png", png(), "image/png"));
  }
}

}  // namespace tessaro::seed
