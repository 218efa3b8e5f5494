#pragma once
// Files the demo seed stores: small generated fixtures and the storage write that answers their
// download address.
#include <string>

#include "app/backend.h"

namespace tessaro::seed {

// A valid one-page PDF showing `line` in Helvetica (its cross-reference offsets computed).
std::string one_page_pdf(const std::string& line);

// Stores `bytes` at `path` and answers its download address on the seed's storage origin. Throws on
// failure: the seed runs in one transaction that a failure rolls back.
std::string store_seed_file(app::Backend& b, const std::string& path, const std::string& bytes, const std::string& type);

}  // namespace tessaro::seed
