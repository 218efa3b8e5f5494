/*
 * Serves an offline place search from a fixed table. Each row is turned once into a Place plus
 * lower-cased word lists, and places() holds the same places in the same order, so a position
 * found during search points at the matching Place. search keeps rows where every query word
 * prefixes some word of the name, address or codes. It then orders them by a tuple of match tier,
 * kind rank, name position, name length and row order. Place methods build the address and
 * suggestion texts, and prediction_json and place_json turn a Place into suggestion and detail
 * JSON.
 */
#include "geo/gazetteer.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "common/text.h"

namespace tessaro::geo {

namespace {

// Each kind maps through types_of to the type words a Place carries, and the first of those words
// drives type_rank.
enum class Kind { Airport, Station, Ferry, Hotel, Landmark, Address, Locality, Sublocality, Neighborhood, County, State, Country };

// One table row, copied into a Place by index(). An empty name makes the street line the name, and
// codes is split with words_of.
struct Row {
  const char* id;
  Kind kind;
  const char* name;  // empty for a plain address: the street line names it
  const char* street;
  const char* locality;
  const char* county;
  const char* state;
  const char* postal;
  double lat, lng;
  const char* codes;  // space-separated exact short names
};

// Coordinates are rounded public positions, good to a block or so.
const Row kRows[] = {
    // Airports and terminals.
    {"ny-jfk", Kind::Airport, "John F. Kennedy International Airport (JFK)", "", "Queens", "Queens County", "NY", "11430", 40.6413, -73.7781, "jfk kjfk"},
    {"ny-jfk-t1", Kind::Airport, "JFK Terminal 1", "", "Jamaica", "Queens County", "NY", "11430", 40.6432, -73.7894, ""},
    {"ny-jfk-t4", Kind::Airport, "JFK Terminal 4", "", "Jamaica", "Queens County", "NY", "11430", 40.6441, -73.7823, ""},
    {"ny-jfk-t5", Kind::Airport, "JFK Terminal 5", "", "Jamaica", "Queens County", "NY", "11430", 40.6459, -73.7768, ""},
    {"ny-jfk-t7", Kind::Airport, "JFK Terminal 7", "", "Jamaica", "Queens County", "NY", "11430", 40.6489, -73.7831, ""},
    {"ny-jfk-t8", Kind::Airport, "JFK Terminal 8", "", "Jamaica", "Queens County", "NY", "11430", 40.6466, -73.7898, ""},
    {"ny-lga", Kind::Airport, "LaGuardia Airport (LGA)", "", "East Elmhurst", "Queens County", "NY", "11371", 40.7769, -73.8740, "lga klga"},
    {"ny-lga-tb", Kind::Airport, "LaGuardia Terminal B", "", "East Elmhurst", "Queens County", "NY", "11371", 40.7739, -73.8720, ""},
    {"ny-lga-tc", Kind::Airport, "LaGuardia Terminal C", "", "East Elmhurst", "Queens County", "NY", "11371", 40.7708, -73.8659, ""},
    {"nj-ewr", Kind::Airport, "Newark Liberty International Airport (EWR)", "3 Brewster Rd", "Newark", "Essex County", "NJ", "07114", 40.6895, -74.1745, "ewr kewr"},
    {"nj-ewr-ta", Kind::Airport, "Newark Terminal A", "", "Newark", "Essex County", "NJ", "07114", 40.6874, -74.1822, ""},
    {"nj-ewr-tb", Kind::Airport, "Newark Terminal B", "", "Newark", "Essex County", "NJ", "07114", 40.6907, -74.1773, ""},
    {"nj-ewr-tc", Kind::Airport, "Newark Terminal C", "", "Newark", "Essex County", "NJ", "07114", 40.6956, -74.1782, ""},
    {"ny-hpn", Kind::Airport, "Westchester County Airport (HPN)", "240 Airport Rd", "White Plains", "Westchester County", "NY", "10604", 41.0670, -73.7076, "hpn khpn"},
    {"nj-teb", Kind::Airport, "Teterboro Airport (TEB)", "111 Industrial Ave", "Teterboro", "Bergen County", "NJ", "07608", 40.8501, -74.0608, "teb kteb"},
    {"ny-isp", Kind::Airport, "Long Island MacArthur Airport (ISP)", "100 Arrival Ave", "Ronkonkoma", "Suffolk County", "NY", "11779", 40.7952, -73.1002, "isp kisp"},
    // Stations.
    {"ny-penn", Kind::Station, "Pennsylvania Station (Penn Station)", "", "New York", "New York County", "NY", "10001", 40.7506, -73.9935, "nyp"},
    {"ny-moynihan", Kind::Station, "Moynihan Train Hall", "421 8th Ave", "New York", "New York County", "NY", "10001", 40.7519, -73.9960, ""},
    {"ny-grand-central", Kind::Station, "Grand Central Terminal", "89 E 42nd St", "New York", "New York County", "NY", "10017", 40.7527, -73.9772, ""},
    {"nj-newark-penn", Kind::Station, "Newark Penn Station", "1 Raymond Plaza W", "Newark", "Essex County", "NJ", "07102", 40.7347, -74.1644, "nwk"},
    {"ny-jamaica", Kind::Station, "Jamaica Station", "93-02 Sutphin Blvd", "Jamaica", "Queens County", "NY", "11435", 40.6996, -73.8086, ""},
    {"nj-hoboken-terminal", Kind::Station, "Hoboken Terminal", "1 Hudson Pl", "Hoboken", "Hudson County", "NJ", "07030", 40.7350, -74.0290, ""},
    {"ny-st-george-ferry", Kind::Ferry, "St. George Ferry Terminal", "1 Bay St", "Staten Island", "Richmond County", "NY", "10301", 40.6437, -74.0736, ""},
    // Hotels.
    {"ny-hotel-plaza", Kind::Hotel, "The Plaza", "768 5th Ave", "New York", "New York County", "NY", "10019", 40.7645, -73.9744, ""},
    {"ny-hotel-waldorf", Kind::Hotel, "Waldorf Astoria New York", "301 Park Ave", "New York", "New York County", "NY", "10022", 40.7565, -73.9736, ""},
    {"ny-hotel-st-regis", Kind::Hotel, "The St. Regis New York", "2 E 55th St", "New York", "New York County", "NY", "10022", 40.7614, -73.9746, ""},
    {"ny-hotel-peninsula", Kind::Hotel, "The Peninsula New York", "700 5th Ave", "New York", "New York County", "NY", "10019", 40.7614, -73.9758, ""},
    {"ny-hotel-four-seasons-downtown", Kind::Hotel, "Four Seasons Hotel New York Downtown", "27 Barclay St", "New York", "New York County", "NY", "10007", 40.7131, -74.0090, ""},
    {"ny-hotel-ritz-central-park", Kind::Hotel, "The Ritz-Carlton New York, Central Park", "50 Central Park S", "New York", "New York County", "NY", "10019", 40.7651, -73.9757, ""},
    {"ny-hotel-mandarin", Kind::Hotel, "Mandarin Oriental, New York", "80 Columbus Cir", "New York", "New York County", "NY", "10023", 40.7690, -73.9830, ""},
    {"ny-hotel-langham", Kind::Hotel, "The Langham, New York, Fifth Avenue", "400 5th Ave", "New York", "New York County", "NY", "10018", 40.7507, -73.9838, ""},
    {"ny-hotel-marriott-marquis", Kind::Hotel, "New York Marriott Marquis", "1535 Broadway", "New York", "New York County", "NY", "10036", 40.7586, -73.9860, ""},
    {"ny-hotel-standard-high-line", Kind::Hotel, "The Standard, High Line", "848 Washington St", "New York", "New York County", "NY", "10014", 40.7408, -74.0080, ""},
    {"ny-hotel-wythe", Kind::Hotel, "Wythe Hotel", "80 Wythe Ave", "Brooklyn", "Kings County", "NY", "11249", 40.7220, -73.9580, ""},
    {"ny-hotel-1-brooklyn-bridge", Kind::Hotel, "1 Hotel Brooklyn Bridge", "60 Furman St", "Brooklyn", "Kings County", "NY", "11201", 40.7020, -73.9960, ""},
    {"ny-hotel-twa", Kind::Hotel, "TWA Hotel", "1 Idlewild Dr", "Jamaica", "Queens County", "NY", "11430", 40.6455, -73.7784, ""},
    {"ny-hotel-crowne-jfk", Kind::Hotel, "Crowne Plaza JFK Airport", "138-10 135th Ave", "Jamaica", "Queens County", "NY", "11436", 40.6720, -73.8040, ""},
    {"ny-hotel-lga-plaza", Kind::Hotel, "LaGuardia Plaza Hotel", "104-04 Ditmars Blvd", "East Elmhurst", "Queens County", "NY", "11369", 40.7690, -73.8660, ""},
    {"nj-hotel-ewr-marriott", Kind::Hotel, "Newark Liberty International Airport Marriott", "1 Hotel Rd", "Newark", "Essex County", "NJ", "07114", 40.6950, -74.1780, ""},
    {"nj-hotel-hyatt-jersey-city", Kind::Hotel, "Hyatt Regency Jersey City", "2 Exchange Pl", "Jersey City", "Hudson County", "NJ", "07302", 40.7160, -74.0330, ""},
    {"ny-hotel-westchester-marriott", Kind::Hotel, "Westchester Marriott", "670 White Plains Rd", "Tarrytown", "Westchester County", "NY", "10591", 41.0600, -73.8420, ""},
    {"ny-hotel-ritz-white-plains", Kind::Hotel, "The Ritz-Carlton New York, Westchester", "3 Renaissance Sq", "White Plains", "Westchester County", "NY", "10601", 41.0330, -73.7650, ""},
    {"ny-hotel-garden-city", Kind::Hotel, "The Garden City Hotel", "45 7th St", "Garden City", "Nassau County", "NY", "11530", 40.7260, -73.6370, ""},
    {"ny-hotel-hilton-melville", Kind::Hotel, "Hilton Long Island/Huntington", "598 Broad Hollow Rd", "Melville", "Suffolk County", "NY", "11747", 40.7850, -73.4150, ""},
    // Landmarks.
    {"ny-empire-state", Kind::Landmark, "Empire State Building", "350 5th Ave", "New York", "New York County", "NY", "10118", 40.7484, -73.9857, ""},
    {"ny-one-wtc", Kind::Landmark, "One World Trade Center", "285 Fulton St", "New York", "New York County", "NY", "10007", 40.7127, -74.0134, ""},
    {"ny-msg", Kind::Landmark, "Madison Square Garden", "4 Pennsylvania Plaza", "New York", "New York County", "NY", "10001", 40.7505, -73.9934, "msg"},
    {"ny-rockefeller", Kind::Landmark, "Rockefeller Center", "45 Rockefeller Plaza", "New York", "New York County", "NY", "10111", 40.7587, -73.9787, ""},
    {"ny-met-museum", Kind::Landmark, "The Metropolitan Museum of Art", "1000 5th Ave", "New York", "New York County", "NY", "10028", 40.7794, -73.9632, ""},
    {"ny-central-park", Kind::Landmark, "Central Park", "", "New York", "New York County", "NY", "", 40.7812, -73.9665, ""},
    {"ny-barclays", Kind::Landmark, "Barclays Center", "620 Atlantic Ave", "Brooklyn", "Kings County", "NY", "11217", 40.6826, -73.9754, ""},
    {"ny-yankee-stadium", Kind::Landmark, "Yankee Stadium", "1 E 161st St", "Bronx", "Bronx County", "NY", "10451", 40.8296, -73.9262, ""},
    {"ny-bronx-zoo", Kind::Landmark, "Bronx Zoo", "2300 Southern Blvd", "Bronx", "Bronx County", "NY", "10460", 40.8506, -73.8770, ""},
    {"ny-citi-field", Kind::Landmark, "Citi Field", "41 Seaver Way", "Queens", "Queens County", "NY", "11368", 40.7571, -73.8458, ""},
    {"ny-ubs-arena", Kind::Landmark, "UBS Arena", "2400 Hempstead Tpke", "Elmont", "Nassau County", "NY", "11003", 40.7130, -73.7260, ""},
    {"ny-jones-beach", Kind::Landmark, "Jones Beach State Park", "1 Ocean Pkwy", "Wantagh", "Nassau County", "NY", "11793", 40.5960, -73.5100, ""},
    {"nj-metlife", Kind::Landmark, "MetLife Stadium", "1 MetLife Stadium Dr", "East Rutherford", "Bergen County", "NJ", "07073", 40.8135, -74.0745, ""},
    {"nj-prudential-center", Kind::Landmark, "Prudential Center", "25 Lafayette St", "Newark", "Essex County", "NJ", "07102", 40.7334, -74.1711, ""},
    // Addresses in the five boroughs, Long Island, Westchester and northern New Jersey.
    {"ny-200-park-ave", Kind::Address, "", "200 Park Ave", "New York", "New York County", "NY", "10166", 40.7536, -73.9767, ""},
    {"ny-1-wall-st", Kind::Address, "", "1 Wall St", "New York", "New York County", "NY", "10005", 40.7074, -74.0113, ""},
    {"ny-1-hudson-yards", Kind::Address, "", "1 Hudson Yards", "New York", "New York County", "NY", "10001", 40.7539, -74.0003, ""},
    {"ny-11-madison-ave", Kind::Address, "", "11 Madison Ave", "New York", "New York County", "NY", "10010", 40.7410, -73.9870, ""},
    {"ny-1-main-st-brooklyn", Kind::Address, "", "1 Main St", "Brooklyn", "Kings County", "NY", "11201", 40.7033, -73.9903, ""},
    {"ny-36-01-35th-ave", Kind::Address, "", "36-01 35th Ave", "Astoria", "Queens County", "NY", "11106", 40.7566, -73.9246, ""},
    {"ny-500-grand-concourse", Kind::Address, "", "500 Grand Concourse", "Bronx", "Bronx County", "NY", "10451", 40.8185, -73.9270, ""},
    {"ny-2655-richmond-ave", Kind::Address, "", "2655 Richmond Ave", "Staten Island", "Richmond County", "NY", "10314", 40.5823, -74.1663, ""},
    {"ny-630-old-country-rd", Kind::Address, "", "630 Old Country Rd", "Garden City", "Nassau County", "NY", "11530", 40.7386, -73.6130, ""},
    {"ny-100-main-st-port-washington", Kind::Address, "", "100 Main St", "Port Washington", "Nassau County", "NY", "11050", 40.8270, -73.6990, ""},
    {"ny-160-walt-whitman-rd", Kind::Address, "", "160 Walt Whitman Rd", "Huntington Station", "Suffolk County", "NY", "11746", 40.8230, -73.4100, ""},
    {"ny-1-n-broadway-white-plains", Kind::Address, "", "1 N Broadway", "White Plains", "Westchester County", "NY", "10601", 41.0330, -73.7640, ""},
    {"ny-87-nepperhan-ave", Kind::Address, "", "87 Nepperhan Ave", "Yonkers", "Westchester County", "NY", "10701", 40.9350, -73.8990, ""},
    {"ny-1-scarsdale-ave", Kind::Address, "", "1 Scarsdale Ave", "Scarsdale", "Westchester County", "NY", "10583", 40.9890, -73.8090, ""},
    {"nj-30-hudson-st", Kind::Address, "", "30 Hudson St", "Jersey City", "Hudson County", "NJ", "07302", 40.7160, -74.0340, ""},
    {"nj-1-garden-state-plaza", Kind::Address, "", "1 Garden State Plaza", "Paramus", "Bergen County", "NJ", "07652", 40.9170, -74.0760, ""},
    {"nj-1-gateway-center", Kind::Address, "", "1 Gateway Center", "Newark", "Essex County", "NJ", "07102", 40.7360, -74.1660, ""},
    {"nj-2200-fletcher-ave", Kind::Address, "", "2200 Fletcher Ave", "Fort Lee", "Bergen County", "NJ", "07024", 40.8580, -73.9690, ""},
    {"nj-1200-morris-tpke", Kind::Address, "", "1200 Morris Tpke", "Short Hills", "Essex County", "NJ", "07078", 40.7400, -74.3640, ""},
    // Localities (no street, no postal code).
    {"ny-manhattan", Kind::Locality, "Manhattan", "", "New York", "New York County", "NY", "", 40.7831, -73.9712, ""},
    {"ny-brooklyn", Kind::Locality, "Brooklyn", "", "", "Kings County", "NY", "", 40.6782, -73.9442, ""},
    {"ny-queens", Kind::Locality, "Queens", "", "", "Queens County", "NY", "", 40.7282, -73.7949, ""},
    {"ny-white-plains", Kind::Locality, "White Plains", "", "", "Westchester County", "NY", "", 41.0340, -73.7629, ""},
    {"nj-hoboken", Kind::Locality, "Hoboken", "", "", "Hudson County", "NJ", "", 40.7440, -74.0324, ""},
    // Areas of every administrative level, for the geofence map's automatic boundaries.
    {"ny-the-bronx", Kind::Sublocality, "The Bronx", "", "New York", "Bronx County", "NY", "", 40.8448, -73.8648, ""},
    {"ny-williamsburg", Kind::Neighborhood, "Williamsburg", "", "Brooklyn", "Kings County", "NY", "", 40.7081, -73.9571, ""},
    {"ny-westchester-county", Kind::County, "Westchester County", "", "", "Westchester County", "NY", "", 41.1220, -73.7949, ""},
    {"nj-new-jersey", Kind::State, "New Jersey", "", "", "", "NJ", "", 40.4500, -74.4000, ""},
    {"us-united-states", Kind::Country, "United States", "", "", "", "", "", 40.5000, -98.0000, ""},
};

// Words are listed most specific first, and type_rank and place_json look only at the front one.
// Every enumerator returns a non-empty list, so front() always has an element for table rows.
std::vector<std::string> types_of(Kind kind) {
  switch (kind) {
    case Kind::Airport: return {"airport", "point_of_interest", "establishment"};
    case Kind::Station: return {"train_station", "transit_station", "point_of_interest", "establishment"};
    case Kind::Ferry: return {"transit_station", "point_of_interest", "establishment"};
    case Kind::Hotel: return {"lodging", "point_of_interest", "establishment"};
    case Kind::Landmark: return {"point_of_interest", "establishment"};
    case Kind::Address: return {"street_address", "premise"};
    case Kind::Locality: return {"locality"};
    case Kind::Sublocality: return {"sublocality_level_1", "sublocality", "political"};
    case Kind::Neighborhood: return {"neighborhood", "political"};
    case Kind::County: return {"administrative_area_level_2", "political"};
    case Kind::State: return {"administrative_area_level_1", "political"};
    case Kind::Country: return {"country", "political"};
  }
  return {};
}

// Lower ranks sort first within a tier: airports 0, stations and ferries 1, hotels 2, landmarks 3
// (their first type is point_of_interest), localities 4, and addresses and administrative areas 5.
int type_rank(const Place& p) {
  const std::string& first = p.types.front();
  if (first == "airport") return 0;
  if (first == "train_station" || first == "transit_station") return 1;
  if (first == "lodging") return 2;
  if (first == "point_of_interest") return 3;
  if (first == "locality") return 4;
  return 5;
}

// Bytes at or above 0x80 count as word bytes, so a UTF-8 character stays inside its word instead
// of splitting it.
bool word_char(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

// Lower-cased words: runs of letters and digits (bytes of multi-byte characters count as letters).
std::vector<std::string> words_of(std::string_view s) {
  // For "36-01 35th Ave" the result is {"36", "01", "35th", "ave"}, because spaces and punctuation
  // only end a word.
  std::vector<std::string> out;
  std::string current;
  for (unsigned char c : s) {
    if (word_char(c)) {
      // Only ASCII bytes are lower-cased; other bytes are kept as they are, so multi-byte
      // characters are not altered.
      current.push_back(static_cast<char>(c < 0x80 ? std::tolower(c) : c));
    } else if (!current.empty()) {
      out.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Joins with single spaces, so name_line and the query line compare word by word whatever the
// original punctuation: "John F. Kennedy" becomes "john f kennedy".
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out.push_back(' ');
    out += w;
  }
  return out;
}

// Precomputed search data for one row. name_words decide the tier and the name position, and
// all_words decide whether the row matches at all.
struct Indexed {
  Place place;
  std::vector<std::string> name_words;
  std::vector<std::string> all_words;  // name, address and codes
  std::string name_line;                // name words joined by single spaces
};

const std::vector<Indexed>& index() {
  static const std::vector<Indexed> list = [] {
    std::vector<Indexed> out;
    for (const Row& row : kRows) {
      Indexed entry;
      Place& p = entry.place;
      p.id = row.id;
      // Address rows have an empty name, so the street line becomes the name; that equality is
      // what is_address tests.
      p.name = row.name[0] ? row.name : row.street;
      p.street = row.street;
      p.locality = row.locality;
      p.county = row.county;
      p.state = row.state;
      p.postal = row.postal;
      p.types = types_of(row.kind);
      p.codes = words_of(row.codes);
      p.lat = row.lat;
      p.lng = row.lng;
      entry.name_words = words_of(p.name);
      entry.name_line = joined(entry.name_words);
      entry.all_words = entry.name_words;
      // After the name words, all_words gets the formatted-address words (the state such as "ny",
      // the postal code and "usa"), so a query can match by town or postal code.
      for (auto& w : words_of(p.formatted_address())) entry.all_words.push_back(std::move(w));
      for (const auto& w : p.codes) entry.all_words.push_back(w);
      out.push_back(std::move(entry));
    }
    return out;
  }();
  return list;
}

// True when each query word is a prefix of at least one word. Several query words may match the
// same word, and an empty query returns true.
bool every_word_prefixes(const std::vector<std::string>& query, const std::vector<std::string>& words) {
  for (const auto& q : query) {
    bool found = std::any_of(words.begin(), words.end(), [&](const std::string& w) { return text::starts_with(w, q); });
    if (!found) return false;
  }
  return true;
}

}  // namespace

// Joins the non-empty parts with ", ": street, locality, state and postal code as one part, then
// "USA". The country row gives just "USA", and a row like Brooklyn with only a state gives "NY,
// USA".
std::string Place::formatted_address() const {
  std::string out;
  auto add = [&](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += ", ";
    out += part;
  };
  add(street);
  add(locality);
  add(postal.empty() ? state : state + " " + postal);
  add("USA");
  return out;
}

// Holds for address rows, whose name was copied from the street in index().
bool Place::is_address() const { return !street.empty() && name == street; }

// For an address the name already is the street, so the street and the ", " after it are cut from
// the full address: "1 Wall St, New York, NY 10005, USA" gives "New York, NY 10005, USA". Other
// places get the whole formatted address.
std::string Place::secondary_text() const {
  if (is_address()) {
    std::string full = formatted_address();
    return full.size() > street.size() + 2 ? full.substr(street.size() + 2) : std::string();
  }
  return formatted_address();
}

// The name followed by the secondary text. An address reads as its full formatted address, and the
// United States row reads as "United States, USA".
std::string Place::description() const {
  std::string rest = secondary_text();
  return rest.empty() ? name : name + ", " + rest;
}

// Copies the places in index() order. search maps an index position straight into this list, so
// the two must keep the same order.
const std::vector<Place>& places() {
  static const std::vector<Place> list = [] {
    std::vector<Place> out;
    for (const auto& entry : index()) out.push_back(entry.place);
    return out;
  }();
  return list;
}

// Linear scan by id. The pointer refers into the static list and stays valid while the program
// runs; the result is nullptr when no place has that id.
const Place* find_place(std::string_view id) {
  for (const auto& p : places())
    if (p.id == id) return &p;
  return nullptr;
}

// For the query "jfk", the JFK airport row has the code "jfk" and gets tier 0. The terminal rows'
// name lines start with "jfk", so they get tier 1; they tie on rank 0, position 0 and name length
// 14, which leaves table order. Crowne Plaza JFK Airport matches only inside its name and gets
// tier 2 at position 2.
std::vector<const Place*> search(std::string_view query, size_t limit) {
  std::vector<std::string> words = words_of(query);
  // An empty or punctuation-only query, or a zero limit, matches nothing.
  if (words.empty() || limit == 0) return {};
  std::string line = joined(words);
  // Lower tuples rank first: tier, kind, where the name first matches, name length, table order.
  using Key = std::tuple<int, int, size_t, size_t, size_t>;
  std::vector<std::pair<Key, size_t>> hits;
  const auto& entries = index();
  for (size_t i = 0; i < entries.size(); ++i) {
    const Indexed& e = entries[i];
    if (!every_word_prefixes(words, e.all_words)) continue;
    // Tier 3 means the words matched only with the help of address or code words, not the name
    // alone.
    int tier = 3;
    // An exact code counts only for a one-word query. Tier 1 compares the raw joined lines, so
    // "jf" and "jfk t" also prefix "jfk terminal 1".
    if (words.size() == 1 && std::find(e.place.codes.begin(), e.place.codes.end(), words[0]) != e.place.codes.end())
      tier = 0;
    else if (text::starts_with(e.name_line, line))
      tier = 1;
    else if (every_word_prefixes(words, e.name_words))
      tier = 2;
    // position is the first name word that starts with the first query word. When no name word
    // does, it is name_words.size(), which sorts after any real position.
    size_t position = e.name_words.size();
    for (size_t w = 0; w < e.name_words.size() && position == e.name_words.size(); ++w)
      if (text::starts_with(e.name_words[w], words[0])) position = w;
    // The row index is both the last tie-breaker and the payload, so keys are unique and the order
    // never depends on sort stability.
    hits.push_back({Key{tier, type_rank(e.place), position, e.place.name.size(), i}, i});
  }
  std::sort(hits.begin(), hits.end());
  std::vector<const Place*> out;
  const auto& list = places();
  // Stops at limit. hits[k].second indexes places(), which follows the table order just as index()
  // does.
  for (size_t k = 0; k < hits.size() && out.size() < limit; ++k) out.push_back(&list[hits[k].second]);
  return out;
}

// Lower-cases ASCII bytes and looks for kFailureText anywhere in the query, so "FAIL!" and "please
// fail! now" both count.
bool is_failure_query(std::string_view query) {
  std::string lowered;
  for (unsigned char c : query) lowered.push_back(static_cast<char>(c < 0x80 ? std::tolower(c) : c));
  return lowered.find(kFailureText) != std::string::npos;
}

// One suggestion: main_text is the name, and secondary_text is the rest of description().
Json prediction_json(const Place& p) {
  return Json{{"place_id", p.id}, {"description", p.description()}, {"main_text", p.name},
              {"secondary_text", p.secondary_text()}, {"types", p.types}};
}

// Builds address components in a fixed order: the place itself for a sublocality or neighborhood,
// then street number and route, locality, county, state, country and postal code. add() drops any
// component with an empty long name, so a missing locality or postal code is left out.
Json place_json(const Place& p) {
  Json components = Json::array();
  auto add = [&](const std::string& long_name, const std::string& short_name, std::vector<std::string> types) {
    if (long_name.empty()) return;
    components.push_back(Json{{"long_name", long_name}, {"short_name", short_name}, {"types", std::move(types)}});
  };
  // A sublocality or neighbourhood names itself first; counties, states and the country follow below.
  if (p.types.front() == "sublocality_level_1" || p.types.front() == "neighborhood") add(p.name, p.name, p.types);
  if (!p.street.empty()) {
    // A street that starts with a digit and contains a space splits at the first space: "350 5th
    // Ave" gives number "350" and route "5th Ave", and "36-01 35th Ave" gives "36-01". Otherwise
    // the whole line becomes the route.
    size_t space = p.street.find(' ');
    if (space != std::string::npos && std::isdigit(static_cast<unsigned char>(p.street[0]))) {
      add(p.street.substr(0, space), p.street.substr(0, space), {"street_number"});
      add(p.street.substr(space + 1), p.street.substr(space + 1), {"route"});
    } else {
      add(p.street, p.street, {"route"});
    }
  }
  add(p.locality, p.locality, {"locality", "political"});
  add(p.county, p.county, {"administrative_area_level_2", "political"});
  // The long name expands the two state codes used in the table. Any other value is used
  // unchanged, and an empty one is dropped by add().
  add(p.state == "NY" ? "New York" : p.state == "NJ" ? "New Jersey" : p.state, p.state,
      {"administrative_area_level_1", "political"});
  // The country component is added for every place, whatever the row's fields hold.
  add("United States", "US", {"country", "political"});
  add(p.postal, p.postal, {"postal_code"});
  return Json{{"place_id", p.id},
              {"name", p.name},
              {"formatted_address", p.formatted_address()},
              {"geometry", {{"location", {{"lat", p.lat}, {"lng", p.lng}}}}},
              {"types", p.types},
              {"address_components", std::move(components)}};
}

}  // namespace tessaro::geo
