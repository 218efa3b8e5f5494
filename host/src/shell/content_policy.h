#pragma once
// The content-security policy of the console, generated from the host settings.

#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"

namespace tessaro::shell {

// One policy, eight directives in a fixed order, separated by "; ".
std::string content_security_policy(const app::HostConfig& config);

// The origins frames may show (the policy's frame-src); navigation checks use the same list.
std::vector<std::string_view> frame_origins(const app::HostConfig& config);

// Besides the application's own documents and blobs, the origins the console
// downloads files from (file storage).
std::vector<std::string_view> download_origins(const app::HostConfig& config);

}  // namespace tessaro::shell
