// Query validation and evaluation. Input: a query body as JSON, then optionally newline-separated
// document data maps that the parsed query is evaluated and sorted over.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "documents/query.h"
#include "documents/value.h"
#include "fuzz_check.h"

using tessaro::Json;
namespace d = tessaro::documents;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = tessaro::fuzz::as_text(data, size);
  size_t nl = input.find('\n');
  // With no newline, nl is npos and the whole input is the query body.
  std::string body_text(input.substr(0, nl));
  Json body = Json::parse(body_text, nullptr, false);
  // Parsing with exceptions off yields a discarded value for non-JSON, which is skipped without a
  // check.
  if (body.is_discarded()) return 0;
  auto query = d::parse_query(body);
  // A rejected query may fail only with invalid-argument, never another code.
  if (!query.ok()) {
    FUZZ_CHECK(query.error().code == "invalid-argument", body_text);
    return 0;
  }
  FUZZ_CHECK(query->collection.is_collection(), body_text);
  // Accepted queries keep at most 30 filters, and a limit, if present, of at least 1.
  FUZZ_CHECK(query->where.size() <= 30, body_text);
  FUZZ_CHECK(!query->limit || *query->limit >= 1, body_text);
  for (const auto& f : query->where) {
    FUZZ_CHECK(!d::validate_field_path(f.field), body_text);
    FUZZ_CHECK(!d::validate_value(f.value, d::Sentinels::None), body_text);
  }
  if (nl == std::string_view::npos) return 0;

  std::vector<d::Document> docs;
  size_t start = nl + 1;
  // The "<=" lets a trailing newline yield a last, empty line. Capping at 32 documents keeps the
  // pairwise loop below to at most 1024 pairs.
  while (start <= input.size() && docs.size() < 32) {
    size_t end = input.find('\n', start);
    std::string line(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    Json doc = Json::parse(line, nullptr, false);
    if (!doc.is_discarded() && !d::validate_document_data(doc, d::Sentinels::None)) {
      // Ids count only the documents kept, so lines that fail validation leave no gaps: d0 has
      // path "c/d0", then d1.
      std::string id = "d" + std::to_string(docs.size());
      docs.push_back({"c/" + id, id, std::move(doc)});
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::vector<d::Document> matched;
  for (const auto& doc : docs)
    if (d::query_matches(*query, doc.data)) matched.push_back(doc);
  // query_less is a strict weak order: irreflexive and asymmetric on every pair.
  for (const auto& a : matched) {
    FUZZ_CHECK(!d::query_less(*query, a, a), body_text);
    for (const auto& b : matched)
      FUZZ_CHECK(!(d::query_less(*query, a, b) && d::query_less(*query, b, a)), body_text);
  }
  // Sorting with a comparator that is not a strict weak order is undefined behaviour, so the
  // checks above must run first.
  std::sort(matched.begin(), matched.end(),
            [&](const d::Document& a, const d::Document& b) { return d::query_less(*query, a, b); });
  // Every matched document must serialise after sorting.
  for (const auto& doc : matched) (void)d::document_json(doc).dump();
  return 0;
}
