/*
 * Gives JSON values document types: scalars and arrays by their JSON kind, and an object holding
 * only "$timestamp", "$geo" or "$ref" as that typed value; any other object is a map, and a map
 * whose only key starts with "$" is wrapped in {"$map": ...}. compare_values orders values first
 * by type rank and then within the type. For scalar types, index_key yields bytes that compare in
 * that same order. The validators check shape, range, depth and where sentinels may appear. The
 * field helpers read and rewrite dotted paths through maps and leave every rewritten level in
 * canonical form.
 */
#include "documents/value.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/text.h"

namespace tessaro::documents {

namespace {

constexpr int64_t kMinSeconds = -62135596800;  // 0001-01-01
constexpr int64_t kMaxSeconds = 253402300799;  // 9999-12-31

// Wrappers are recognised only this way, so {"$geo": ..., "x": 1} has two members and is a plain
// map.
bool single_key(const Json& v, const char* key) { return v.is_object() && v.size() == 1 && v.contains(key); }

double as_double(const Json& v) {
  if (v.is_number_float()) return v.get<double>();
  if (v.is_number_unsigned()) return static_cast<double>(v.get<uint64_t>());
  return static_cast<double>(v.get<int64_t>());
}

// Signed integers always fit; an unsigned one fits only up to INT64_MAX, so 2^63 does not.
bool fits_int64(const Json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return true;
  return v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX);
}

template <class T>
int cmp(const T& a, const T& b) {
  // Uses only operator<, so it serves strings, doubles and integers alike and always yields -1, 0
  // or 1.
  return a < b ? -1 : (b < a ? 1 : 0);
}

// A number as its nearest double and the exact distance to it, so that integers beyond 2^53 and
// doubles compare exactly: the double orders, the remainder breaks ties between equal doubles. The
// distance is below 2^11 and computed in unsigned arithmetic, where it cannot overflow.
struct NumberKey {
  double nearest;
  int64_t remainder;
};

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

NumberKey number_key(const Json& v) {
  // -0.0 compares equal to 0 and becomes +0.0 here; otherwise put_double would give it a different
  // key sorting below +0.0.
  if (v.is_number_float()) return {v.get<double>() == 0 ? 0.0 : v.get<double>(), 0};
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    double nearest = static_cast<double>(u);
    uint64_t base = nearest >= kTwo64 ? 0 : static_cast<uint64_t>(nearest);  // 2^64 wraps to 0
    // For example u = 2^64-1 has nearest 2^64, so base is 0; u - 0 read as int64 is -1, the true
    // distance below 2^64.
    return {nearest, static_cast<int64_t>(u - base)};
  }
  int64_t i = v.get<int64_t>();
  double nearest = static_cast<double>(i);
  // INT64_MAX converts to 2^63, which cannot be cast back to int64, so the base is built directly;
  // 2^63-1 - 2^63 then wraps to -1. Negative bases convert through int64 so the unsigned
  // subtraction still wraps to the right distance.
  uint64_t base = nearest >= kTwo63 ? uint64_t{1} << 63 : static_cast<uint64_t>(static_cast<int64_t>(nearest));
  return {nearest, static_cast<int64_t>(static_cast<uint64_t>(i) - base)};
}

int compare_numbers(const Json& a, const Json& b) {
  // Both operands exact in int64: compared directly. Only doubles and unsigned values past
  // INT64_MAX go through number_key.
  if (fits_int64(a) && fits_int64(b)) return cmp(a.get<int64_t>(), b.get<int64_t>());
  NumberKey x = number_key(a), y = number_key(b);
  if (int c = cmp(x.nearest, y.nearest)) return c;
  return cmp(x.remainder, y.remainder);
}

void put_u64(std::string& out, uint64_t v) {
  // Big-endian, so comparing the bytes in order compares the numbers.
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}
// Two's complement with the sign bit flipped: negative numbers first, in order.
void put_i64(std::string& out, int64_t v) { put_u64(out, static_cast<uint64_t>(v) ^ (uint64_t{1} << 63)); }
// IEEE 754 bits made to compare as unsigned: negatives inverted, positives with the sign bit set.
void put_double(std::string& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // Example: -1.0 (0xBFF0...) inverts to 0x400F..., and 1.0 (0x3FF0...) becomes 0xBFF0..., so
  // every negative lands below every positive, and larger negatives land lower.
  put_u64(out, (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63));
}

}  // namespace

ValueType value_type(const Json& v) {
  // Objects fall out of the switch and are matched against the typed wrappers; any other object is
  // a Map.
  switch (v.type()) {
    case Json::value_t::null: return ValueType::Null;
    case Json::value_t::boolean: return ValueType::Boolean;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return ValueType::Number;
    case Json::value_t::string: return ValueType::String;
    case Json::value_t::array: return ValueType::Array;
    default: break;
  }
  if (single_key(v, "$timestamp")) return ValueType::Timestamp;
  if (single_key(v, "$geo")) return ValueType::GeoPoint;
  if (single_key(v, "$ref")) return ValueType::Reference;
  return ValueType::Map;
}

// The rank is the enum's value, so the declaration order of ValueType is the order between types.
int type_rank(ValueType t) { return static_cast<int>(t); }
// Every type declared from GeoPoint onward counts as complex.
bool is_complex_rank(int rank) { return rank >= type_rank(ValueType::GeoPoint); }

Timestamp timestamp_of(const Json& v) {
  const Json& t = v.at("$timestamp");
  // The caller must pass a timestamp value; missing seconds or nanos read as 0.
  return {t.value("seconds", int64_t{0}), t.value("nanos", int32_t{0})};
}

Json make_timestamp(Timestamp t) { return Json{{"$timestamp", {{"seconds", t.seconds}, {"nanos", t.nanos}}}}; }

const Json* map_fields(const Json& v) {
  // Typed wrappers and non-objects return nullptr; {"$map": {...}} is a Map, so its inner object
  // is returned.
  if (!v.is_object() || value_type(v) != ValueType::Map) return nullptr;
  if (single_key(v, "$map")) return &v.at("$map");
  return &v;
}

Json* map_fields(Json& v) {
  if (!v.is_object() || value_type(v) != ValueType::Map) return nullptr;
  if (single_key(v, "$map")) return &v.at("$map");
  return &v;
}

Json canonical_map(Json fields) {
  // {"$geo": 1} becomes {"$map": {"$geo": 1}}, so it is not read back as a geo point; an empty map
  // is returned unchanged.
  if (fields.size() == 1 && fields.begin().key().starts_with("$")) return Json{{"$map", std::move(fields)}};
  return fields;
}

int compare_values(const Json& a, const Json& b) {
  ValueType ta = value_type(a), tb = value_type(b);
  // Across types only the rank counts: every number sorts before every string, whatever their
  // contents.
  if (ta != tb) return cmp(type_rank(ta), type_rank(tb));
  switch (ta) {
    case ValueType::Null: return 0;
    case ValueType::Boolean: return cmp(a.get<bool>(), b.get<bool>());
    case ValueType::Number: return compare_numbers(a, b);
    case ValueType::Timestamp: {
      Timestamp x = timestamp_of(a), y = timestamp_of(b);
      if (int c = cmp(x.seconds, y.seconds)) return c;
      return cmp(x.nanos, y.nanos);
    }
    case ValueType::String: return cmp(a.get_ref<const std::string&>(), b.get_ref<const std::string&>());
    case ValueType::Reference:
      return cmp(a.at("$ref").get_ref<const std::string&>(), b.at("$ref").get_ref<const std::string&>());
    case ValueType::GeoPoint: {
      const Json &x = a.at("$geo"), &y = b.at("$geo");
      if (int c = compare_numbers(x.at("latitude"), y.at("latitude"))) return c;
      return compare_numbers(x.at("longitude"), y.at("longitude"));
    }
    case ValueType::Array: {
      // Element by element, then by length: [1] < [1, 2] and [1, 5] > [1, 2, 3].
      size_t n = std::min(a.size(), b.size());
      for (size_t i = 0; i < n; ++i)
        if (int c = compare_values(a[i], b[i])) return c;
      return cmp(a.size(), b.size());
    }
    case ValueType::Map: {
      // Pairs are compared key first, then value, in iteration order; a map that is a prefix of
      // the other sorts first.
      const Json &x = *map_fields(a), &y = *map_fields(b);
      auto i = x.begin(), j = y.begin();  // keys are sorted
      for (; i != x.end() && j != y.end(); ++i, ++j) {
        if (int c = cmp(i.key(), j.key())) return c;
        if (int c = compare_values(i.value(), j.value())) return c;
      }
      return cmp(x.size(), y.size());
    }
  }
  return 0;
}

// Equality follows ordering, so 1 and 1.0 are equal: both have nearest 1.0 and remainder 0.
bool values_equal(const Json& a, const Json& b) { return compare_values(a, b) == 0; }

// The sentinel's inner value must be exactly true; {"$serverTimestamp": 1} is not a sentinel.
bool is_server_timestamp(const Json& v) { return single_key(v, "$serverTimestamp") && v.at("$serverTimestamp") == true; }
bool is_delete_sentinel(const Json& v) { return single_key(v, "$delete") && v.at("$delete") == true; }

std::optional<std::string> validate_value(const Json& v, Sentinels allowed, int depth) {
  // Each array element or map member adds one level of depth.
  if (depth > kMaxValueDepth) return "values are nested too deeply (at most 20 levels)";
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_float:
    case Json::value_t::string: return std::nullopt;
    case Json::value_t::number_unsigned:
      // Accepted integers therefore always fit int64, which the fast path of compare_numbers
      // relies on.
      return fits_int64(v) ? std::nullopt : std::optional<std::string>("integer out of range");
    case Json::value_t::array:
      for (const Json& e : v) {
        if (e.is_array()) return "arrays cannot directly contain arrays";
        // Elements are checked with Sentinels::None, so no sentinel may sit inside an array.
        if (auto err = validate_value(e, Sentinels::None, depth + 1)) return err;
      }
      return std::nullopt;
    case Json::value_t::object: break;
    default: return "unsupported value";
  }
  // Only a single-member object whose key starts with "$" is a typed value or sentinel; an unknown
  // "$" key is rejected rather than treated as a map.
  if (v.size() == 1 && v.begin().key().starts_with("$")) {
    const std::string& key = v.begin().key();
    const Json& inner = v.begin().value();
    if (key == "$timestamp") {
      if (!inner.is_object() || !inner.contains("seconds") || !fits_int64(inner["seconds"]) ||
          (inner.contains("nanos") && !fits_int64(inner["nanos"])) || inner.size() > 2)
        return "a timestamp is {\"$timestamp\": {\"seconds\": integer, \"nanos\": integer}}";
      int64_t s = inner["seconds"].get<int64_t>();
      int64_t n = inner.value("nanos", int64_t{0});
      // nanos must be 0 to 999999999.
      if (s < kMinSeconds || s > kMaxSeconds || n < 0 || n > 999999999) return "timestamp out of range";
      return std::nullopt;
    }
    if (key == "$geo") {
      if (!inner.is_object() || inner.size() != 2 || !inner.contains("latitude") || !inner.contains("longitude") ||
          !inner["latitude"].is_number() || !inner["longitude"].is_number())
        return "a geo point is {\"$geo\": {\"latitude\": number, \"longitude\": number}}";
      double lat = as_double(inner["latitude"]), lng = as_double(inner["longitude"]);
      // Written as negated ranges, so NaN coordinates are rejected too.
      if (!(lat >= -90 && lat <= 90) || !(lng >= -180 && lng <= 180)) return "geo point out of range";
      return std::nullopt;
    }
    if (key == "$ref") {
      if (!inner.is_string()) return "a reference is {\"$ref\": \"collection/document\"}";
      auto segments = text::split(inner.get<std::string>(), '/');
      // An even number of segments names a document: "users/alice" passes and "users" fails.
      if (segments.size() % 2 != 0) return "a reference must name a document";
      for (const auto& s : segments)
        if (s.empty() || s == "." || s == "..") return "a reference must name a document";
      return std::nullopt;
    }
    if (key == "$map") {
      // The inner object is checked like a plain map and passes the caller's sentinel permission
      // down.
      if (!inner.is_object()) return "$map must hold an object";
      for (auto it = inner.begin(); it != inner.end(); ++it) {
        if (it.key().empty()) return "field names cannot be empty";
        if (auto err = validate_value(it.value(), allowed, depth + 1)) return err;
      }
      return std::nullopt;
    }
    if (key == "$serverTimestamp") {
      if (allowed == Sentinels::None || inner != true) return "$serverTimestamp is only allowed as a written field value";
      return std::nullopt;
    }
    if (key == "$delete") {
      if (allowed != Sentinels::ServerTimestampAndDelete || inner != true)
        return "$delete is only allowed in update and merge writes";
      return std::nullopt;
    }
    return "unknown typed value " + key + " (wrap a map whose only key starts with $ in {\"$map\": ...})";
  }
  // A plain map: every member name must be non-empty, and member values may use the caller's
  // sentinels.
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it.key().empty()) return "field names cannot be empty";
    if (auto err = validate_value(it.value(), allowed, depth + 1)) return err;
  }
  return std::nullopt;
}

std::optional<std::string> validate_document_data(const Json& data, Sentinels allowed) {
  // Typed values such as a timestamp cannot be document data, but a $map-wrapped top level can.
  if (!data.is_object() || value_type(data) != ValueType::Map) return "document data must be a map";
  return validate_value(data, allowed);
}

std::optional<std::string> validate_field_path(std::string_view path) {
  if (path.empty()) return "field path cannot be empty";
  if (path.size() > 1500) return "field path too long";
  // Each dot-separated part must be non-empty, so "a..b" is rejected.
  for (const auto& part : text::split(path, '.'))
    if (part.empty()) return "field path \"" + std::string(path) + "\" has an empty part";
  return std::nullopt;
}

// Called per document and filter by queries and listeners: walks the parts without allocating.
const Json* get_field(const Json& data, std::string_view path) {
  const Json* current = &data;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Each step passes through map_fields, so a $map wrapper is transparent, but arrays and typed
    // values end the walk with nullptr.
    const Json* fields = map_fields(*current);
    if (!fields) return nullptr;
    auto it = fields->find(part);
    if (it == fields->end()) return nullptr;
    current = &*it;
    if (dot == std::string_view::npos) return current;
    start = dot + 1;
  }
}

namespace {

void set_parts(Json& node, const std::vector<std::string>& parts, size_t i, Json& value, bool remove) {
  // Removing through a missing part or a non-map leaves the document unchanged.
  if (remove && !map_fields(node)) return;
  // Works on a copy of this level's members and writes it back at the end through canonical_map.
  Json fields = map_fields(node) ? *map_fields(node) : Json::object();
  if (i + 1 == parts.size()) {
    if (remove)
      fields.erase(parts[i]);
    else
      fields[parts[i]] = std::move(value);
  } else {
    auto it = fields.find(parts[i]);
    if (it == fields.end()) {
      if (remove) return;
      // Setting "a.b" on {"a": 5} replaces 5 with {"b": ...}, because a non-map value yields an
      // empty member set one level down.
      fields[parts[i]] = Json::object();
    }
    set_parts(fields[parts[i]], parts, i + 1, value, remove);
  }
  // Removing "a.b" from {"a": {"b": 1}} leaves {"a": {}}; empty maps are kept.
  node = canonical_map(std::move(fields));
}

}  // namespace

void set_field(Json& data, std::string_view path, Json value) {
  set_parts(data, text::split(path, '.'), 0, value, false);
}

void remove_field(Json& data, std::string_view path) {
  // Never read, because set_parts only moves the value when it is not removing.
  Json unused;
  set_parts(data, text::split(path, '.'), 0, unused, true);
}

void resolve_server_timestamps(Json& v, const Json& now) {
  // Replaces sentinels at any depth, including inside arrays and $map wrappers.
  if (is_server_timestamp(v)) {
    v = now;
    return;
  }
  if (v.is_array() || v.is_object())
    for (auto& e : v) resolve_server_timestamps(e, now);
}

Json plain_value(const Json& v) {
  // The result drops the types: a reference becomes a bare string and a geo point a plain object.
  switch (value_type(v)) {
    case ValueType::Timestamp: {
      Timestamp t = timestamp_of(v);
      return Json{{"_seconds", t.seconds}, {"_nanoseconds", t.nanos}};
    }
    case ValueType::GeoPoint: return v.at("$geo");
    case ValueType::Reference: return v.at("$ref");
    case ValueType::Array: {
      Json out = Json::array();
      for (const Json& e : v) out.push_back(plain_value(e));
      return out;
    }
    case ValueType::Map: {
      Json out = Json::object();
      const Json& fields = *map_fields(v);
      for (auto it = fields.begin(); it != fields.end(); ++it) out[it.key()] = plain_value(it.value());
      return out;
    }
    default: return v;
  }
}

std::string index_key(const Json& v) {
  ValueType t = value_type(v);
  // The rank byte comes first, so keys of different types order by rank, as compare_values does.
  std::string key(1, static_cast<char>(type_rank(t)));
  switch (t) {
    case ValueType::Boolean: key.push_back(v.get<bool>() ? 1 : 0); break;
    case ValueType::Number: {
      NumberKey n = number_key(v);
      // A number key is the rank byte, 8 bytes of double and 8 bytes of remainder; 1 and 1.0 get
      // identical keys.
      put_double(key, n.nearest);
      put_i64(key, n.remainder);
      break;
    }
    case ValueType::Timestamp: {
      Timestamp ts = timestamp_of(v);
      put_i64(key, ts.seconds);
      put_u64(key, static_cast<uint64_t>(ts.nanos));
      break;
    }
    // A string key is the raw bytes after the rank, so "ab" sorts before "b".
    case ValueType::String: key += v.get_ref<const std::string&>(); break;
    case ValueType::Reference: key += v.at("$ref").get_ref<const std::string&>(); break;
    default: break;  // null: the rank alone; geo points, arrays and maps: ordered in memory
  }
  return key;
}

}  // namespace tessaro::documents
