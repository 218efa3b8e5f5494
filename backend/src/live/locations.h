#pragma once
// Drivers' last shared positions and what a company's dashboard sees of its linked drivers.
//
// Positions are personal data. They live in a table of their own beside the documents
// (`driver_locations`), so no document read, query or listener reaches them; a driver writes only its
// own row, and a company reads rows only of drivers in its own `linked-users`. A position is kept and
// given out only while the driver's sharing is on: turning sharing off forgets the coordinates.
// Nothing here logs. Knows nothing of HTTP.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "db/sqlite.h"
#include "documents/store.h"

namespace tessaro::live {

// A sharing driver whose last position is older than this is `stale`.
inline constexpr int64_t kStaleAfterMs = 10 * 60 * 1000;

struct LastPosition {
  bool sharing = false;
  std::optional<double> lat, lng;  // only while sharing
  int64_t updated_ms = 0;          // when the last position (or the end of sharing) was received
};

void ensure_location_table(db::Database& db);
// The driver's own report. With `sharing` the coordinates are required (validated by the caller);
// without it the stored coordinates are forgotten.
void record_position(db::Database& db, const std::string& driver_uid, bool sharing, double lat, double lng,
                     int64_t now_ms);
std::optional<LastPosition> last_position(db::Database& db, const std::string& driver_uid);

// Checks a report body {lat, lng, sharing}: `sharing` a boolean when present (default true); while
// sharing, `lat` in [-90, 90] and `lng` in [-180, 180], finite numbers.
struct Report {
  bool sharing = true;
  double lat = 0, lng = 0;
};
Result<Report> parse_report(const Json& body);

// `sharing` (sharing, position at most kStaleAfterMs old), `stale` (sharing, older), `missing`
// (no position: never shared, or sharing off).
std::string live_status(const std::optional<LastPosition>& position, int64_t now_ms);

// Trip statuses of a trip under way, by name as the `statuses` collection spells them.
inline constexpr const char* kOnTheWay = "On the way";
inline constexpr const char* kOnLocation = "On location";
inline constexpr const char* kPickedUp = "Picked up";
// Marker colour from the active job's trip status name: no job green (free), on the way yellow,
// on location orange, passenger picked up red (occupied); an unknown status under way yellow.
std::string marker_color(const std::optional<std::string>& active_trip_status);

// GET drivers/live-locations for `company_uid`: every entry of its `linked-users` whose role is
// driver, with status, colour, time, the position only while sharing, and the active job (the
// company's own reservation assigned to that driver whose trip is under way).
Json company_live_drivers(documents::DocumentStore& store, db::Database& db, const std::string& company_uid,
                          int64_t now_ms);

}  // namespace tessaro::live
