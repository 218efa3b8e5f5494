// Document and collection paths. Input: the path text.
#include <cstdint>
#include <string>

#include "common/json.h"
#include "documents/path.h"
#include "fuzz_check.h"

namespace d = tessaro::documents;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = tessaro::fuzz::as_text(data, size);
  auto path = d::parse_path(text);
  auto doc = d::parse_document_path(text);
  auto col = d::parse_collection_path(text);
  if (!path.ok()) {
    FUZZ_CHECK(path.error().code == "invalid-argument", text);
    FUZZ_CHECK(!doc.ok() && !col.ok(), text);
    // The message goes to the client as JSON.
    (void)tessaro::Json(doc.error().message).dump(-1, ' ', false, tessaro::Json::error_handler_t::replace);
    return 0;
  }
  FUZZ_CHECK(path->str() == text, text);
  FUZZ_CHECK(doc.ok() == path->is_document() && col.ok() == path->is_collection(), text);
  FUZZ_CHECK(path->is_document() != path->is_collection(), text);
  for (const auto& s : path->segments) {
    FUZZ_CHECK(!s.empty() && s != "." && s != "..", text);
    FUZZ_CHECK(s.find('/') == std::string::npos, text);
    for (unsigned char c : s) FUZZ_CHECK(c >= 0x20 && c != 0x7f, text);
  }
  if (path->is_document()) FUZZ_CHECK(path->parent() + "/" + path->id() == text, text);
  // An accepted path is stored and later sent on the wire: it must be valid UTF-8, or every answer
  // that names it fails to encode.
  try {
    (void)tessaro::Json(path->str()).dump();
  } catch (const std::exception& e) {
    tessaro::fuzz::fail(__FILE__, __LINE__, "accepted path cannot be encoded as JSON", e.what());
  }
  return 0;
}
