// Typed-value codec: validation, the total order, equality, the field-index key and the plain form.
// Input: two JSON values separated by the first newline (the second may be absent).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>

#include "documents/value.h"
#include "fuzz_check.h"

using tessaro::Json;
namespace d = tessaro::documents;

namespace {

int sign(int c) { return (c > 0) - (c < 0); }

// How SQLite orders the index keys (BLOBs): byte by byte as unsigned, a shorter prefix first.
int compare_keys(const std::string& a, const std::string& b) {
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return sign(c);
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool valid(const Json& v) { return !d::validate_value(v, d::Sentinels::None).has_value(); }

void check_one(const Json& v, const std::string& text) {
  FUZZ_CHECK(d::compare_values(v, v) == 0, text);
  FUZZ_CHECK(d::values_equal(v, v), text);
  // The wire form travels through dump and parse unchanged.
  std::string wire = v.dump();
  Json back = Json::parse(wire, nullptr, false);
  FUZZ_CHECK(!back.is_discarded() && valid(back), wire);
  FUZZ_CHECK(d::values_equal(v, back), wire);
  (void)d::plain_value(v).dump();
  if (const Json* fields = d::map_fields(v)) {
    Json canon = d::canonical_map(*fields);
    FUZZ_CHECK(valid(canon) && d::values_equal(canon, v), text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = tessaro::fuzz::as_text(data, size);
  size_t nl = input.find('\n');
  std::string first(input.substr(0, nl));
  Json a = Json::parse(first, nullptr, false);
  if (a.is_discarded()) return 0;
  // Any sentinel setting: validation must answer, never throw.
  for (auto s : {d::Sentinels::None, d::Sentinels::ServerTimestamp, d::Sentinels::ServerTimestampAndDelete}) {
    (void)d::validate_value(a, s);
    (void)d::validate_document_data(a, s);
  }
  if (!valid(a)) return 0;
  check_one(a, first);
  if (nl == std::string_view::npos) return 0;
  std::string second(input.substr(nl + 1));
  Json b = Json::parse(second, nullptr, false);
  if (b.is_discarded() || !valid(b)) return 0;
  check_one(b, second);
  std::string both = first + " | " + second;
  int ab = sign(d::compare_values(a, b)), ba = sign(d::compare_values(b, a));
  FUZZ_CHECK(ab == -ba, both);
  FUZZ_CHECK(d::values_equal(a, b) == (ab == 0), both);
  // The field index must order scalars as the in-memory comparison does, or an index range scan and a
  // filter disagree on which documents match.
  // Geo points, arrays and maps share their rank's key and are ordered in memory.
  std::string ka = d::index_key(a), kb = d::index_key(b);
  if (!d::is_complex_rank(d::key_rank(ka)) && !d::is_complex_rank(d::key_rank(kb)))
    FUZZ_CHECK(compare_keys(ka, kb) == ab, both);
  else
    FUZZ_CHECK(sign(d::key_rank(ka) - d::key_rank(kb)) == ab || d::key_rank(ka) == d::key_rank(kb), both);
  return 0;
}
