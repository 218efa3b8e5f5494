// Commercial partner applications. The console checks everything before it submits; the server checks
// it again, because a body can be written by hand: the documents' keys and order, the manifest's
// fingerprint, the stored package's digest, that every file lies in the caller's own folder, the
// consent and the signature.
#include "commercial/applications.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "access/rules.h"
#include "app/user_command.h"
#include "common/text.h"
#include "documents/value.h"
#include "documents/writes.h"
#include "platform/crypto.h"
#include "platform/files.h"

namespace tessaro::commercial {

namespace {

using documents::Path;

// Lower-case, high nibble first: byte 0xAB becomes "ab", so a 32-byte digest becomes the 64
// characters is_hex64 accepts.
std::string hex(const unsigned char* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// SHA-256 of a stored file, read in pieces (packages reach 50 MB).
std::optional<std::string> sha256_of_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Only a file that cannot be opened yields no digest.
  if (!in) return std::nullopt;
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<char> buffer(1 << 16);
  // Reads 64 KiB at a time; the final short read still has a positive gcount and is hashed before
  // the stream's failed state ends the loop.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    auto got = in.gcount();
    if (got > 0) crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<unsigned long long>(got));
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  return hex(digest, sizeof digest);
}

// Paths take the form users/{uid}/{name} and users/{uid}/{name}/{id}.
Path collection_of(const std::string& uid, const char* name) { return Path{{"users", uid, name}}; }
Path document_of(const std::string& uid, const char* name, const std::string& id) { return Path{{"users", uid, name, id}}; }

// Missing and non-string members both give "", so callers treat them alike.
std::string text_of(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON boolean true counts; "true" or 1 does not.
bool is_true(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Exactly 64 lower-case hex digits; upper-case digits are refused.
bool is_hex64(const std::string& s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Error bad(std::string message) { return invalid_argument(std::move(message)); }

// ms 1,700,000,123,456 gives _seconds 1,700,000,123 and _nanoseconds 456,000,000.
Json timestamp_now() {
  int64_t ms = platform::now_millis();
  return Json{{"_seconds", ms / 1000}, {"_nanoseconds", (ms % 1000) * 1000000}};
}

// Both the object path and its download token are percent-encoded into the query.
std::string download_url(app::Backend& b, const storage::ObjectMeta& meta) {
  return b.origin() + "/storage/v1/o/" + text::percent_encode(meta.path) + "?alt=media&token=" +
         text::percent_encode(meta.download_token);
}

// "users/{e-mail folder}/agreements/{area}/": the only place the caller's agreement files may be.
std::string agreements_prefix(const Caller& c, const std::string& area) {
  return "users/" + access::email_folder(c.email) + "/agreements/" + area + "/";
}

// The caller needs a verified, non-blank e-mail. The path must parse, start with the caller's
// prefix for this area, and print back exactly as given, so a path that normalizes to something
// else is refused.
std::optional<Error> check_own_path(const Caller& c, const std::string& path, const std::string& area) {
  if (!c.email_verified || text::trim(c.email).empty())
    return permission_denied("Agreement files need a verified company e-mail.");
  auto parsed = storage::parse_object_path(path);
  if (!parsed.ok() || !text::starts_with(parsed->str(), agreements_prefix(c, area)) || parsed->str() != path)
    return bad("A document lies outside your own agreements folder.");
  return std::nullopt;
}

std::optional<Json> load(app::Backend& b, const Path& path) { return b.documents().get(path); }

// An id from an address or a body as one document id: no "/", ".", ".." or control characters.
bool valid_id(const std::string& id) {
  // The id is placed in a four-segment path and must come back as that same single segment; "a/b"
  // parses to five segments and fails.
  auto parsed = documents::parse_document_path("users/x/ids/" + id);
  return parsed.ok() && parsed->segments.size() == 4 && parsed->segments[3] == id;
}

// Data is validated with no sentinels allowed, then one Set write replaces the whole document.
Status store(app::Backend& b, const Path& path, Json data) {
  if (auto err = documents::validate_document_data(data, documents::Sentinels::None)) return bad(*err);
  documents::Write w;
  w.kind = documents::Write::Kind::Set;
  w.path = path;
  w.data = std::move(data);
  auto done = b.documents().commit({w});
  if (!done.ok()) return done.error();
  return Ok{};
}

// The id is added only to response copies; every stored document is written without it.
Json with_id(Json data, const std::string& id) {
  data["id"] = id;
  return data;
}

std::vector<documents::Document> applications_of(app::Backend& b, const std::string& uid) {
  documents::Query q;
  q.collection = collection_of(uid, kApplications);
  auto found = b.documents().query(q);
  // A failed query reads as no applications.
  return found.ok() ? std::move(found.value()) : std::vector<documents::Document>{};
}

// An approved application whose documents lack any current catalogue key. Approved with six of
// seven keys answers true; approved with all seven, or any other status, answers false.
bool legacy_approval(const Json& application) {
  if (text_of(application, "status") != "approved") return false;
  auto docs = application.find("requiredDocuments");
  for (const auto& key : document_keys()) {
    bool present = false;
    if (docs != application.end() && docs->is_array())
      for (const auto& d : *docs) present = present || (d.is_object() && text_of(d, "key") == key);
    if (!present) return true;
  }
  return false;
}

// The manifest: seven entries, catalogue order, each with a name, an accepted type, a size and a digest.
std::optional<Error> check_manifest(const Json& manifest) {
  // Entries are matched to document_keys by position, so a right set in a wrong order fails.
  const auto& keys = document_keys();
  if (!manifest.is_array() || manifest.size() != keys.size())
    return bad("All seven required company documents must be listed, in order.");
  int64_t total = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const Json& entry = manifest[i];
    if (!entry.is_object() || text_of(entry, "key") != keys[i])
      return bad("All seven required company documents must be listed, in order.");
    std::string type = text_of(entry, "contentType");
    if (type != "application/pdf" && type != "image/png" && type != "image/jpeg")
      return bad("Each document must be a PDF, JPEG, or PNG file.");
    auto size = entry.find("size");
    // Size must be an integer from 1 to kMaxDocumentBytes inclusive.
    if (size == entry.end() || !size->is_number_integer() || size->get<int64_t>() < 1 || size->get<int64_t>() > kMaxDocumentBytes)
      return bad("Each document must be between 1 byte and 15 MB.");
    // Sizes are summed while checking and compared with kMaxTotalBytes after the loop.
    total += size->get<int64_t>();
    if (!is_hex64(text_of(entry, "sha256"))) return bad("Each document needs its SHA-256 digest.");
    std::string name = text_of(entry, "fileName");
    // A file name needs 1 to 300 characters.
    if (name.empty() || name.size() > 300) return bad("Each document needs its file name.");
  }
  if (total > kMaxTotalBytes) return bad("The attached documents must total 40 MB or less.");
  return std::nullopt;
}

// Each of these must be non-blank after trimming on submit.
const char* kRequiredTexts[] = {"legalCompanyName", "entityJurisdiction", "businessAddress", "authorizedRepresentativeName",
                                "authorizedRepresentativeTitle", "authorizedRepresentativeEmail",
                                "authorizedRepresentativePhone", "signatureName", "signatureDate"};

std::string base_license_number() {
  // The environment value is used when set and non-empty; otherwise the fixed default.
  const char* v = std::getenv("TESSARO_OPERATOR_BASE_LICENSE");
  return v && *v ? v : "B00000";
}

}  // namespace

const std::vector<std::string>& document_keys() {
  // This order fixes both the required manifest order and the order inside the manifest
  // fingerprint.
  static const std::vector<std::string> keys = {"filing_receipt", "ein_verification", "certificate_of_incorporation",
                                                "corporate_authority", "signer_photo_id", "signed_w9",
                                                "business_address_proof"};
  return keys;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return hex(digest, sizeof digest);
}

std::string manifest_sha256(const Json& manifest) {
  // The console fingerprints JSON.stringify([{key, sha256}, ...]); these members need no escaping
  // once checked, and "key" sorts before "sha256", so the compact dump is the same text.
  Json pairs = Json::array();
  // Only key and sha256 enter the fingerprint; file names, sizes and types do not affect it.
  for (const auto& entry : manifest) pairs.push_back(Json{{"key", text_of(entry, "key")}, {"sha256", text_of(entry, "sha256")}});
  return sha256_hex(pairs.dump());
}

Json list_applications(app::Backend& b, const std::string& uid) {
  auto docs = applications_of(b, uid);
  std::sort(docs.begin(), docs.end(), [](const auto& x, const auto& y) {
    // Newest first by submittedAt._seconds; entries without it count as 0 and sort last.
    auto seconds = [](const Json& d) { auto s = d.find("submittedAt"); return s != d.end() && s->is_object() ? s->value("_seconds", int64_t{0}) : int64_t{0}; };
    return seconds(x.data) > seconds(y.data);
  });
  Json out = Json::array();
  for (auto& d : docs) out.push_back(with_id(std::move(d.data), d.id));
  return Json{{"applications", std::move(out)}};
}

Json get_draft(app::Backend& b, const std::string& uid, const std::string& profile_id) {
  // An unusable id answers a null draft rather than an error.
  if (!valid_id(profile_id)) return Json{{"draft", nullptr}};
  auto found = load(b, document_of(uid, kDrafts, profile_id));
  return Json{{"draft", found ? *found : Json(nullptr)}};
}

Result<Json> put_draft(app::Backend& b, const Caller& c, const std::string& profile_id, const Json& body) {
  if (!valid_id(profile_id) || !body.is_object()) return bad("The draft needs a company profile.");
  // The draft must belong to one of the caller's own company profiles.
  if (!load(b, document_of(c.uid, "company-profiles", profile_id))) return not_found("The company profile does not exist.");
  Json submission = body.value("agreementSubmission", Json::object());
  if (!submission.is_object()) return bad("The agreement details must be an object.");
  // Drafts never keep a signature, whatever the body says.
  submission["signatureName"] = "";
  submission["signatureDate"] = "";
  submission["electronicSignatureConsent"] = false;
  Json entries = Json::array();
  const Json& docs = body.value("requiredDocuments", Json::array());
  if (!docs.is_array()) return bad("The draft documents must be a list.");
  for (const auto& d : docs) {
    const auto& keys = document_keys();
    if (!d.is_object() || std::find(keys.begin(), keys.end(), text_of(d, "key")) == keys.end())
      return bad("A draft document names no required document.");
    std::string path = text_of(d, "storagePath");
    // Draft files live in their own area, separate from the submitted package's area.
    if (auto err = check_own_path(c, path, "commercial-partner-drafts")) return *err;
    auto meta = b.objects().stat(path);
    if (!meta) return bad("A draft document was not uploaded.");
    // Content type and size come from the stored object's metadata, while file name and digest
    // come from the body.
    entries.push_back(Json{{"key", text_of(d, "key")}, {"storagePath", path}, {"downloadUrl", download_url(b, *meta)},
                           {"fileName", text_of(d, "fileName")}, {"contentType", meta->content_type},
                           {"size", meta->size}, {"sha256", text_of(d, "sha256")}});
  }
  // A non-string applicationId is stored as null.
  Json application_id = body.contains("applicationId") && body["applicationId"].is_string() ? body["applicationId"] : Json(nullptr);
  Json draft{{"applicationId", application_id},
             {"documentationRemediation", is_true(body, "documentationRemediation")},
             {"confirmReservationIntakeOnly", is_true(body, "confirmReservationIntakeOnly")},
             {"confirmKorvaneDispatchAuthority", is_true(body, "confirmKorvaneDispatchAuthority")},
             {"confirmAgreementReview", is_true(body, "confirmAgreementReview")},
             {"notes", text_of(body, "notes")},
             {"agreementSubmission", submission},
             {"requiredDocuments", entries},
             {"updatedAt", timestamp_now()}};
  // One draft per profile id; each save replaces the previous one.
  auto done = store(b, document_of(c.uid, kDrafts, profile_id), draft);
  if (!done.ok()) return done.error();
  return Json{{"draft", draft}};
}

Result<Json> submit_application(app::Backend& b, const Caller& c, const Json& body) {
  if (!body.is_object()) return bad("The body must be an object.");
  std::string profile_id = text_of(body, "companyProfileId");
  if (!valid_id(profile_id)) return bad("Choose a company profile.");
  auto profile = load(b, document_of(c.uid, "company-profiles", profile_id));
  if (!profile) return not_found("The company profile does not exist.");
  // All three confirmations must be boolean true.
  for (const char* key : {"confirmReservationIntakeOnly", "confirmKorvaneDispatchAuthority", "confirmAgreementReview"})
    if (!is_true(body, key)) return bad("Every confirmation is required.");

  const Json submission = body.value("agreementSubmission", Json::object());
  if (!submission.is_object()) return bad("The agreement details must be an object.");
  for (const char* key : kRequiredTexts)
    if (text::trim(text_of(submission, key)).empty()) return bad(std::string("The agreement detail ") + key + " is required.");
  if (!is_true(submission, "electronicSignatureConsent")) return bad("Electronic signature consent is required.");
  // Case and surrounding spaces are ignored: " Ab Cd " matches "ab cd".
  if (text::lower(text::trim(text_of(submission, "signatureName"))) !=
      text::lower(text::trim(text_of(submission, "authorizedRepresentativeName"))))
    return bad("The signature must match the authorized representative's name.");

  const Json manifest = body.value("requiredDocuments", Json::array());
  if (auto err = check_manifest(manifest)) return *err;

  Json signed_agreement = body.value("signedAgreement", Json::object());
  if (!signed_agreement.is_object()) return bad("The signed agreement is missing.");
  // The body's fingerprint must equal one recomputed from the manifest just checked.
  if (text_of(signed_agreement, "attachmentManifestSha256") != manifest_sha256(manifest))
    return bad("The document manifest does not match its fingerprint.");
  std::string package_path = text_of(signed_agreement, "storagePath");
  // The signed package must lie in the caller's "commercial-partner" area, not the drafts area.
  if (auto err = check_own_path(c, package_path, "commercial-partner")) return *err;
  auto meta = b.objects().stat(package_path);
  if (!meta) return bad("The signed agreement package was not uploaded.");
  // The stored file itself is hashed, so the body's digest passes only when it matches the
  // uploaded bytes.
  auto digest = sha256_of_file(b.objects().file_path(*meta));
  if (!digest || *digest != text_of(signed_agreement, "sha256"))
    return bad("The signed agreement package does not match its SHA-256 digest.");
  // These members are set by the server, overriding whatever the body carried.
  signed_agreement["downloadUrl"] = download_url(b, *meta);
  signed_agreement["contentType"] = "application/pdf";
  signed_agreement["attachmentCount"] = static_cast<int64_t>(manifest.size());

  // One application per profile: a correction (or a legacy approval's re-signing) replaces it.
  std::string id;
  Json payment = Json::object();
  // Only applications for the same profile matter. A pending one or a non-replaceable one refuses
  // the submission; a replaceable one lends its id and payment record, so the new document
  // overwrites it and keeps its payment state.
  for (const auto& existing : applications_of(b, c.uid)) {
    if (text_of(existing.data, "companyProfileId") != profile_id) continue;
    std::string status = text_of(existing.data, "status");
    bool replaceable = status == "rejected" || status == "resignature_required" || status == "disapproved" ||
                       legacy_approval(existing.data);
    if (status == "pending_review")
      return Error{"failed-precondition", "An application for this company profile is already waiting for review."};
    if (!replaceable) return Error{"failed-precondition", "This company profile already has an approved application."};
    id = existing.id;
    payment = existing.data.value("payment", Json::object());
  }
  // No replaceable match means a fresh document id.
  if (id.empty()) id = crypto::random_id(20);

  // The confirmations are stored as true because they were checked above; review notes start empty
  // again.
  Json application{{"status", "pending_review"},
                   {"companyProfileId", profile_id},
                   {"companyProfileName", profile->value("name", "")},
                   {"submittedAt", timestamp_now()},
                   {"notes", text_of(body, "notes")},
                   {"reviewNotes", ""},
                   {"documentationRemediation", is_true(body, "documentationRemediation")},
                   {"confirmReservationIntakeOnly", true},
                   {"confirmKorvaneDispatchAuthority", true},
                   {"confirmAgreementReview", true},
                   {"requiredDocuments", manifest},
                   {"agreement", {{"submission", submission}, {"signedDocument", signed_agreement}}},
                   {"signedAgreement", signed_agreement},
                   {"payment", payment},
                   {"dispatchingBase", {{"legalBusinessName", "KORVANE INC."}, {"baseLicenseNumber", base_license_number()}}},
                   {"submittedBy", {{"uid", c.uid}, {"email", c.email}}}};
  auto done = store(b, document_of(c.uid, kApplications, id), application);
  if (!done.ok()) return done.error();
  return Json{{"application", with_id(std::move(application), id)}};
}

Result<Json> review_application(app::Backend& b, const Review& r) {
  // The company is found by e-mail and its applications are read under that account's uid.
  auto account = b.auth().find_account(r.company_email);
  if (!account) return not_found("No account has the e-mail " + r.company_email + ".");
  std::optional<documents::Document> target;
  // An application id, when given, selects by id; otherwise the profile id is matched. If several
  // match, the last one read wins.
  for (auto& d : applications_of(b, account->uid))
    if ((!r.application_id.empty() && d.id == r.application_id) ||
        (r.application_id.empty() && text_of(d.data, "companyProfileId") == r.profile_id))
      target = std::move(d);
  if (!target) return not_found("No such application.");
  Json data = target->data;
  // Only the options supplied change; a missing or non-object payment is replaced by an empty
  // object first.
  if (r.status) data["status"] = *r.status;
  if (r.review_notes) data["reviewNotes"] = *r.review_notes;
  if (!data.contains("payment") || !data["payment"].is_object()) data["payment"] = Json::object();
  if (r.payment_status) data["payment"]["status"] = *r.payment_status;
  if (r.tlc_enabled) data["payment"]["tlcFunctionsEnabled"] = *r.tlc_enabled;
  // Emptying the documents makes an approved application count as legacy_approval, so the company
  // can submit for that profile again.
  if (r.clear_documents) data["requiredDocuments"] = Json::array();
  // The review time is stamped on every review, even one that changes nothing else.
  data["reviewedAt"] = timestamp_now();
  auto done = store(b, document_of(account->uid, kApplications, target->id), data);
  if (!done.ok()) return done.error();
  return with_id(std::move(data), target->id);
}

// Flags come in flag-value pairs. Exit codes: 2 for usage errors, 1 when the review or backend
// setup fails, 0 on success.
int run_review_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const char* usage =
      "usage: tessaro-backend commercial-review --data DIR --email COMPANY (--application ID | --profile ID)\n"
      "       [--status S] [--notes TEXT] [--payment-status S] [--tlc-enabled true|false] [--clear-documents true]\n";
  std::filesystem::path data = app::default_data_dir();
  Review r;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // A last flag with no value is a usage error.
    if (i + 1 >= args.size()) {
      err << "tessaro-backend commercial-review: " << flag << " needs a value\n" << usage;
      return 2;
    }
    const std::string& value = args[++i];
    // Any value other than "true" sets --tlc-enabled and --clear-documents to false.
    if (flag == "--data") data = value;
    else if (flag == "--email") r.company_email = value;
    else if (flag == "--application") r.application_id = value;
    else if (flag == "--profile") r.profile_id = value;
    else if (flag == "--status") r.status = value;
    else if (flag == "--notes") r.review_notes = value;
    else if (flag == "--payment-status") r.payment_status = value;
    else if (flag == "--tlc-enabled") r.tlc_enabled = value == "true";
    else if (flag == "--clear-documents") r.clear_documents = value == "true";
    else {
      err << "tessaro-backend commercial-review: unknown option " << flag << "\n" << usage;
      return 2;
    }
  }
  // The e-mail plus at least one of the application or profile id is required.
  if (r.company_email.empty() || (r.application_id.empty() && r.profile_id.empty())) {
    err << usage;
    return 2;
  }
  try {
    // Like `user`: no folder lock, writes through SQLite beside a running backend.
    app::BackendConfig config;
    config.data_dir = data;
    config.session_check_ms = 0;
    app::Backend backend(std::move(config));
    auto done = review_application(backend, r);
    if (!done.ok()) {
      err << "tessaro-backend commercial-review: " << done.error().message << "\n";
      return 1;
    }
    // Prints the reviewed document's id and its resulting status.
    out << "reviewed " << done->value("id", "") << " status " << done->value("status", "") << "\n";
    return 0;
  } catch (const std::exception& e) {
    err << "tessaro-backend commercial-review: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tessaro::commercial
