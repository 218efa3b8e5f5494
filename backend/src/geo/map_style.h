#pragma once
// The offline map style served at /styles/liberty: a MapLibre style (version 8) whose sources are
// small GeoJSON documents on the same origin: land and water drawn by hand for the New York area,
// the main roads of the road graph and the airports, and glyphs for text layers (geo/glyphs.h). No
// sprites: markers are HTML.
#include <string>
#include <string_view>

#include "common/json.h"
#include "http/message.h"

namespace tessaro::geo {

// `origin` is "http://127.0.0.1:PORT" (the sources' absolute base).
Json map_style(const std::string& origin);
// The GeoJSON source `name` ("land", "water", "roads", "airports"), or a discarded value.
Json style_source(std::string_view name);

// GET /styles/liberty, /styles/liberty/<name>.geojson and /styles/liberty/fonts/<stack>/<range>.pbf;
// no token (public static data).
http::Response handle_style_route(const http::Request& request);

}  // namespace tessaro::geo
