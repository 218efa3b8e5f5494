// Typed-value codec: validation, the total order, equality, the field-index key and the plain form.
// Input: two JSON values separated by the first newline (the second may be absent).
#include <cmath>
#include <cstdint>
#include <string>

#include "documents/value.h"
#include "fuzz_check.h"

using tessaro::Json;
namespace d = tessaro::documents;

namespace {

int sign(int c) { return (c > 0) - (c < 0); }

// How SQLite orders the index keys: rank, then integers and reals numerically (exactly, the way
// sqlite3IntFloatCompare does), then text byte by byte.
int compare_keys(const d::IndexKey& a, const d::IndexKey& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  using K = d::IndexKey::Kind;
  if (a.kind == K::Text || b.kind == K::Text) {
    int c = a.text.compare(b.text);
    return sign(c);
  }
  if (a.kind == K::Integer && b.kind == K::Integer) return a.integer < b.integer ? -1 : (a.integer > b.integer);
  if (a.kind == K::Real && b.kind == K::Real) return a.real < b.real ? -1 : (a.real > b.real);
  // Mixed: exact integer/real comparison.
  bool flip = a.kind == K::Real;
  int64_t i = flip ? b.integer : a.integer;
  double r = flip ? a.real : b.real;
  int c;
  if (r < -9223372036854775808.0) c = 1;
  else if (r >= 9223372036854775808.0) c = -1;
  else {
    auto y = static_cast<int64_t>(r);
    if (i < y) c = -1;
    else if (i > y) c = 1;
    else {
      double s = static_cast<double>(i);
      c = s < r ? -1 : (s > r ? 1 : 0);
    }
  }
  return flip ? -c : c;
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
  auto ka = d::index_key(a), kb = d::index_key(b);
  if (ka && kb) FUZZ_CHECK(compare_keys(*ka, *kb) == ab, both);
  return 0;
}
