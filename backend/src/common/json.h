#pragma once
#include <nlohmann/json.hpp>

namespace tessaro {
using Json = nlohmann::json;
}
