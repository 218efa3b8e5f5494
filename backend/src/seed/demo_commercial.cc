// The demo company has no commercial partner application (it starts one); the second company's was
// sent back for correction, with review notes and no documents on file. The docs library holds a
// folder inside a folder, a PDF and two images with their stored files.
#include "seed/demo_commercial.h"

#include <stdexcept>

#include "common/text.h"
#include "documents/value.h"
#include "seed/demo_partners.h"

namespace tessaro::seed {

namespace {

constexpr const char* kBluePng =
    "iVBORw0KGgoAAAANSUhEUgAAAHgAAABQCAIAAABd-SbeAAAAqElEQVR4nO3QAQkAIADAMEOYznRGtYXCHTzA2Zhr60Lj-cEngQbdCjToVqBBtwINuhVo0K1Ag24FGnQr0KBbgQbdCjToVqBBtwINuhVo0K1Ag24FGnQr0KBbgQbdCjToVqBBtwINuhVo0K1Ag24FGnQr0KBbgQbdCjToVqBBtwINuhVo0K1Ag24FGnQr0KBbgQbdCjToVqBBtwINuhVo0K1Ag24FGnSrA_Tpj0rsvYsFAAAAAElFTkSuQmCC";
constexpr const char* kOrangePng =
    "iVBORw0KGgoAAAANSUhEUgAAAGQAAADICAIAAACRXtOWAAABRklEQVR4nO3QUQkAIBTAwBfHiEY0lhX8G8LBAoybs5cem_zgo2DBgpUHCxasPFiwYOXBggUrDxYsWHmwYMHKgwULVh4sWLDyYMGClQcLFqw8WLBg5cGCBSsPFixYebBgwcqDBQtWHixYsPJgwYKVBwsWrDxYsGDlwYIFKw8WLFh5sGDByoMFC1YeLFiw8mDBgpUHCxasPFiwYOXBggUrDxYsWHmwYMHKgwULVh4sWLDyYMGClQcLFqw8WLBg5cGCBSsPFixYebBgwcqDBQtWHixYsPJgwYKVBwsWrDxYsGDlwYIFKw8WLFh5sGDByoMFC1YeLFiw8mDBgpUHCxasPFiwYOXBggUrDxYsWHmwYMHKgwULVh4sWLDyYMGClQcLFqw8WLBg5cGCBSsPFixYebBgwcqDBQtWHixYsPJgwYKVBwsWrLwLlS3jZHmgTTsAAAAASUVORK5CYII";

// A one-page PDF with a line of text, its cross-reference offsets computed.
std::string one_page_pdf(const std::string& line) {
  std::string stream = "BT /F1 18 Tf 72 720 Td (" + line + ") Tj ET";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::string n = std::to_string(offset);
    pdf += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

Json ts(int64_t seconds) { return documents::make_timestamp({seconds, 0}); }

}  // namespace

std::vector<SeedDocument> demo_commercial_documents(app::Backend& b, const std::string& admin_uid, int64_t now) {
  std::vector<SeedDocument> docs;
  auto put = [&](const std::string& path, Json data) { docs.push_back({path, std::move(data)}); };

  // The second company: one profile, its application returned for correction.
  const std::string harbor = std::string("users/") + kSecondCompanyUid + "/";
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
  auto folder = [&](const std::string& id, const std::string& name, Json parent, int order) {
    put(library + id, Json{{"kind", "folder"}, {"name", name}, {"parentId", parent}, {"order", order},
                           {"createdAt", ts(now - 86400 * 9)}, {"updatedAt", ts(now - 86400 * 9)}});
  };
  auto file = [&](const std::string& id, const std::string& name, Json parent, int order, const std::string& bytes,
                  const std::string& type) {
    const std::string path = library + id;
    auto meta = b.objects().put(path, bytes, type, Json::object());
    if (!meta.ok()) throw std::runtime_error("seeding failed: " + meta.error().message);
    put(path, Json{{"kind", "file"}, {"name", name}, {"parentId", parent}, {"order", order}, {"mimeType", type},
                   {"size", static_cast<int64_t>(bytes.size())}, {"storagePath", path},
                   {"createdAt", ts(now - 86400 * 8)}, {"updatedAt", ts(now - 86400 * 8)}});
  };
  folder("lib-contracts", "Contracts", nullptr, 0);
  folder("lib-contracts-2026", "2026", "lib-contracts", 0);
  file("lib-fleet-photo", "Fleet photo.png", nullptr, 1, text::base64url_decode(kBluePng).value_or(""), "image/png");
  file("lib-insurance", "Insurance certificate.pdf", "lib-contracts", 1,
       one_page_pdf("Certificate of insurance - Tessaro Demo Limousine"), "application/pdf");
  file("lib-livery", "Livery sample.png", "lib-contracts-2026", 0, text::base64url_decode(kOrangePng).value_or(""),
       "image/png");
  return docs;
}

}  // namespace tessaro::seed
