#pragma once
// Who may reach what from a client (HTTP routes and listeners). An account reads its own tree
// users/{its uid}/... and the shared collections statuses, job-types and vehicle-types; inside its tree
// it writes only what the collection table in rules.cc allows. The seed, the `user` command and the
// company API write through the document store and are not subject to these rules.
#include <functional>
#include <optional>

#include "auth/auth_service.h"
#include "common/result.h"
#include "documents/path.h"
#include "documents/writes.h"

namespace tessaro::access {

enum class Mode { Read, Write };

// Document paths and collection paths (for queries and listeners) alike. A Write here is a write of
// whole documents (set, delete); a commit goes through check_write, which also knows update fields.
std::optional<Error> check_documents(const auth::Principal& who, const documents::Path& path, Mode mode);

// Whether a document exists now. Field-limited collections change existing documents only, so a merge
// set there needs to know whether it would create one.
using DocumentExists = std::function<bool(const documents::Path&)>;

// One write of a client commit.
std::optional<Error> check_write(const auth::Principal& who, const documents::Write& write,
                                 const DocumentExists& exists);

// The folder named after an account's e-mail: trimmed, lower-cased, '/' and '\\' made '-'.
std::string email_folder(std::string_view email);

// Files: an account's own tree, and its e-mail folder once the e-mail is verified.
std::optional<Error> check_files(const auth::Principal& who, const documents::Path& path, Mode mode);

}  // namespace tessaro::access
