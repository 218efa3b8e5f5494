// Commercial partner applications through the company API: the server re-checks what the console
// promises (documents, fingerprints, folders, consent, signature), keeps one application per profile,
// and drafts never keep a signature.
#include <gtest/gtest.h>

#include <functional>

#include "commercial/applications.h"
#include "documents/writes.h"
#include "test_support.h"

namespace tessaro::testing {
namespace {

// Fixture with two accounts and one company profile under the first account. Every post is sent
// with the first account's token.
class CommercialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The address is added with capitals, while the storage paths below use its lower-case form.
    // Submissions passing shows that the server matches folders on the normalised address.
    uid_ = server_.add_account("Rep@Acme.test");
    other_ = server_.add_account("other@acme.test");
    put("users/" + uid_ + "/company-profiles/cp-1", Json{{"name", "Acme Limo"}});
    token_ = server_.token_for("Rep@Acme.test");
  }

  // Writes a document straight into the backend's store, bypassing HTTP. A failing ASSERT in this
  // void helper ends only the helper, not the test.
  void put(const std::string& path, Json data) {
    documents::Write w;
    w.path = documents::parse_document_path(path).value();
    w.data = std::move(data);
    ASSERT_TRUE(server_.backend().documents().commit({w}).ok());
  }

  // Puts the bytes in object storage as a PDF and returns the path. EXPECT is used here because
  // ASSERT cannot sit in a function that returns a value.
  std::string store(const std::string& path, const std::string& bytes) {
    EXPECT_TRUE(server_.backend().objects().put(path, bytes, "application/pdf", Json::object()).ok());
    return path;
  }

  // A submission that passes every check: seven documents, its manifest fingerprint, a stored package.
  Json valid_body() {
    Json manifest = Json::array();
    // Lists the documents in commercial::document_keys order. Each entry's sha256 is computed from
    // the key string, and the out-of-order case shows that the order is checked.
    for (const auto& key : commercial::document_keys())
      manifest.push_back(Json{{"key", key}, {"fileName", key + ".pdf"}, {"contentType", "application/pdf"},
                              {"size", 1024}, {"sha256", commercial::sha256_hex(key)}});
    const std::string package = "%PDF-1.7 signed package";
    // Stores the package in the caller's own agreements folder, so the server can find it and
    // compare its digest with signedAgreement.sha256.
    std::string path = store("users/rep@acme.test/agreements/commercial-partner/1-package.pdf", package);
    // downloadUrl points elsewhere on purpose, so the test can show that the server replaces it.
    // attachmentCount 7 and the manifest fingerprint must agree with the manifest above.
    return Json{
        {"companyProfileId", "cp-1"},
        {"confirmReservationIntakeOnly", true},
        {"confirmKorvaneDispatchAuthority", true},
        {"confirmAgreementReview", true},
        {"notes", "n"},
        {"documentationRemediation", false},
        {"agreementSubmission",
         {{"legalCompanyName", "Acme Limo Inc."}, {"dbaName", ""}, {"entityJurisdiction", "New York"},
          {"businessAddress", "1 Main St"}, {"authorizedRepresentativeName", "Ada Lovelace"},
          {"authorizedRepresentativeTitle", "CEO"}, {"authorizedRepresentativeEmail", "rep@acme.test"},
          {"authorizedRepresentativePhone", "+1"}, {"signatureName", "  ada LOVELACE "},
          {"signatureDate", "2026-03-05"}, {"electronicSignatureConsent", true}}},
        {"requiredDocuments", manifest},
        {"signedAgreement",
         {{"storagePath", path}, {"downloadUrl", "https://elsewhere.example/x.pdf"},
          {"fileName", "commercial-partner-Ada-2026-03-05.pdf"}, {"contentType", "application/pdf"},
          {"sha256", commercial::sha256_hex(package)}, {"generatedAt", 1}, {"attachmentCount", 7},
          {"attachmentManifestSha256", commercial::manifest_sha256(manifest)}}}};
  }

  HttpResult post(const Json& body) { return server_.call("POST", "/api/commercial-partners/applications", body, token_); }

  TestServer server_;
  std::string uid_, other_, token_;
};

TEST_F(CommercialTest, StoresOneApplicationPerProfileAndReplacesItOnlyAfterReview) {
  auto first = post(valid_body());
  ASSERT_EQ(first.status, 200) << first.body;
  Json app = first.json()["application"];
  EXPECT_EQ(app["status"], "pending_review");
  EXPECT_EQ(app["companyProfileName"], "Acme Limo");
  EXPECT_EQ(app["dispatchingBase"]["legalBusinessName"], "KORVANE INC.");
  // submittedAt is returned as a timestamp object with a _seconds field.
  EXPECT_TRUE(app["submittedAt"].contains("_seconds"));
  // The download address is the storage's own, never the body's.
  std::string url = app["agreement"]["signedDocument"]["downloadUrl"];
  EXPECT_EQ(url.find("https://elsewhere"), std::string::npos);
  EXPECT_NE(url.find("/storage/v1/o/users%2Frep%40acme.test%2Fagreements"), std::string::npos) << url;

  EXPECT_EQ(post(valid_body()).status, 409);  // still pending review

  auto listed = server_.call("GET", "/api/commercial-partners/applications", std::nullopt, token_);
  ASSERT_EQ(listed.status, 200);
  ASSERT_EQ(listed.json()["applications"].size(), 1u);
  EXPECT_EQ(listed.json()["applications"][0]["id"], app["id"]);

  // Reviews go through the library call rather than HTTP. company_email and profile_id select the
  // application under review.
  commercial::Review review;
  review.company_email = "rep@acme.test";
  review.profile_id = "cp-1";
  review.status = "approved";
  ASSERT_TRUE(commercial::review_application(server_.backend(), review).ok());
  EXPECT_EQ(post(valid_body()).status, 409);  // approved with every document: nothing to correct

  // After a rejected or resignature_required review, a new submission is accepted under the same
  // application id instead of a second one.
  for (auto status : {"rejected", "resignature_required"}) {
    review.status = status;
    ASSERT_TRUE(commercial::review_application(server_.backend(), review).ok());
    auto again = post(valid_body());
    ASSERT_EQ(again.status, 200) << status << again.body;
    EXPECT_EQ(again.json()["application"]["id"], app["id"]) << status;
  }
  // A legacy approval (approved, documents never filed) is re-signed under its id too.
  review.status = "approved";
  review.clear_documents = true;
  ASSERT_TRUE(commercial::review_application(server_.backend(), review).ok());
  auto legacy = post(valid_body());
  ASSERT_EQ(legacy.status, 200) << legacy.body;
  EXPECT_EQ(legacy.json()["application"]["id"], app["id"]);
  // After every resubmission the account still lists exactly one application.
  EXPECT_EQ(server_.call("GET", "/api/commercial-partners/applications", std::nullopt, token_).json()["applications"].size(), 1u);
}

TEST_F(CommercialTest, RefusesSubmissionsThatDoNotHoldTogether) {
  using Change = std::function<void(Json&)>;
  // Each case changes one field of a valid body. Every case must be refused, with 400 or 404
  // depending on which check rejects it.
  const std::pair<const char*, Change> cases[] = {
      {"documents out of order", [](Json& b) { std::swap(b["requiredDocuments"][0], b["requiredDocuments"][1]); }},
      {"six documents", [](Json& b) { b["requiredDocuments"].erase(6); }},
      {"unknown type", [](Json& b) { b["requiredDocuments"][2]["contentType"] = "image/svg+xml"; }},
      {"too large", [](Json& b) { b["requiredDocuments"][2]["size"] = 15 * 1024 * 1024 + 1; }},
      {"empty file", [](Json& b) { b["requiredDocuments"][2]["size"] = 0; }},
      {"tampered manifest", [](Json& b) { b["requiredDocuments"][3]["sha256"] = std::string(64, 'a'); }},
      {"wrong manifest fingerprint", [](Json& b) { b["signedAgreement"]["attachmentManifestSha256"] = std::string(64, 'b'); }},
      {"package digest", [](Json& b) { b["signedAgreement"]["sha256"] = std::string(64, 'c'); }},
      {"package missing", [](Json& b) { b["signedAgreement"]["storagePath"] = "users/rep@acme.test/agreements/commercial-partner/none.pdf"; }},
      {"another account's folder", [](Json& b) { b["signedAgreement"]["storagePath"] = "users/other@acme.test/agreements/commercial-partner/1-package.pdf"; }},
      {"escaping the folder", [](Json& b) { b["signedAgreement"]["storagePath"] = "users/rep@acme.test/agreements/commercial-partner/../../x.pdf"; }},
      {"outside agreements", [](Json& b) { b["signedAgreement"]["storagePath"] = "users/rep@acme.test/logo/1-package.pdf"; }},
      {"no consent", [](Json& b) { b["agreementSubmission"]["electronicSignatureConsent"] = false; }},
      {"middle initial", [](Json& b) { b["agreementSubmission"]["signatureName"] = "Ada B. Lovelace"; }},
      {"blank title", [](Json& b) { b["agreementSubmission"]["authorizedRepresentativeTitle"] = " "; }},
      {"unconfirmed", [](Json& b) { b["confirmAgreementReview"] = false; }},
      {"no profile", [](Json& b) { b["companyProfileId"] = ""; }},
  };
  for (const auto& [name, change] : cases) {
    Json body = valid_body();
    change(body);
    auto answer = post(body);
    EXPECT_TRUE(answer.status == 400 || answer.status == 404) << name << ": " << answer.status << " " << answer.body;
  }
  // The other account's package, copied into its own folder, does not pass for the caller.
  Json body = valid_body();
  store("users/other@acme.test/agreements/commercial-partner/1-package.pdf", "%PDF-1.7 signed package");
  body["signedAgreement"]["storagePath"] = "users/other@acme.test/agreements/commercial-partner/1-package.pdf";
  EXPECT_EQ(post(body).status, 400);
  // The copy left in the other account's folder does not affect the caller's own valid submission.
  EXPECT_EQ(post(valid_body()).status, 200);  // and the unchanged body still passes
}

TEST_F(CommercialTest, DraftsDropTheSignatureAndKeepOnlyOwnFiles) {
  // Draft files live under a drafts folder keyed by the profile id.
  std::string path = store("users/rep@acme.test/agreements/commercial-partner-drafts/cp-1/filing_receipt-1-a.pdf", "%PDF-1.4 x");
  Json body = valid_body();
  // A null applicationId marks a draft that is not tied to an application, and it must come back
  // null.
  body["applicationId"] = nullptr;
  body["requiredDocuments"] = Json::array({Json{{"key", "filing_receipt"}, {"storagePath", path},
                                                {"downloadUrl", "https://elsewhere.example/a.pdf"},
                                                {"fileName", "a.pdf"}, {"contentType", "application/pdf"},
                                                {"size", 10}, {"sha256", std::string(64, 'd')}}});
  // Drafts are saved with PUT under the profile id. valid_body's signature fields are sent here
  // but must come back empty.
  auto saved = server_.call("PUT", "/api/commercial-partners/drafts/cp-1", body, token_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  auto got = server_.call("GET", "/api/commercial-partners/drafts/cp-1", std::nullopt, token_);
  ASSERT_EQ(got.status, 200);
  Json draft = got.json()["draft"];
  EXPECT_EQ(draft["agreementSubmission"]["signatureName"], "");
  EXPECT_EQ(draft["agreementSubmission"]["signatureDate"], "");
  EXPECT_EQ(draft["agreementSubmission"]["electronicSignatureConsent"], false);
  EXPECT_EQ(draft["agreementSubmission"]["legalCompanyName"], "Acme Limo Inc.");
  EXPECT_TRUE(draft["applicationId"].is_null());
  // As with submissions, the stored download address is not the one sent in the body.
  EXPECT_EQ(draft["requiredDocuments"][0]["downloadUrl"].get<std::string>().find("elsewhere"), std::string::npos);

  // A draft file in another account's folder is refused with 400.
  body["requiredDocuments"][0]["storagePath"] = "users/other@acme.test/agreements/commercial-partner-drafts/cp-1/a.pdf";
  EXPECT_EQ(server_.call("PUT", "/api/commercial-partners/drafts/cp-1", body, token_).status, 400);
  // Another company's draft is out of reach: the caller's company comes from the token.
  auto other = server_.call("GET", "/api/commercial-partners/drafts/cp-1", std::nullopt, server_.token_for("other@acme.test"));
  // The other account asks for the same profile id and gets a null draft, not the first account's
  // draft.
  EXPECT_TRUE(other.json()["draft"].is_null());
  // ".." as a profile id yields a null draft rather than anything from outside the drafts.
  EXPECT_EQ(server_.call("GET", "/api/commercial-partners/drafts/..", std::nullopt, token_).json()["draft"], nullptr);
}

TEST_F(CommercialTest, ManifestFingerprintIsTheConsolesCompactJson) {
  // sha256sum of [{"key":"filing_receipt","sha256":"aa"},{"key":"ein_verification","sha256":"bb"}]
  Json manifest = Json::array({Json{{"fileName", "x"}, {"key", "filing_receipt"}, {"sha256", "aa"}},
                               Json{{"sha256", "bb"}, {"key", "ein_verification"}}});
  EXPECT_EQ(commercial::manifest_sha256(manifest), "b4ff597453a5b6c59ca0de4fd4b6aa607ed6c47d579b71166b6dd02ce4be2460");
}

}  // namespace
}  // namespace tessaro::testing
