#pragma once
#include <nlohmann/json.hpp>
#include <string_view>

namespace tessaro {
using Json = nlohmann::json;

// Deepest nesting accepted from outside (bodies, socket messages, token parts). Documents nest at
// most 20 levels; the envelope around them adds a few. Deeper input is refused while parsing, so no
// deep tree is ever built, copied or destroyed recursively.
constexpr int kMaxJsonDepth = 64;

// Parses without throwing: a discarded value for malformed input or input nested deeper than
// `max_depth` containers (then `too_deep`, when given, is set).
inline Json parse_json(std::string_view text, bool* too_deep = nullptr, int max_depth = kMaxJsonDepth) {
  bool deep = false;
  Json::parser_callback_t limit = [&deep, max_depth](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= max_depth) {
      deep = true;
      return false;
    }
    return !deep;
  };
  Json value = Json::parse(text.begin(), text.end(), limit, /*allow_exceptions=*/false);
  if (too_deep) *too_deep = deep;
  if (deep) return Json(Json::value_t::discarded);
  return value;
}

// Serialises without throwing: text that is not valid UTF-8 (echoed from a request) is replaced.
inline std::string to_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace tessaro
