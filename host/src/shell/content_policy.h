#pragma once
// The content-security policy of the console, generated from the host settings.

#include <string>

#include "app/config.h"

namespace tessaro::shell {

// One policy, eight directives in a fixed order, separated by "; ".
std::string content_security_policy(const app::HostConfig& config);

}  // namespace tessaro::shell
