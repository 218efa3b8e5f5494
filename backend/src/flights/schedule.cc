/*
 * Serves flight data from fixed tables of airports, airlines and weekly flights.
 * departures_between turns a weekly row into dated flights by converting its local departure time
 * at the origin through the time-zone database. match and find_by_code search those dated flights
 * for a requested airline and number near a given instant. live_status builds times and a status
 * from a delay that depends only on flight and date, so repeated requests agree, and flight_pack
 * wraps that live record with schedule and airport details. parse_instant and iso_utc convert
 * between text and Unix seconds for callers.
 */
#include "flights/schedule.h"

#include <date/tz.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace tessaro::flights {

namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Each row holds the IATA code, ICAO code, name, city, country and IANA zone, and the zone sets
// the local clock of departures from that airport. find_airport scans the rows in order, and a
// flight whose airport is missing here gets no dated departures.
const std::vector<Airport> kAirports = {
    {"JFK", "KJFK", "John F. Kennedy International Airport", "New York", "United States", "America/New_York"},
    {"LGA", "KLGA", "LaGuardia Airport", "New York", "United States", "America/New_York"},
    {"EWR", "KEWR", "Newark Liberty International Airport", "Newark", "United States", "America/New_York"},
    {"HPN", "KHPN", "Westchester County Airport", "White Plains", "United States", "America/New_York"},
    {"TEB", "KTEB", "Teterboro Airport", "Teterboro", "United States", "America/New_York"},
    {"ISP", "KISP", "Long Island MacArthur Airport", "Ronkonkoma", "United States", "America/New_York"},
    {"PHL", "KPHL", "Philadelphia International Airport", "Philadelphia", "United States", "America/New_York"},
    {"BOS", "KBOS", "General Edward Lawrence Logan International Airport", "Boston", "United States", "America/New_York"},
    {"ATL", "KATL", "Hartsfield-Jackson Atlanta International Airport", "Atlanta", "United States", "America/New_York"},
    {"MCO", "KMCO", "Orlando International Airport", "Orlando", "United States", "America/New_York"},
    {"MIA", "KMIA", "Miami International Airport", "Miami", "United States", "America/New_York"},
    {"FLL", "KFLL", "Fort Lauderdale-Hollywood International Airport", "Fort Lauderdale", "United States", "America/New_York"},
    {"ORD", "KORD", "Chicago O'Hare International Airport", "Chicago", "United States", "America/Chicago"},
    {"DEN", "KDEN", "Denver International Airport", "Denver", "United States", "America/Denver"},
    {"LAX", "KLAX", "Los Angeles International Airport", "Los Angeles", "United States", "America/Los_Angeles"},
    {"SFO", "KSFO", "San Francisco International Airport", "San Francisco", "United States", "America/Los_Angeles"},
    {"SEA", "KSEA", "Seattle-Tacoma International Airport", "Seattle", "United States", "America/Los_Angeles"},
    {"YUL", "CYUL", "Montreal-Pierre Elliott Trudeau International Airport", "Montreal", "Canada", "America/Toronto"},
    {"MEX", "MMMX", "Mexico City International Airport", "Mexico City", "Mexico", "America/Mexico_City"},
    {"PTY", "MPTO", "Tocumen International Airport", "Panama City", "Panama", "America/Panama"},
    {"BOG", "SKBO", "El Dorado International Airport", "Bogota", "Colombia", "America/Bogota"},
    {"LHR", "EGLL", "London Heathrow Airport", "London", "United Kingdom", "Europe/London"},
    {"DUB", "EIDW", "Dublin Airport", "Dublin", "Ireland", "Europe/Dublin"},
    {"CDG", "LFPG", "Charles de Gaulle Airport", "Paris", "France", "Europe/Paris"},
    {"AMS", "EHAM", "Amsterdam Airport Schiphol", "Amsterdam", "Netherlands", "Europe/Amsterdam"},
    {"FRA", "EDDF", "Frankfurt am Main Airport", "Frankfurt", "Germany", "Europe/Berlin"},
    {"ZRH", "LSZH", "Zurich Airport", "Zurich", "Switzerland", "Europe/Zurich"},
    {"MAD", "LEMD", "Adolfo Suarez Madrid-Barajas Airport", "Madrid", "Spain", "Europe/Madrid"},
    {"IST", "LTFM", "Istanbul Airport", "Istanbul", "Turkey", "Europe/Istanbul"},
    {"DXB", "OMDB", "Dubai International Airport", "Dubai", "United Arab Emirates", "Asia/Dubai"},
    {"DOH", "OTHH", "Hamad International Airport", "Doha", "Qatar", "Asia/Qatar"},
    {"HND", "RJTT", "Tokyo Haneda Airport", "Tokyo", "Japan", "Asia/Tokyo"},
};

// Codes and names as the OpenFlights airline table has them (each checked there).
const std::vector<Airline> kAirlines = {
    {"AA", "AAL", "American Airlines"},      {"DL", "DAL", "Delta Air Lines"},
    {"UA", "UAL", "United Airlines"},        {"B6", "JBU", "JetBlue Airways"},
    {"AS", "ASA", "Alaska Airlines"},        {"NK", "NKS", "Spirit Airlines"},
    {"AC", "ACA", "Air Canada"},             {"BA", "BAW", "British Airways"},
    {"AF", "AFR", "Air France"},             {"LH", "DLH", "Lufthansa"},
    {"KL", "KLM", "KLM Royal Dutch Airlines"}, {"VS", "VIR", "Virgin Atlantic Airways"},
    {"EK", "UAE", "Emirates"},               {"IB", "IBE", "Iberia Airlines"},
    {"TK", "THY", "Turkish Airlines"},       {"QR", "QTR", "Qatar Airways"},
    {"LX", "SWR", "Swiss International Air Lines"}, {"JL", "JAL", "Japan Airlines"},
    {"EI", "EIN", "Aer Lingus"},             {"AM", "AMX", "AeroMéxico"},
    {"CM", "CMP", "Copa Airlines"},          {"AV", "AVA", "Avianca - Aerovias Nacionales de Colombia"},
};

// Short aliases that keep the schedule rows on one line.
constexpr Disruption kCancelled = Disruption::Cancelled;
constexpr Disruption kDiverted = Disruption::Diverted;

// Fields follow Flight's order: airline, number, from, to, ISO weekdays, local departure, minutes
// gate to gate, then terminal and gate at each end and the baggage claim. The rows leaving the New
// York airports have an empty claim, which the output turns into null.
const std::vector<Flight> kSchedule = {
    // Domestic
    {"DL", 420, "JFK", "LAX", "1234567", "08:00", 390, "4", "B32", "3", "35", ""},
    {"DL", 421, "LAX", "JFK", "1234567", "22:30", 330, "3", "31", "4", "B28", "5"},
    {"UA", 523, "EWR", "SFO", "1234567", "07:00", 390, "C", "C71", "3", "F12", ""},
    {"UA", 524, "SFO", "EWR", "1234567", "13:45", 330, "3", "F14", "C", "C92", "6"},
    {"UA", 1890, "ORD", "EWR", "1234567", "15:00", 135, "1", "C18", "C", "C120", "4"},
    {"UA", 2140, "EWR", "DEN", "1234567", "08:15", 260, "C", "C102", "B", "B41", ""},
    {"B6", 615, "JFK", "MCO", "1234567", "06:15", 165, "5", "B24", "B", "B70", ""},
    {"B6", 616, "MCO", "JFK", "1234567", "10:30", 160, "B", "B72", "5", "B26", "2", kDiverted, "PHL"},
    {"B6", 917, "BOS", "JFK", "1234567", "07:00", 75, "C", "C19", "5", "B31", "3", kCancelled},
    {"AA", 321, "LGA", "ORD", "1234567", "07:00", 165, "B", "D5", "3", "H4", ""},
    {"AA", 322, "ORD", "LGA", "1234567", "12:00", 130, "3", "H6", "B", "D7", "4"},
    {"AA", 1405, "LGA", "MIA", "1234567", "06:00", 185, "B", "D2", "N", "D30", ""},
    {"DL", 2100, "LGA", "ATL", "1234567", "06:00", 165, "C", "C40", "S", "B12", ""},
    {"DL", 2101, "ATL", "LGA", "1234567", "09:30", 135, "S", "B15", "C", "C42", "10"},
    {"AS", 8, "SEA", "JFK", "1234567", "22:40", 315, "N", "D5", "8", "12", "6"},
    {"NK", 1041, "LGA", "FLL", "12345", "06:30", 175, "C", "C60", "3", "F5", ""},
    {"AC", 703, "YUL", "LGA", "1234567", "07:45", 85, "US", "73", "B", "B10", "1"},
    {"AC", 710, "LGA", "YUL", "1234567", "17:00", 90, "B", "B11", "US", "75", ""},
    {"AC", 719, "YUL", "LGA", "1234567", "20:00", 85, "US", "71", "B", "B12", "1"},
    {"AA", 324, "ORD", "LGA", "1234567", "19:30", 130, "3", "H8", "B", "D9", "5"},
    {"UA", 1894, "ORD", "EWR", "1234567", "21:00", 135, "1", "C22", "C", "C111", "3"},
    // International arrivals
    {"AA", 101, "LHR", "JFK", "1234567", "08:25", 480, "3", "22", "8", "4", "3"},
    {"BA", 117, "LHR", "JFK", "1234567", "08:20", 470, "5", "B36", "8", "12", "6"},
    {"VS", 3, "LHR", "JFK", "1234567", "11:20", 480, "3", "11", "4", "A6", "7"},
    {"AF", 6, "CDG", "JFK", "1234567", "10:30", 505, "2E", "L45", "1", "5", "2"},
    {"LH", 400, "FRA", "JFK", "1234567", "10:10", 540, "1", "Z25", "1", "7", "2"},
    {"KL", 641, "AMS", "JFK", "1234567", "10:05", 500, "1", "E18", "4", "A4", "5"},
    {"IB", 6251, "MAD", "JFK", "1234567", "12:05", 500, "4S", "S10", "8", "6", "1"},
    {"TK", 1, "IST", "JFK", "1234567", "07:20", 660, "1", "F3", "1", "3", "4"},
    {"QR", 701, "DOH", "JFK", "1234567", "08:15", 845, "1", "C12", "8", "14", "5"},
    {"EK", 201, "DXB", "JFK", "1234567", "08:30", 830, "3", "A10", "4", "A2", "8"},
    {"LX", 18, "ZRH", "EWR", "1234567", "13:00", 540, "1", "E44", "B", "B51", "2"},
    {"EI", 105, "DUB", "JFK", "1234567", "11:00", 480, "2", "401", "5", "B23", "4"},
    {"JL", 4, "HND", "JFK", "1234567", "10:30", 770, "3", "108", "8", "16", "7"},
    {"AM", 404, "MEX", "JFK", "1234567", "07:30", 290, "1", "52", "1", "2", "1"},
    {"CM", 830, "PTY", "JFK", "1234567", "15:10", 335, "1", "14", "4", "B40", "6"},
    {"AV", 244, "BOG", "JFK", "1234567", "16:45", 345, "1", "A8", "1", "6", "3"},
    // International departures
    {"AA", 100, "JFK", "LHR", "1234567", "18:25", 420, "8", "3", "3", "24", ""},
    {"BA", 178, "JFK", "LHR", "1234567", "07:45", 405, "8", "10", "5", "C52", ""},
    {"AF", 23, "JFK", "CDG", "1234567", "17:30", 435, "1", "4", "2E", "K33", ""},
    {"LH", 401, "JFK", "FRA", "1234567", "17:50", 465, "1", "8", "1", "Z50", ""},
    {"EK", 202, "JFK", "DXB", "1234567", "11:00", 750, "4", "A3", "3", "B20", ""},
    {"UA", 960, "EWR", "FRA", "1234567", "18:10", 465, "C", "C90", "1", "B44", ""},
};

// The cast to unsigned char keeps std::toupper defined for bytes above 127.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Lets "dl 420" and "DL420" compare equal.
std::string compact_upper(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return out;
}

// The six-digit cap rejects longer flight numbers. parse_instant uses it on a one-character prefix
// only to test for a leading digit.
bool all_digits(std::string_view s) {
  return !s.empty() && s.size() <= 6 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// locate_zone throws for an unknown name. A null result makes departures_between return nothing.
const date::time_zone* zone_of(const char* name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;  // a zone missing from the system's database: the flight is left out
  }
}

// atoi stops at the colon and then reads from the fourth character, so "08:30" gives 8 * 60 + 30 =
// 510.
int minutes_of(const char* hhmm) { return std::atoi(hhmm) * 60 + std::atoi(hhmm + 3); }

// Formats the local calendar day at the origin; it does not convert to UTC.
std::string date_text(date::local_days day) {
  date::year_month_day ymd{day};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buffer;
}

// The generic "code" field carries the ICAO code, and both codes are also repeated under several
// key names.
Json airport_schedule_json(const Airport& a) {
  return Json{{"code", a.icao}, {"code_icao", a.icao}, {"code_iata", a.iata}, {"icao", a.icao}, {"iata", a.iata},
              {"name", a.name}, {"city", a.city}, {"country", a.country}, {"timezone", a.zone}};
}

// A shorter airport record, with the zone under "tz".
Json airport_details_json(const Airport& a) {
  return Json{{"icao", a.icao}, {"iata", a.iata}, {"name", a.name}, {"city", a.city}, {"country", a.country},
              {"tz", a.zone}};
}

// A missing time becomes JSON null rather than being left out.
Json iso_or_null(std::optional<int64_t> t) { return t ? Json(iso_utc(*t)) : Json(nullptr); }
Json seconds_or_null(std::optional<int64_t> t) { return t ? Json(*t) : Json(nullptr); }

// A delay of -6 ... +39 minutes, the same for a flight on a date whenever it is asked.
int delay_minutes(const DatedFlight& d) {
  // Hashing airline, number and local date gives the same delay on every call for that flight and
  // day. The same flight on the next day usually gets a different delay.
  std::string key = std::string(d.flight->airline) + std::to_string(d.flight->number) + d.date;
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : key) h = (h ^ c) * 16777619u;
  // h % 46 lies in 0..45, so the result runs from -6 to 39. A remainder of 26 gives a 20-minute
  // delay.
  return static_cast<int>(h % 46) - 6;
}

// Matches the query's airline codes against a flight's airline.
bool same_airline(const ScheduleQuery& q, const Airline& a) {
  // A field holding "null" in any case counts as not given. A generic code may match either the
  // IATA or the ICAO code.
  auto is = [](const std::string& given, const char* code) {
    return !given.empty() && upper(given) != "NULL" && upper(given) == code;
  };
  return is(q.iata, a.iata) || is(q.icao, a.icao) || is(q.code, a.iata) || is(q.code, a.icao);
}

// The flight number without the airline's code in front; empty when it is not a number.
std::string bare_number(std::string_view given, const Airline& a) {
  // The ICAO prefix is tried before the IATA one, and it is stripped only when what follows is all
  // digits. "DAL420" and "dl 420" both give "420", while "DL42A" gives "".
  std::string n = compact_upper(given);
  for (const char* code : {a.icao, a.iata}) {
    size_t len = std::char_traits<char>::length(code);
    if (n.size() > len && n.compare(0, len, code) == 0 && all_digits(std::string_view(n).substr(len))) {
      n = n.substr(len);
      break;
    }
  }
  return all_digits(n) ? n : std::string();
}

}  // namespace

// Accessors for the fixed tables; their storage lives for the whole program.
const std::vector<Airport>& airports() { return kAirports; }
const std::vector<Airline>& airlines() { return kAirlines; }
const std::vector<Flight>& schedule() { return kSchedule; }

// The first row whose IATA or ICAO code matches the uppercased input wins.
const Airport* find_airport(std::string_view code) {
  std::string c = upper(code);
  for (const Airport& a : kAirports)
    if (c == a.iata || c == a.icao) return &a;
  return nullptr;
}

const Airline& airline_of(const Flight& flight) {
  for (const Airline& a : kAirlines)
    if (std::string_view(a.iata) == flight.airline) return a;
  return kAirlines.front();  // every schedule row names a listed airline (a test checks it)
}

// Whole seconds only, always with a Z suffix.
std::string iso_utc(int64_t t) {
  date::sys_seconds at{seconds(t)};
  return date::format("%Y-%m-%dT%H:%M:%SZ", at);
}

std::optional<int64_t> parse_instant(std::string_view text) {
  // Up to twelve digits with nothing else are taken as Unix seconds as they stand.
  if (all_digits(text.substr(0, 1)) && text.size() <= 12 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::strtoll(std::string(text).c_str(), nullptr, 10);
  // YYYY-MM-DDTHH:MM[:SS[.fff]](Z|+HH:MM|-HH:MM)
  if (text.size() < 17 || text.size() > 40) return std::nullopt;
  // Fields are read at fixed positions, so every part needs two digits and the year four. "2:05"
  // is rejected while "02:05" is accepted.
  std::string s(text);
  auto digits = [&](size_t at, size_t n) -> int {
    if (at + n > s.size()) return -1;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  int y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2), sec = 0;
  // Month and day are only checked here for being at least 1. Values above the calendar's range
  // are caught by ymd.ok() below, and a space is accepted in place of the T.
  if (y < 0 || mo < 1 || d < 1 || h < 0 || mi < 0 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') ||
      s[13] != ':' || h > 23 || mi > 59)
    return std::nullopt;
  // Position 16 is just past the minutes. Seconds are optional, a value of 60 is allowed, and
  // fractional digits are skipped and dropped.
  size_t i = 16;
  if (i < s.size() && s[i] == ':') {
    sec = digits(i + 1, 2);
    if (sec < 0 || sec > 60) return std::nullopt;
    i += 3;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    }
  }
  int offset = 0;
  // Z must be the final character, and an offset must be exactly "+HH:MM" or "-HH:MM" at the end.
  // Anything else, including a missing zone, fails.
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z') && i + 1 == s.size()) {
    offset = 0;
  } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
    int oh = digits(i + 1, 2), om = digits(i + 4, 2);
    if (oh < 0 || om < 0 || oh > 23 || om > 59) return std::nullopt;
    // An offset is minutes east of UTC. A local time at +05:30 gives offset 330, so 19800 seconds
    // come off below.
    offset = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)}, date::day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  // Whole days since the epoch times 86400, plus the time of day, minus the offset.
  int64_t day_seconds = static_cast<int64_t>(date::sys_days{ymd}.time_since_epoch().count()) * 86400;
  return day_seconds + h * 3600 + mi * 60 + sec - offset * 60;
}

std::vector<DatedFlight> departures_between(const Flight& flight, int64_t from, int64_t to) {
  std::vector<DatedFlight> out;
  // An origin missing from the airport table falls through to an empty zone name, which fails the
  // lookup. Windows that run backwards or span more than 30 days also give nothing.
  const date::time_zone* zone = zone_of(find_airport(flight.from) ? find_airport(flight.from)->zone : "");
  if (!zone || to < from || to - from > 30LL * 86400) return out;
  auto local_day = [&](int64_t t) {
    return date::floor<date::days>(zone->to_local(date::sys_seconds{seconds(t)}));
  };
  int depart = minutes_of(flight.departs);
  // Scanning one local day either side of the window catches departures whose local date differs
  // from the UTC date of the window's ends.
  for (auto day = local_day(from) - date::days{1}; day <= local_day(to) + date::days{1}; day += date::days{1}) {
    // ISO encoding numbers Monday as 1 and Sunday as 7, matching the digits in Flight::days.
    unsigned weekday = date::weekday{day}.iso_encoding();
    if (std::string_view(flight.days).find(static_cast<char>('0' + weekday)) == std::string_view::npos) continue;
    auto local = day + minutes(depart);
    // When a local time occurs twice, choose::earliest takes the earlier instant instead of
    // throwing.
    int64_t departure = zone->to_sys(local, date::choose::earliest).time_since_epoch().count();
    if (departure < from || departure > to) continue;
    // Arrival is departure plus the block time. DL 420 at 390 minutes lands 23400 seconds after it
    // leaves.
    out.push_back({&flight, departure, departure + flight.minutes * 60LL, date_text(day)});
  }
  return out;
}

Result<std::optional<DatedFlight>> match(const ScheduleQuery& q) {
  // Checked before any search, so an over-long or reversed window is an error rather than an empty
  // result.
  if (q.to < q.from || q.to - q.from > kMaxWindowSeconds)
    return invalid_argument("The search window must run forward and last at most 72 hours.");
  std::optional<DatedFlight> best;
  // The distance is measured from pickup to whichever end the query is about.
  auto distance = [&](const DatedFlight& d) {
    return std::llabs((q.departure_side ? d.departure : d.arrival) - q.pickup);
  };
  for (const Flight& f : kSchedule) {
    const Airline& airline = airline_of(f);
    if (!same_airline(q, airline)) continue;
    std::string number = bare_number(q.number, airline);
    // A number that does not parse for this flight's airline skips the flight. atoi ignores
    // leading zeros, so "0420" matches 420.
    if (number.empty() || std::atoi(number.c_str()) != f.number) continue;
    // Departures that could put the chosen end inside the window.
    int64_t reach = q.departure_side ? 0 : f.minutes * 60LL;
    // For the arrival side, departures up to one block time before the window are included. With a
    // 390-minute flight and a window from 10:00, departures from 03:30 are scanned, and the check
    // below keeps only arrivals inside the window.
    for (const DatedFlight& d : departures_between(f, q.from - reach, q.to)) {
      int64_t at = q.departure_side ? d.departure : d.arrival;
      if (at < q.from || at > q.to) continue;
      // The nearest to pickup wins, and on equal distance the earlier time wins.
      if (!best || distance(d) < distance(*best) || (distance(d) == distance(*best) && at < (q.departure_side ? best->departure : best->arrival)))
        best = d;
    }
  }
  return best;
}

Result<std::optional<DatedFlight>> find_by_code(std::string_view flight_number, int64_t departure) {
  // The name may carry the airline's IATA code, its ICAO code or its whole name without spaces in
  // front of the number, so "DL420", "DAL420" and "DELTAAIRLINES420" all name DL 420.
  std::string wanted = compact_upper(flight_number);
  if (wanted.empty() || wanted.size() > 80) return invalid_argument("Name the flight, for example DL420.");
  std::optional<DatedFlight> best;
  for (const Flight& f : kSchedule) {
    const Airline& a = airline_of(f);
    std::string number = std::to_string(f.number);
    bool named = false;
    for (const std::string& code : {std::string(a.iata), std::string(a.icao), compact_upper(a.name)}) {
      if (wanted.size() <= code.size() || wanted.compare(0, code.size(), code) != 0) continue;
      std::string rest = wanted.substr(code.size());
      if (all_digits(rest) && std::atoi(rest.c_str()) == f.number) named = true;
    }
    if (!named) continue;
    // Searches 36 hours either side. Only a strictly nearer departure replaces the best so far, so
    // on a tie the first one found is kept.
    for (const DatedFlight& d : departures_between(f, departure - 36 * 3600, departure + 36 * 3600))
      if (!best || std::llabs(d.departure - departure) < std::llabs(best->departure - departure)) best = d;
  }
  return best;
}

Json live_status(const DatedFlight& d, int64_t now) {
  const Flight& f = *d.flight;
  const Airline& airline = airline_of(f);
  const Airport* origin = find_airport(f.from);
  const Airport* planned = find_airport(f.to);
  bool cancelled = f.disruption == Disruption::Cancelled;
  // A diversion counts only when its target is a known airport; otherwise the flight is treated as
  // landing as planned.
  bool diverted = f.disruption == Disruption::Diverted && find_airport(f.diverted_to);
  const Airport* destination = diverted ? find_airport(f.diverted_to) : planned;
  int64_t delay = delay_minutes(d) * 60LL;
  // A diversion adds the extra flying to the other field.
  int64_t extra = diverted ? 35 * 60 : 0;
  // Gate out is the delayed departure, and wheels off follows 15 minutes later. Wheels on and gate
  // in are the delayed arrival plus any diversion time, with wheels on 10 minutes before gate in.
  int64_t out = d.departure + delay, off = out + 15 * 60, on = d.arrival + delay + extra - 10 * 60,
          in = d.arrival + delay + extra;
  // A time is reported as actual only once `now` has reached it, and never for a cancelled flight.
  auto passed = [&](int64_t t) -> std::optional<int64_t> {
    if (cancelled || now < t) return std::nullopt;
    return t;
  };
  // Checked from the latest stage back. A flight not yet out shows "Delayed" only at 15 minutes or
  // more, so a 20-minute delay reads "Delayed" and a 10-minute one "Scheduled".
  std::string status = cancelled                          ? "Cancelled"
                       : now >= on                        ? (diverted ? "Diverted" : "Landed")
                       : now >= off                       ? "On air"
                       : now >= out                       ? "Gate departed"
                       : delay >= 15 * 60                 ? "Delayed"
                                                          : "Scheduled";
  // The "ident" uses the ICAO code and the IATA form is repeated under two keys, so callers that
  // read either naming find a value.
  std::string ident_iata = std::string(airline.iata) + std::to_string(f.number);
  Json live{
      {"ident", std::string(airline.icao) + std::to_string(f.number)},
      {"ident_iata", ident_iata},
      {"flightNumber", ident_iata},
      {"airline", airline.name},
      {"airline_iata", airline.iata},
      {"airline_icao", airline.icao},
      {"status", status},
      {"statusText", status},
      {"cancelled", cancelled},
      {"diverted", diverted},
      {"origin", origin->iata},
      {"originName", origin->name},
      {"originCity", origin->city},
      {"destination", destination->iata},
      {"destinationName", destination->name},
      {"destinationCity", destination->city},
      {"scheduleddeparturetime", d.departure},
      {"fileddeparturetime", d.departure},
      {"estimateddeparturetime", cancelled ? Json(nullptr) : Json(off)},
      {"actualdeparturetime", seconds_or_null(passed(off))},
      {"scheduledarrivaltime", d.arrival},
      {"filedarrivaltime", d.arrival},
      {"estimatedarrivaltime", cancelled ? Json(nullptr) : Json(on)},
      {"actualarrivaltime", seconds_or_null(passed(on))},
      {"scheduled_out", iso_utc(d.departure)},
      {"estimated_out", cancelled ? Json(nullptr) : Json(iso_utc(out))},
      {"actual_out", iso_or_null(passed(out))},
      {"scheduled_off", iso_utc(d.departure + 15 * 60)},
      {"estimated_off", cancelled ? Json(nullptr) : Json(iso_utc(off))},
      {"actual_off", iso_or_null(passed(off))},
      {"scheduled_on", iso_utc(d.arrival - 10 * 60)},
      {"estimated_on", cancelled ? Json(nullptr) : Json(iso_utc(on))},
      {"actual_on", iso_or_null(passed(on))},
      {"scheduled_in", iso_utc(d.arrival)},
      {"estimated_in", cancelled ? Json(nullptr) : Json(iso_utc(in))},
      {"actual_in", iso_or_null(passed(in))},
      {"departure_delay", cancelled ? 0 : delay},
      {"arrival_delay", cancelled ? 0 : delay + extra},
      {"terminal_origin", f.terminal_origin},
      {"gate_origin", f.gate_origin},
      {"terminal_destination", diverted ? Json(nullptr) : Json(f.terminal_destination)},
      {"gate_destination", diverted ? Json(nullptr) : Json(f.gate_destination)},
      {"baggage_claim", diverted || !*f.baggage_claim ? Json(nullptr) : Json(f.baggage_claim)},
  };
  // Delays are in seconds and are 0 for a cancelled flight. The gates, terminals and baggage claim
  // at the planned destination are null once diverted.
  return live;
}

// The schedule part always shows the planned route and gates; only the live part reflects delays.
Json flight_pack(const DatedFlight& d, int64_t now) {
  const Flight& f = *d.flight;
  const Airline& airline = airline_of(f);
  const Airport* origin = find_airport(f.from);
  const Airport* destination = find_airport(f.to);
  // Empty table text is turned into null.
  auto text_or_null = [](const char* s) { return *s ? Json(s) : Json(nullptr); };
  Json schedule{
      {"ident", std::string(airline.icao) + std::to_string(f.number)},
      {"ident_iata", std::string(airline.iata) + std::to_string(f.number)},
      {"scheduled_out", iso_utc(d.departure)},
      {"scheduled_in", iso_utc(d.arrival)},
      {"departuretime", d.departure},
      {"arrivaltime", d.arrival},
      {"origin", airport_schedule_json(*origin)},
      {"destination", airport_schedule_json(*destination)},
      {"terminal_origin", text_or_null(f.terminal_origin)},
      {"gate_origin", text_or_null(f.gate_origin)},
      {"terminal_destination", text_or_null(f.terminal_destination)},
      {"gate_destination", text_or_null(f.gate_destination)},
      {"baggage_claim", text_or_null(f.baggage_claim)},
  };
  Json live = live_status(d, now);
  Json pack{
      {"airline", airline.name},
      {"number", std::to_string(f.number)},
      {"iata", airline.iata},
      {"icao", airline.icao},
      {"schedule", std::move(schedule)},
      {"originAirport", airport_details_json(*origin)},
      {"destinationAirport", airport_details_json(*destination)},
      {"departuretime", d.departure},
      {"diverted", false},
      {"live", live},
  };
  // The diverted record repeats the live arrival fields under the new destination, so they agree
  // with "live".
  if (const Airport* other = find_airport(f.diverted_to); f.disruption == Disruption::Diverted && other) {
    pack["diverted"] = true;
    pack["divertedDestinationAirport"] = airport_details_json(*other);
    pack["divertedLive"] = Json{{"destination", airport_schedule_json(*other)},
                                {"status", live["status"]},
                                {"statusText", live["statusText"]},
                                {"estimated_on", live["estimated_on"]},
                                {"actual_on", live["actual_on"]},
                                {"estimated_in", live["estimated_in"]},
                                {"actual_in", live["actual_in"]},
                                {"actual_off", live["actual_off"]},
                                {"actual_out", live["actual_out"]}};
  }
  // The pack names the planned destination under "destinationAirport" even when the flight is
  // diverted.
  return pack;
}

}  // namespace tessaro::flights
