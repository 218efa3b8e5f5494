#pragma once
// The offline gazetteer of the New York area: airports and their terminals, hotels, stations,
// landmarks, addresses and localities, searched by word prefix. It stands in for the place search,
// place details and geocoding services when the console runs on the local backend.
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace tessaro::geo {

struct Place {
  std::string id;          // the place id ("ny-jfk")
  std::string name;        // "John F. Kennedy International Airport (JFK)"; the street line for addresses
  std::string street;      // "350 5th Ave"; empty for airports, parks and localities
  std::string locality;    // "New York", "Brooklyn", "Jamaica"
  std::string county;      // "New York County"
  std::string state;       // "NY"
  std::string postal;      // "10118"; empty when the place has none
  std::vector<std::string> types;  // place-type words, most specific first
  std::vector<std::string> codes;  // exact short names that rank first ("jfk")
  double lat = 0, lng = 0;

  std::string formatted_address() const;  // "350 5th Ave, New York, NY 10118, USA"
  std::string description() const;        // name and address, as a suggestion shows it
  std::string secondary_text() const;     // the description without the name
  bool is_address() const;                // the name is the street line itself
};

const std::vector<Place>& places();
const Place* find_place(std::string_view id);

// Up to `limit` places whose words start with every word of `query` (case-insensitive), best first:
// an exact code, then names starting with the query, then matches inside the name, then the rest;
// within a tier airports before stations, hotels, other establishments and addresses, then names
// matching nearer their start.
std::vector<const Place*> search(std::string_view query, size_t limit);

// The text that makes the offline service fail, to show the console's error paths.
constexpr std::string_view kFailureText = "fail!";
constexpr std::string_view kFailureMessage = "Offline places service failed (test query).";
bool is_failure_query(std::string_view query);

Json prediction_json(const Place& place);  // {place_id, description, main_text, secondary_text, types}
Json place_json(const Place& place);       // {place_id, name, formatted_address, geometry, types, address_components}

}  // namespace tessaro::geo
