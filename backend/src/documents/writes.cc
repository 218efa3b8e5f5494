/*
 * Turns a commit body into validated Write records and applies one write to a document's current
 * data. parse_writes walks the "writes" array and hands each entry to parse_write, which checks
 * the path, the op and the values with their allowed sentinels before copying anything.
 * apply_write then builds the new data: a delete yields no document, a plain set replaces it, a
 * merge set goes through merge_into, and an update sets or removes dotted paths. Server timestamps
 * are resolved last, so every kind of write sees the same `now`.
 */
#include "documents/writes.h"

#include <algorithm>

#include "documents/value.h"

namespace tessaro::documents {

namespace {

Result<Write> parse_write(const Json& w) {
  if (!w.is_object() || !w.contains("op") || !w["op"].is_string() || !w.contains("path") || !w["path"].is_string())
    return invalid_argument("each write is {op, path, ...}");
  Write write;
  auto path = parse_document_path(w["path"].get<std::string>());
  if (!path.ok()) return path.error();
  write.path = std::move(path.value());
  const std::string& op = w["op"].get_ref<const std::string&>();
  if (op == "set") {
    write.kind = Write::Kind::Set;
    // A null "merge" counts as absent, which leaves merge false.
    if (auto m = w.find("merge"); m != w.end() && !m->is_null()) {
      if (!m->is_boolean()) return invalid_argument("\"merge\" must be true or false");
      write.merge = m->get<bool>();
    }
    if (!w.contains("data")) return invalid_argument("set needs \"data\"");
    // Only a merge set may carry $delete, because its map values are merged field by field, while
    // a plain set replaces the whole document.
    if (auto err = validate_document_data(
            w["data"], write.merge ? Sentinels::ServerTimestampAndDelete : Sentinels::ServerTimestamp))
      return invalid_argument(*err);
    write.data = w["data"];  // copied once validated: bounded in depth
  } else if (op == "update") {
    write.kind = Write::Kind::Update;
    if (!w.contains("fields") || !w["fields"].is_object()) return invalid_argument("update needs \"fields\"");
    const Json& fields = w["fields"];
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (auto err = validate_field_path(it.key())) return invalid_argument(*err);
      // The path's parts are levels of the document: "a.b" puts the value at depth 2.
      int depth = static_cast<int>(std::count(it.key().begin(), it.key().end(), '.')) + 1;
      // For example, "a.b.c" sits at depth 3; a path with 20 dots reaches 21 and is rejected.
      if (depth > kMaxValueDepth) return invalid_argument("field path \"" + it.key() + "\" is deeper than 20 levels");
      // $delete stands for a whole field: only as the value of a path, never inside it.
      if (is_delete_sentinel(it.value())) continue;
      if (auto err = validate_value(it.value(), Sentinels::ServerTimestamp, depth)) return invalid_argument(*err);
    }
    write.fields = fields;
  } else if (op == "delete") {
    write.kind = Write::Kind::Delete;
  } else {
    return invalid_argument("unknown write op \"" + op + "\" (set, update or delete)");
  }
  return write;
}

// merge: true applies every leaf of `incoming` onto `target`, recursing into maps.
void merge_into(Json& target, const Json& incoming) {
  // Starts from the target's existing fields, or from none when the target is not a map, so
  // merging onto a scalar replaces it.
  Json fields = map_fields(target) ? *map_fields(target) : Json::object();
  const Json& in = *map_fields(incoming);
  for (auto it = in.begin(); it != in.end(); ++it) {
    if (is_delete_sentinel(it.value())) {
      fields.erase(it.key());
    } else if (!is_server_timestamp(it.value()) && map_fields(it.value()) && !map_fields(it.value())->empty()) {
      // A map merges into what is there (a non-map is replaced), so $delete inside it never lands.
      Json& target_field = fields[it.key()];
      if (!map_fields(target_field)) target_field = Json::object();
      merge_into(target_field, it.value());
    } else {
      // An empty map, a server timestamp sentinel or any other value replaces the field outright.
      fields[it.key()] = it.value();
    }
  }
  // Re-wrapped so that a merged object shaped like a typed value still reads as a map.
  target = canonical_map(std::move(fields));
}

}  // namespace

Result<std::vector<Write>> parse_writes(const Json& body) {
  if (!body.is_object() || !body.contains("writes") || !body["writes"].is_array())
    return invalid_argument("commit body is {\"writes\": [...]}");
  const Json& list = body["writes"];
  // Checked before any write is parsed, so an oversized batch fails without per-write work.
  if (list.size() > kMaxWritesPerCommit)
    return invalid_argument("a batch holds at most 500 writes (got " + std::to_string(list.size()) + ")");
  std::vector<Write> writes;
  writes.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    auto w = parse_write(list[i]);
    // Keeps the error code and prefixes the failing write's index, e.g. "write 3: set needs
    // \"data\"".
    if (!w.ok()) return Error{w.error().code, "write " + std::to_string(i) + ": " + w.error().message};
    writes.push_back(std::move(w.value()));
  }
  return writes;
}

Result<std::optional<Json>> apply_write(Write&& write, std::optional<Json> current, const Json& now) {
  Json next;
  switch (write.kind) {
    // A delete ignores the current data, and deleting a document that does not exist also yields
    // no document.
    case Write::Kind::Delete: return std::optional<Json>();
    case Write::Kind::Set:
      if (write.merge) {
        // A merge onto a document that does not exist starts from an empty map.
        next = current ? std::move(*current) : Json::object();
        merge_into(next, write.data);
      } else {
        next = std::move(write.data);
      }
      break;
    case Write::Kind::Update:
      if (!current) return not_found("no document to update: " + write.path.str());
      next = std::move(*current);
      for (auto it = write.fields.begin(); it != write.fields.end(); ++it) {
        // A $delete value removes the path; any other value, validated during parsing, is written
        // through set_field.
        if (is_delete_sentinel(it.value()))
          remove_field(next, it.key());
        else
          set_field(next, it.key(), it.value());
      }
      break;
  }
  // Runs for both set kinds and for update, so sentinels from each become `now` before the data is
  // returned.
  resolve_server_timestamps(next, now);
  return std::optional<Json>(std::move(next));
}

}  // namespace tessaro::documents
