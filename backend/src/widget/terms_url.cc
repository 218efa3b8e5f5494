/*
 * Parses widget addresses as text and classifies numeric addresses against fixed lists of
 * non-public ranges. parse_public_address first refuses control, space, backslash and non-ASCII
 * characters. It then splits the address into scheme, authority and target, refuses credentials,
 * and checks the host. IPv6 literals must parse and pass refused_ipv6. Names lose their trailing
 * dots and are refused as localhost, or when inet_aton reads them as an IPv4 address in a refused
 * range. refused_ipv4 and refused_ipv6 also judge the addresses resolved at fetch time.
 */
#include "widget/terms_url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>

#include "common/text.h"

namespace tessaro::widget {

namespace {

Error refused() { return invalid_argument("The address must be a public HTTP or HTTPS URL."); }

bool in_v4(uint32_t a, uint32_t net, int bits) { return bits == 0 || (a >> (32 - bits)) == (net >> (32 - bits)); }

}  // namespace

bool refused_ipv4(uint32_t a) {
  constexpr struct {
    uint32_t net;
    int bits;
  } kRanges[] = {
      {0x00000000, 8},   // "this" network
      {0x0A000000, 8},   // private
      {0x64400000, 10},  // carrier-grade NAT
      {0x7F000000, 8},   // loopback
      {0xA9FE0000, 16},  // link-local
      {0xAC100000, 12},  // private
      {0xC0000000, 24},  // protocol assignments
      {0xC0A80000, 16},  // private
      {0xC6120000, 15},  // benchmarking
      {0xE0000000, 3},   // multicast, reserved, broadcast
  };
  for (const auto& r : kRanges)
    if (in_v4(a, r.net, r.bits)) return true;
  return false;
}

bool refused_ipv6(const std::array<uint8_t, 16>& b) {
  bool zero_prefix = true;
  // Ten zero bytes mark both the mapped ::ffff:a.b.c.d form and the all-zero /96 forms handled
  // next.
  for (int i = 0; i < 10; ++i) zero_prefix = zero_prefix && b[i] == 0;
  auto v4 = [&] { return uint32_t(b[12]) << 24 | uint32_t(b[13]) << 16 | uint32_t(b[14]) << 8 | b[15]; };
  if (zero_prefix && b[10] == 0xFF && b[11] == 0xFF) return refused_ipv4(v4());  // mapped IPv4
  if (zero_prefix && b[10] == 0 && b[11] == 0) return true;                       // ::, ::1, compatible
  // The 64:ff9b::/96 prefix carries an IPv4 address in its last four bytes and is judged by it,
  // like mapped addresses.
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B) return refused_ipv4(v4());  // NAT64
  if ((b[0] & 0xFE) == 0xFC) return true;                 // unique local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;  // link-local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;  // site-local (deprecated)
  if (b[0] == 0xFF) return true;                          // multicast
  return false;
}

Result<WebAddress> parse_public_address(const std::string& raw) {
  std::string url = text::trim(raw);
  // The 2048 bound is checked after trimming, so surrounding whitespace doesn't count toward it.
  if (url.empty() || url.size() > 2048) return invalid_argument("The address must be a public HTTP or HTTPS URL.");
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '\\' || static_cast<unsigned char>(c) >= 0x7F) return refused();
  WebAddress out;
  size_t colon = url.find("://");
  if (colon == std::string::npos) return refused();
  // Only the scheme is compared without case here; the host is lowered further down.
  out.scheme = text::lower(url.substr(0, colon));
  if (out.scheme != "http" && out.scheme != "https") return refused();
  std::string rest = url.substr(colon + 3);
  size_t end = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, end);
  std::string tail = end == std::string::npos ? "" : rest.substr(end);
  if (authority.find('@') != std::string::npos) return refused();  // credentials hide the real host
  // A fragment is never sent to a server, so it is cut from the target.
  if (auto hash = tail.find('#'); hash != std::string::npos) tail.resize(hash);
  out.target = tail.empty() || tail[0] != '/' ? "/" + tail : tail;

  std::string host;
  std::string port_text;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return refused();
    // Text between the brackets. inet_pton then accepts only a complete IPv6 literal, so a name in
    // brackets is refused.
    host = authority.substr(1, close - 1);
    std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return refused();
      port_text = after.substr(1);
    }
    std::array<uint8_t, 16> bytes{};
    if (inet_pton(AF_INET6, host.c_str(), bytes.data()) != 1) return refused();
    if (refused_ipv6(bytes)) return refused();
  } else {
    // Without brackets the last ':' splits off the port. With no ':', substr(0, npos) keeps the
    // whole authority as the host.
    size_t pc = authority.rfind(':');
    host = authority.substr(0, pc);
    if (pc != std::string::npos) port_text = authority.substr(pc + 1);
    host = text::lower(host);
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty()) return refused();
    if (host == "localhost" || (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0))
      return refused();
    // inet_aton takes every legacy form ("127.1", "2130706433", "0x7f.1"), as resolvers do.
    in_addr v4{};
    // Only numeric forms that land in a refused range are rejected here. A public numeric host
    // goes on to the character check below, which it passes.
    if (inet_aton(host.c_str(), &v4) != 0 && refused_ipv4(ntohl(v4.s_addr))) return refused();
    for (char c : host)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return refused();
  }
  out.host = host;
  if (port_text.empty()) {
    out.port = out.scheme == "https" ? 443 : 80;
  } else {
    // Five digits at most keeps the running value far from overflow. Zero and values above 65535,
    // such as "99999", are refused after the loop.
    if (port_text.size() > 5) return refused();
    unsigned long port = 0;
    for (char c : port_text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return refused();
      port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    if (port == 0 || port > 65535) return refused();
    out.port = static_cast<uint16_t>(port);
  }
  return out;
}

}  // namespace tessaro::widget
