#pragma once
// Reading reservation records as the console writes them, in the company API's plain JSON or as
// stored (typed timestamps and wrapped maps are read too).
// Older records keep values in other places and types; each reader below lists what it accepts.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace tessaro::reservations {

// A dotted path into plain JSON objects ("manualRatesPack.price"); nullptr when absent.
const Json* find_path(const Json& record, std::string_view dotted);
// A number, or text that is entirely a finite number.
std::optional<double> number_of(const Json& value);
// An instant in seconds: a number or numeric text (below 1e10 seconds, otherwise milliseconds), a
// stored timestamp, an object with numeric `seconds` or `_seconds`, or ISO 8601 text ("2026-01-02", "2026-01-02T03:04:05Z").
std::optional<double> instant_of(const Json& value);

// The pickup instant: `day`, else `pickupDate`, else `date`.
std::optional<double> pickup_seconds(const Json& record);
// The reservation number as text ("1042" for the number 1042 and for the text "1042"); empty when absent.
std::string readable_text(const Json& record);

// The price the payment status is measured against (0 when nothing usable is present).
double target_price(const Json& record);
// "Paid", "Partially paid", "Unpaid", or the stored payment status as text when the record has no
// transaction list (an object's name/label/status, a string unchanged, "Unknown" when absent).
std::string derive_payment_status(const Json& record);
// The derived status with a stored status id turned into its name; `labels` maps status ids to names.
std::string payment_label(const Json& record, const std::map<std::string, std::string>& labels);
bool counts_as_paid(const std::string& payment_label);

// The id of a status value: a string itself, an object's `id`; empty otherwise.
std::string status_id(const Json& value);
// Identifiers the cancel address is checked against.
std::vector<std::string> profile_ids(const Json& record);
std::vector<std::string> client_ids(const Json& record);
std::vector<std::string> owner_ids(const Json& record);

// Lower-case text the filter's `search` looks into: the number, passenger and client names, e-mails and
// phones, pickup, stop and drop-off addresses, separated by newlines.
std::string search_text(const Json& record);

}  // namespace tessaro::reservations
