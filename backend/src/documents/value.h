#pragma once
// The document value model on top of its JSON wire encoding (docs/local-backend.md "Typed values").
// Values are kept in that encoding everywhere (wire, storage, listeners); these functions give it types,
// a total order and type-strict equality.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace tessaro::documents {

enum class ValueType { Null, Boolean, Number, Timestamp, String, Reference, GeoPoint, Array, Map };

// Assumes a validated value.
ValueType value_type(const Json& value);
// Rank of the type in the cross-type order: null < boolean < number < timestamp < string < reference
// < geo point < array < map.
int type_rank(ValueType type);

// Total order over values; integers and doubles compare as numbers.
int compare_values(const Json& a, const Json& b);
// Type-strict equality: the text "1042" never equals the number 1042.
bool values_equal(const Json& a, const Json& b);

// Checks a value received from a client; `depth` is how deep the value sits in its document (a
// top-level field's value is at 1). Sentinels ($serverTimestamp, $delete) only where allowed:
// $serverTimestamp as any value outside arrays; $delete as a map value of a merge set (`allowed`
// passes into maps, never into arrays). An update's top-level $delete is checked by the caller.
enum class Sentinels { None, ServerTimestamp, ServerTimestampAndDelete };
constexpr int kMaxValueDepth = 20;
std::optional<std::string> validate_value(const Json& value, Sentinels allowed, int depth = 0);
std::optional<std::string> validate_document_data(const Json& data, Sentinels allowed);

bool is_server_timestamp(const Json& value);
bool is_delete_sentinel(const Json& value);

struct Timestamp {
  int64_t seconds = 0;
  int32_t nanos = 0;
};
Json make_timestamp(Timestamp t);
Timestamp timestamp_of(const Json& value);

// The fields of a map value (unwrapping {"$map": {...}}); nullptr when the value is not a map.
const Json* map_fields(const Json& value);
Json* map_fields(Json& value);
// Re-applies the {"$map": ...} wrapper when a plain object would be mistaken for a typed value.
Json canonical_map(Json fields);

// Dotted field paths ("a.b.c").
std::optional<std::string> validate_field_path(std::string_view path);
const Json* get_field(const Json& data, std::string_view path);
// Sets a field, creating intermediate maps and replacing non-map intermediates.
void set_field(Json& data, std::string_view path, Json value);
void remove_field(Json& data, std::string_view path);
// Replaces every $serverTimestamp sentinel with `now`; removes none of the $delete sentinels.
void resolve_server_timestamps(Json& value, const Json& now);

// Plain JSON for company-API answers: timestamps as {_seconds, _nanoseconds}, geo points as
// {latitude, longitude}, references as their path, maps unwrapped.
Json plain_value(const Json& value);

// Order-preserving binary key of a value for the field index: the type's rank as one byte, then
// bytes that compare (as unsigned bytes, shorter first) the way compare_values orders values of that
// type. Geo points, arrays and maps are their rank byte alone: the index groups them and a query
// orders each group in memory.
std::string index_key(const Json& value);
// The rank a key starts with.
inline int key_rank(std::string_view key) { return key.empty() ? 0 : static_cast<unsigned char>(key[0]); }
bool is_complex_rank(int rank);

}  // namespace tessaro::documents
