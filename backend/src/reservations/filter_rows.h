#pragma once
// What the reservation filter reads of each reservation, one small row per document, kept per company
// in memory and in a table beside the documents (`reservation_filter_rows`), so that the first filter
// after a start reads rows instead of parsing every reservation. Each row carries the write time of
// the document it was made from; a row is used only while that time matches the document's current
// one (`DocumentStore::versions`), so writes by any path, and a crash between a commit and the row's
// update, cost a rebuild of that row, never a stale answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "db/sqlite.h"
#include "documents/store.h"

namespace tessaro::reservations {

struct FilterRow {
  int64_t version = 0;  // the document's update time (microseconds) when the row was made
  std::optional<double> day, number, created, price;
  std::string search;  // search_text()
  std::vector<std::string> profiles;
  std::string reservation_status, payment_status, payment_derived;
};
bool operator==(const FilterRow& a, const FilterRow& b);

// The row of one stored reservation (its data as stored).
FilterRow make_filter_row(int64_t version, const Json& data);
// The same from the stored JSON text, reading only the fields the row needs.
FilterRow filter_row_from_text(int64_t version, std::string_view text);

// How the last refresh of a company's rows got them; for tests and the benchmark.
struct RowSources {
  int64_t kept = 0;      // rows already in memory or in the table and still current
  int64_t rebuilt = 0;   // rows made again from their documents
  int64_t dropped = 0;   // rows of documents that no longer exist
};

// The company's rows by document id, current with users/{uid}/reservations. The caller holds the
// store's lock; the rows stay valid until the next call. `db` is the store's database.
const std::map<std::string, FilterRow>& current_filter_rows(documents::DocumentStore& store, db::Database& db,
                                                            const std::string& uid, RowSources* sources = nullptr);

}  // namespace tessaro::reservations
