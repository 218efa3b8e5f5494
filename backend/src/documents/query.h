#pragma once
// Queries over one collection: filters, a single-field order and a limit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "documents/path.h"

namespace tessaro::documents {

enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, In, ArrayContains };

struct Filter {
  std::string field;
  Op op = Op::Equal;
  Json value;
};

struct Query {
  Path collection;
  std::vector<Filter> where;
  std::optional<std::string> order_field;
  bool descending = false;
  std::optional<int64_t> limit;

  // The explicit order, else the field of an inequality filter (whose results come ordered by it).
  std::optional<std::string> effective_order() const;
};

// Parses {collection, where: [{field, op, value}], orderBy: {field, direction}, limit}.
Result<Query> parse_query(const Json& body);

bool filter_matches(const Filter& filter, const Json& data);
bool query_matches(const Query& query, const Json& data);

struct Document {
  std::string path;
  std::string id;
  Json data;  // object
};

// Query order: the order field's value (direction applied), then the document id in the same direction.
bool query_less(const Query& query, const Document& a, const Document& b);

// Wire form {"id", "path", "exists", "data"}.
Json document_json(const Document& doc);
Json missing_document_json(const Path& path);

}  // namespace tessaro::documents
