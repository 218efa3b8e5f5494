// The demo company has no commercial partner application (it starts one); the second company's was
// sent back for correction, with review notes and no documents on file. The docs library holds a
// folder inside a folder, a PDF and two images with their stored files.
#include "seed/seed_files.h"
#include "seed/demo_commercial.h"

#include <stdexcept>

#include "common/text.h"
#include "documents/value.h"
#include "seed/demo_partners.h"

namespace tessaro::seed {

namespace {

// Base64url text whose decoded bytes become the fleet-photo file; a text that fails to decode
// yields an empty file (value_or below).
constexpr const char* kBluePng =
    "iVBORw0KGgoAAAANSUhEUgAAAHgAAABQCAIAAABd-SbeAAAAqElEQVR4nO3QAQkAIADAMEOYznRGtYXCHTzA2Zhr60Lj-cEngQbdCjToVqBBtwINuhVo0K1Ag24FGnQr0KBbgQbdCjToVqBBtwINuhVo0K1Ag24FGnQr0KBbgQbdCjToVqBBtwINuhVo0K1Ag24FGnQr0KBbgQbdCjToVqBBtwINuhVo0K1Ag24FGnQr0KBbgQbdCjToVqBBtwINuhVo0K1Ag24FGnSrA_Tpj0rsvYsFAAAAAElFTkSuQmCC";
// Same encoding, decoded into the livery sample file.
constexpr const char* kOrangePng =
    "iVBORw0KGgoAAAANSUhEUgAAAGQAAADICAIAAACRXtOWAAABRklEQVR4nO3QUQkAIBTAwBfHiEY0lhX8G8LBAoybs5cem_zgo2DBgpUHCxasPFiwYOXBggUrDxYsWHmwYMHKgwULVh4sWLDyYMGClQcLFqw8WLBg5cGCBSsPFixYebBgwcqDBQtWHixYsPJgwYKVBwsWrDxYsGDlwYIFKw8WLFh5sGDByoMFC1YeLFiw8mDBgpUHCxasPFiwYOXBggUrDxYsWHmwYMHKgwULVh4sWLDyYMGClQcLFqw8WLBg5cGCBSsPFixYebBgwcqDBQtWHixYsPJgwYKVBwsWrDxYsGDlwYIFKw8WLFh5sGDByoMFC1YeLFiw8mDBgpUHCxasPFiwYOXBggUrDxYsWHmwYMHKgwULVh4sWLDyYMGClQcLFqw8WLBg5cGCBSsPFixYebBgwcqDBQtWHixYsPJgwYKVBwsWrLwLlS3jZHmgTTsAAAAASUVORK5CYII";

// Stored timestamp from whole seconds.
Json ts(int64_t seconds) { return documents::make_timestamp({seconds, 0}); }

}  // namespace

// Builds the second company's profile and returned application and the demo company's docs
// library. File bytes are written to object storage during the build, while the documents are only
// returned for the caller to store.
std::vector<SeedDocument> demo_commercial_documents(app::Backend& b, const std::string& admin_uid, int64_t now) {
  std::vector<SeedDocument> docs;
  auto put = [&](const std::string& path, Json data) { docs.push_back({path, std::move(data)}); };

  // The second company: one profile, its application returned for correction.
  const std::string harbor = std::string("users/") + kSecondCompanyUid + "/";
  // The second company's only profile is marked default with order 0.
  put(harbor + "company-profiles/" + kSecondCompanyProfileId,
      Json{{"name", "Harbor Limo"}, {"default", true}, {"order", 0}, {"email", "ops@harbor-limo.example.com"},
           {"phone", "+17185550190"}});
  Json submission{{"legalCompanyName", "Harbor Limo Inc."}, {"dbaName", "Harbor Limo"},
                  {"entityJurisdiction", "New York"}, {"businessAddress", "200 Water St, Brooklyn, NY 11201, USA"},
                  {"businessAddressDetails", nullptr}, {"authorizedRepresentativeName", "Harbor Operations"},
                  {"authorizedRepresentativeTitle", "President"},
                  {"authorizedRepresentativeEmail", "ops@harbor-limo.example.com"},
                  {"authorizedRepresentativePhone", "+17185550190"}, {"signatureName", "Harbor Operations"},
                  {"signatureDate", "2026-01-15"}, {"electronicSignatureConsent", true}};
  // submittedAt is spelled out as _seconds and _nanoseconds rather than built with ts();
  // requiredDocuments and payment are empty, so nothing is on file.
  put(harbor + "commercial-partner-applications/harbor-application",
      Json{{"status", "rejected"},
           {"companyProfileId", kSecondCompanyProfileId},
           {"companyProfileName", "Harbor Limo"},
           {"submittedAt", {{"_seconds", now - 86400 * 20}, {"_nanoseconds", 0}}},
           {"notes", "Second base in Queens planned for spring."},
           {"reviewNotes", "The certificate of incorporation is illegible. Upload a clear copy and sign again."},
           {"requiredDocuments", Json::array()},
           {"agreement", {{"submission", submission}}},
           {"payment", Json::object()},
           {"dispatchingBase", {{"legalBusinessName", "KORVANE INC."}, {"baseLicenseNumber", "B00000"}}}});

  // The demo company's docs library.
  const std::string library = "users/" + admin_uid + "/docs-library/";
  // A null parent puts the folder at the root; folders carry timestamps nine days old.
  auto folder = [&](const std::string& id, const std::string& name, Json parent, int order) {
    put(library + id, Json{{"kind", "folder"}, {"name", name}, {"parentId", parent}, {"order", order},
                           {"createdAt", ts(now - 86400 * 9)}, {"updatedAt", ts(now - 86400 * 9)}});
  };
  // The object is stored under the same path as its document, which records that path as
  // storagePath together with the byte count as size.
  auto file = [&](const std::string& id, const std::string& name, Json parent, int order, const std::string& bytes,
                  const std::string& type) {
    const std::string path = library + id;
    auto meta = b.objects().put(path, bytes, type, Json::object());
    // A failed upload aborts seeding with an exception rather than leaving a document without its
    // file.
    if (!meta.ok()) throw std::runtime_error("seeding failed: " + meta.error().message);
    put(path, Json{{"kind", "file"}, {"name", name}, {"parentId", parent}, {"order", order}, {"mimeType", type},
                   {"size", static_cast<int64_t>(bytes.size())}, {"storagePath", path},
                   {"createdAt", ts(now - 86400 * 8)}, {"updatedAt", ts(now - 86400 * 8)}});
  };
  // Resulting tree: Contracts (order 0) and the fleet photo (order 1) at the root; inside
  // Contracts, the 2026 folder (0) and the PDF (1); inside 2026, the livery image.
  folder("lib-contracts", "Contracts", nullptr, 0);
  folder("lib-contracts-2026", "2026", "lib-contracts", 0);
  // An undecodable text gives empty bytes, stored with size 0.
  file("lib-fleet-photo", "Fleet photo.png", nullptr, 1, text::base64url_decode(kBluePng).value_or(""), "image/png");
  // The PDF bytes come from one_page_pdf, given the certificate's text.
  file("lib-insurance", "Insurance certificate.pdf", "lib-contracts", 1,
       one_page_pdf("Certificate of insurance - Tessaro Demo Limousine"), "application/pdf");
  file("lib-livery", "Livery sample.png", "lib-contracts-2026", 0, text::base64url_decode(kOrangePng).value_or(""),
       "image/png");
  return docs;
}

}  // namespace tessaro::seed
