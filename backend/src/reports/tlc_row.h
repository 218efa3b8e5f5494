#pragma once
// The 26 members of a reservation's TLC trip record (`reportTlcRow`), derived from the plain record,
// its job logs (`reportJobLogs`), its assigned offer (`reportAssignedOffer`) and its trip events.
// Dates and times are New York's, whatever the company zone.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace tessaro::reports {

// The column labels in filing order; also the member names of a row.
const std::vector<std::string>& tlc_labels();

// Epoch milliseconds of an instant: {seconds | _seconds}, a number (above 9,999,999,999 milliseconds,
// else seconds), a digit text, or an ISO 8601 text; nothing otherwise.
std::optional<double> parse_instant(const Json& value);

// The row, keyed by label (every member a text).
Json derive_tlc_row(const Json& reservation);

// The dispatching base number of a record: its dispatch snapshot, else its company profile's
// licences (the first named like "TLC", else the first).
std::string dispatching_base_number(const Json& reservation);
// The base licence number among a profile's `licenses`.
std::string profile_licence_number(const Json& profile);

}  // namespace tessaro::reports
