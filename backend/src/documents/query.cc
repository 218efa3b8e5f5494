/*
 * Reads a JSON query body into a Query (a collection, up to 30 filters, at most one order field
 * with a direction, and a positive limit) and evaluates queries against document data.
 * query_matches requires every filter to pass and the effective order field to exist, while
 * query_less sorts by that field and breaks ties by id. The effective order is the explicit
 * orderBy field, or else the field of the first inequality filter. document_json and
 * missing_document_json give a document's wire form.
 */
#include "documents/query.h"

#include "documents/value.h"

namespace tessaro::documents {

namespace {

std::optional<Op> parse_op(const std::string& op) {
  if (op == "==") return Op::Equal;
  if (op == "!=") return Op::NotEqual;
  if (op == "<") return Op::Less;
  if (op == "<=") return Op::LessEqual;
  if (op == ">") return Op::Greater;
  if (op == ">=") return Op::GreaterEqual;
  if (op == "in") return Op::In;
  if (op == "array-contains") return Op::ArrayContains;
  return std::nullopt;
}

// NotEqual and the four range operators count as inequalities; only Equal, In and ArrayContains do
// not.
bool is_inequality(Op op) { return op != Op::Equal && op != Op::In && op != Op::ArrayContains; }

}  // namespace

std::optional<std::string> Query::effective_order() const {
  if (order_field) return order_field;
  // With no orderBy, where [{a == 1}, {b > 2}, {c < 3}] orders by "b", the first inequality in
  // filter order.
  for (const auto& f : where)
    if (is_inequality(f.op)) return f.field;
  return std::nullopt;
}

Result<Query> parse_query(const Json& body) {
  if (!body.is_object()) return invalid_argument("query must be a JSON object");
  Query q;
  auto col = body.find("collection");
  if (col == body.end() || !col->is_string()) return invalid_argument("query needs a \"collection\" path");
  auto path = parse_collection_path(col->get<std::string>());
  if (!path.ok()) return path.error();
  q.collection = std::move(path.value());

  // A null "where" is treated like an absent one.
  if (auto w = body.find("where"); w != body.end() && !w->is_null()) {
    if (!w->is_array()) return invalid_argument("\"where\" must be a list of {field, op, value}");
    if (w->size() > 30) return invalid_argument("at most 30 filters per query");
    for (const Json& f : *w) {
      if (!f.is_object() || !f.contains("field") || !f["field"].is_string() || !f.contains("op") ||
          !f["op"].is_string() || !f.contains("value"))
        return invalid_argument("each filter is {field, op, value}");
      Filter filter;
      filter.field = f["field"].get<std::string>();
      if (auto err = validate_field_path(filter.field)) return invalid_argument(*err);
      auto op = parse_op(f["op"].get<std::string>());
      if (!op) return invalid_argument("unknown operator \"" + f["op"].get<std::string>() + "\"");
      filter.op = *op;
      filter.value = f["value"];
      if (auto err = validate_value(filter.value, Sentinels::None)) return invalid_argument(*err);
      // Runs after validate_value, so this only adds the shape rule for "in": a list holding 1 to
      // 30 values.
      if (filter.op == Op::In && (!filter.value.is_array() || filter.value.empty() || filter.value.size() > 30))
        return invalid_argument("\"in\" needs a list of 1 to 30 values");
      q.where.push_back(std::move(filter));
    }
  }

  if (auto o = body.find("orderBy"); o != body.end() && !o->is_null()) {
    const Json* order = &*o;
    // orderBy may be a single object or a list of at most one; an empty list leaves the query
    // unordered.
    if (order->is_array()) {
      if (order->size() > 1) return invalid_argument("ordering by more than one field is not supported");
      if (order->empty()) order = nullptr;
      else order = &(*order)[0];
    }
    if (order) {
      if (!order->is_object() || !order->contains("field") || !(*order)["field"].is_string())
        return invalid_argument("\"orderBy\" is {field, direction}");
      q.order_field = (*order)["field"].get<std::string>();
      if (auto err = validate_field_path(*q.order_field)) return invalid_argument(*err);
      // direction defaults to "asc"; any other value, including a non-string, is refused.
      Json direction = order->value("direction", Json("asc"));
      if (direction != "asc" && direction != "desc") return invalid_argument("direction is \"asc\" or \"desc\"");
      q.descending = direction == "desc";
    }
  }

  if (auto l = body.find("limit"); l != body.end() && !l->is_null()) {
    // Values such as 0, -3 or 2.5 are refused.
    if (!l->is_number_integer() || l->get<int64_t>() < 1) return invalid_argument("\"limit\" must be a positive integer");
    q.limit = l->get<int64_t>();
  }
  return q;
}

bool filter_matches(const Filter& f, const Json& data) {
  const Json* v = get_field(data, f.field);
  // A missing field fails every operator, including !=.
  if (!v) return false;
  switch (f.op) {
    case Op::Equal: return values_equal(*v, f.value);
    case Op::NotEqual: return !values_equal(*v, f.value);
    case Op::In:
      for (const Json& candidate : f.value)
        if (values_equal(*v, candidate)) return true;
      return false;
    case Op::ArrayContains:
      if (!v->is_array()) return false;
      for (const Json& e : *v)
        if (values_equal(e, f.value)) return true;
      return false;
    default: break;
  }
  // Ranges only compare values of the same type.
  if (type_rank(value_type(*v)) != type_rank(value_type(f.value))) return false;
  int c = compare_values(*v, f.value);
  switch (f.op) {
    case Op::Less: return c < 0;
    case Op::LessEqual: return c <= 0;
    case Op::Greater: return c > 0;
    case Op::GreaterEqual: return c >= 0;
    default: return false;
  }
}

bool query_matches(const Query& q, const Json& data) {
  for (const auto& f : q.where)
    if (!filter_matches(f, data)) return false;
  // With orderBy "age", a document that has no "age" field is left out even if all its filters
  // pass.
  if (auto order = q.effective_order())
    if (!get_field(data, *order)) return false;
  return true;
}

bool query_less(const Query& q, const Document& a, const Document& b) {
  int c = 0;
  if (auto order = q.effective_order()) {
    const Json* x = get_field(a.data, *order);
    const Json* y = get_field(b.data, *order);
    // If either document lacks the order field, c stays 0 and the ids decide.
    if (x && y) c = compare_values(*x, *y);
  }
  // Equal order values fall back to id order, e.g. two scores of 5 with ids "a" and "b" put "a"
  // first.
  if (c == 0) c = a.id < b.id ? -1 : (b.id < a.id ? 1 : 0);
  // Descending reverses both the field order and the id tie-break.
  return q.descending ? c > 0 : c < 0;
}

Json document_json(const Document& doc) {
  // Only existing documents carry "data"; the missing form has "exists": false and no data member.
  return Json{{"id", doc.id}, {"path", doc.path}, {"exists", true}, {"data", doc.data}};
}

Json missing_document_json(const Path& path) {
  return Json{{"id", path.id()}, {"path", path.str()}, {"exists", false}};
}

}  // namespace tessaro::documents
