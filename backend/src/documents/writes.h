#pragma once
// The writes of a commit and how each one turns a document's old data into its new data.
#include <optional>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "documents/path.h"

namespace tessaro::documents {

constexpr size_t kMaxWritesPerCommit = 500;
constexpr size_t kMaxDocumentBytes = 1024 * 1024;

struct Write {
  enum class Kind { Set, Update, Delete } kind = Kind::Set;
  Path path;
  Json data;       // set: the document data
  bool merge = false;
  Json fields;     // update: {"a.b": value}
};

// Parses {"writes": [...]}: at most 500, each validated (paths, values, sentinels).
Result<std::vector<Write>> parse_writes(const Json& body);

// The document's data after the write; nullopt means the document does not exist afterwards.
// `now` replaces server timestamps. Fails with not-found for an update of a missing document.
// Takes the set's data and the current data instead of copying them.
Result<std::optional<Json>> apply_write(Write&& write, std::optional<Json> current, const Json& now);

}  // namespace tessaro::documents
