#pragma once
// Commercial partner applications of a company: drafts (form data and draft documents, never a
// signature), submissions re-checked against what the console promises, and the operator's review.
// Stored under users/{uid}/commercial-partner-applications and .../commercial-partner-drafts, which
// clients read and only the server writes.
#include <optional>
#include <string>
#include <vector>

#include "app/backend.h"
#include "common/json.h"
#include "common/result.h"

namespace tessaro::commercial {

constexpr const char* kApplications = "commercial-partner-applications";
constexpr const char* kDrafts = "commercial-partner-drafts";
constexpr int64_t kMaxDocumentBytes = 15LL * 1024 * 1024;
constexpr int64_t kMaxTotalBytes = 40LL * 1024 * 1024;

// The seven document keys, in the one order of checks, manifests and package pages.
const std::vector<std::string>& document_keys();

// The caller: its uid is the company; its verified e-mail names its file folder.
struct Caller {
  std::string uid;
  std::string email;
  bool email_verified = false;
};

// Lower-case hexadecimal SHA-256 of bytes, and of the compact JSON [{"key","sha256"}, ...] of a manifest.
std::string sha256_hex(std::string_view bytes);
std::string manifest_sha256(const Json& manifest);

// The applications of the company, newest first ({applications: [...]}).
Json list_applications(app::Backend& backend, const std::string& uid);
// {draft: ... or null}.
Json get_draft(app::Backend& backend, const std::string& uid, const std::string& profile_id);
// Stores the draft without signature name, date and consent; answers {draft}.
Result<Json> put_draft(app::Backend& backend, const Caller& caller, const std::string& profile_id, const Json& body);
// Re-checks and stores a submission; answers {application}. 409 while the profile's application awaits review.
Result<Json> submit_application(app::Backend& backend, const Caller& caller, const Json& body);

// The operator's review of one application (found by id, or by its company profile).
struct Review {
  std::string company_email;
  std::string application_id;
  std::string profile_id;
  std::optional<std::string> status;
  std::optional<std::string> review_notes;
  std::optional<std::string> payment_status;
  std::optional<bool> tlc_enabled;
  bool clear_documents = false;  // makes an approval a legacy one (documents never filed)
};
Result<Json> review_application(app::Backend& backend, const Review& review);

// `tessaro-backend commercial-review ...`.
int run_review_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tessaro::commercial
