#pragma once
// Terms and website addresses of the booking widget: accepted only as absolute http(s) addresses of
// public hosts, since the widget links passengers to them and the backend may fetch them.
#include <array>
#include <cstdint>
#include <string>

#include "common/result.h"

namespace tessaro::widget {

struct WebAddress {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower-case; an IPv6 literal without brackets
  uint16_t port = 0;
  std::string target;  // path and query, at least "/"
};

// Parses an absolute http(s) address and refuses loopback, private, link-local and other non-public
// hosts given by name ("localhost", "*.localhost") or as an address literal in any form the system
// resolver accepts ("127.1", "0x7f000001", "[::ffff:127.0.0.1]").
Result<WebAddress> parse_public_address(const std::string& url);

// Whether a resolved address is one the backend must not reach on a caller's behalf.
bool refused_ipv4(uint32_t host_order);
bool refused_ipv6(const std::array<uint8_t, 16>& bytes);

}  // namespace tessaro::widget
