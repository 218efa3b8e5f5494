// Write validation and application. Input: a commit body {"writes": [...]} as JSON, then optionally
// the current document data on the next line; every parsed write is applied to it in order.
#include <cstdint>
#include <optional>
#include <string>

#include "documents/value.h"
#include "documents/writes.h"
#include "fuzz_check.h"

using tessaro::Json;
namespace d = tessaro::documents;

namespace {

// No sentinel may survive into stored data.
bool has_sentinel(const Json& v) {
  if (d::is_server_timestamp(v) || d::is_delete_sentinel(v)) return true;
  if (v.is_array() || v.is_object())
    for (const auto& e : v)
      if (has_sentinel(e)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = tessaro::fuzz::as_text(data, size);
  size_t nl = input.find('\n');
  std::string body_text(input.substr(0, nl));
  Json body = Json::parse(body_text, nullptr, false);
  if (body.is_discarded()) return 0;
  auto writes = d::parse_writes(body);
  if (!writes.ok()) {
    FUZZ_CHECK(writes.error().code == "invalid-argument", body_text);
    return 0;
  }
  FUZZ_CHECK(writes->size() <= d::kMaxWritesPerCommit, body_text);

  std::optional<Json> current;
  if (nl != std::string_view::npos) {
    Json doc = Json::parse(input.substr(nl + 1), nullptr, false);
    if (!doc.is_discarded() && !d::validate_document_data(doc, d::Sentinels::None)) current = std::move(doc);
  }
  const Json now = d::make_timestamp({1800000000, 5});
  for (d::Write w : *writes) {
    FUZZ_CHECK(w.path.is_document(), body_text);
    const auto kind = w.kind;
    auto next = d::apply_write(std::move(w), current, now);
    if (!next.ok()) {
      FUZZ_CHECK(next.error().code == "not-found" && kind == d::Write::Kind::Update && !current, body_text);
      continue;
    }
    current = std::move(next.value());
    if (!current) continue;
    // What a commit stores is a valid document: a map within the depth limit, no sentinels left.
    auto invalid = d::validate_document_data(*current, d::Sentinels::None);
    FUZZ_CHECK(!invalid, body_text + " -> " + *invalid);
    FUZZ_CHECK(!has_sentinel(*current), body_text);
    (void)current->dump();
  }
  return 0;
}
