#pragma once
// Who may reach what: an account reaches users/{its uid}/... (documents and files) and reads the shared
// collections statuses, job-types and vehicle-types. Everything else is refused.
#include <optional>

#include "auth/auth_service.h"
#include "common/result.h"
#include "documents/path.h"

namespace tessaro::access {

enum class Mode { Read, Write };

// Document paths and collection paths (for queries and listeners) alike.
std::optional<Error> check_documents(const auth::Principal& who, const documents::Path& path, Mode mode);
std::optional<Error> check_files(const auth::Principal& who, const documents::Path& path, Mode mode);

}  // namespace tessaro::access
