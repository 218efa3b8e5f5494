#pragma once
// Offline flight data: an airport table, a weekly schedule of flights into and out of JFK, LGA and
// EWR, matching of a flight around a pickup time, and a live status computed from the current time.
// It stands in for the flight-data provider behind the company API's flight endpoints.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace tessaro::flights {

struct Airport {
  const char* iata;
  const char* icao;
  const char* name;
  const char* city;
  const char* country;
  const char* zone;  // IANA time zone
};
const std::vector<Airport>& airports();
const Airport* find_airport(std::string_view code);  // by IATA or ICAO code, any case

struct Airline {
  const char* iata;
  const char* icao;
  const char* name;  // as the airline table names it
};
const std::vector<Airline>& airlines();

enum class Disruption { None, Cancelled, Diverted };

struct Flight {
  const char* airline;  // IATA code
  int number;
  const char* from;     // IATA codes
  const char* to;
  const char* days;     // ISO weekdays it flies, "1234567"
  const char* departs;  // local time at `from`, "HH:MM"
  int minutes;          // gate to gate
  const char* terminal_origin;
  const char* gate_origin;
  const char* terminal_destination;
  const char* gate_destination;
  const char* baggage_claim;
  Disruption disruption = Disruption::None;
  const char* diverted_to = "";  // IATA code, when diverted
};
const std::vector<Flight>& schedule();
const Airline& airline_of(const Flight& flight);

// One flight on one day.
struct DatedFlight {
  const Flight* flight = nullptr;
  int64_t departure = 0;  // Unix seconds
  int64_t arrival = 0;
  std::string date;       // the departure's local date at the origin, "YYYY-MM-DD"
};

// The days of `flight` whose departure lies within [from, to] (Unix seconds).
std::vector<DatedFlight> departures_between(const Flight& flight, int64_t from, int64_t to);

struct ScheduleQuery {
  std::string code, icao, iata;  // any may be empty ("null" in the path)
  std::string number;            // "420", or with the airline's code in front ("DL420")
  int64_t from = 0, to = 0;      // the window, Unix seconds, inclusive
  int64_t pickup = 0;
  bool departure_side = false;   // true: the departure must lie in the window (trips to the airport)
};
// Longest window accepted.
constexpr int64_t kMaxWindowSeconds = 72 * 3600;

// The dated flight of that airline and number whose departure (or arrival) lies in the window,
// the one nearest to pickup (the earlier on a tie); nullopt when none. Errors for a malformed query.
Result<std::optional<DatedFlight>> match(const ScheduleQuery& query);

// The flight named like "DL420", "DAL420" or "B6616" whose departure is nearest `departure` within 36 hours.
Result<std::optional<DatedFlight>> find_by_code(std::string_view flight_number, int64_t departure);

// The reservation's `flightPack` for a matched flight; `now` drives the live part.
Json flight_pack(const DatedFlight& dated, int64_t now);
// The live record of a dated flight at `now`: times computed from a delay derived from flight and date.
Json live_status(const DatedFlight& dated, int64_t now);

// "2026-12-15T08:00:00Z" (fractions and offsets accepted), or Unix seconds as digits.
std::optional<int64_t> parse_instant(std::string_view text);
std::string iso_utc(int64_t seconds);

}  // namespace tessaro::flights
