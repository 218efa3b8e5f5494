/*
 * Runs the live check. Each hop resolves the host and refuses it when any resolved address is
 * non-public. For http it then asks the server with HEAD, or with GET when HEAD answers 400 or
 * more, over a plain TCP stream, reading only the response header. A redirect that carries a
 * Location header becomes the next hop, but only after it has been parsed again as a public
 * address. One steady-clock deadline, set at the start, bounds every connect, write and read
 * across all hops.
 */
#include "widget/terms_fetch.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace tessaro::widget {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

Error unreachable() { return invalid_argument("The address could not be reached."); }

// Resolves with the system resolver and refuses the host when any of its addresses is not public.
Result<std::vector<tcp::endpoint>> resolve_public(const WebAddress& a) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // A failed lookup and an empty result both count as unreachable. From here on the unique_ptr
  // frees the list on every return.
  if (getaddrinfo(a.host.c_str(), nullptr, &hints, &found) != 0 || !found) return unreachable();
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> hold(found, freeaddrinfo);
  std::vector<tcp::endpoint> out;
  for (addrinfo* i = found; i; i = i->ai_next) {
    if (i->ai_family == AF_INET) {
      const auto* s = reinterpret_cast<const sockaddr_in*>(i->ai_addr);
      uint32_t host_order = ntohl(s->sin_addr.s_addr);
      // One refused address refuses the whole host, so a name cannot slip through by also listing
      // a public address.
      if (refused_ipv4(host_order)) return invalid_argument("The address must be a public HTTP or HTTPS URL.");
      // The endpoints get the port from the parsed address, since the lookup asked for no service.
      out.emplace_back(asio::ip::address_v4(host_order), a.port);
    } else if (i->ai_family == AF_INET6) {
      const auto* s = reinterpret_cast<const sockaddr_in6*>(i->ai_addr);
      std::array<uint8_t, 16> bytes{};
      std::memcpy(bytes.data(), &s->sin6_addr, 16);
      if (refused_ipv6(bytes)) return invalid_argument("The address must be a public HTTP or HTTPS URL.");
      out.emplace_back(asio::ip::address_v6(bytes), a.port);
    }
  }
  // Families other than IPv4 and IPv6 are skipped. If nothing else was found, the host is
  // unreachable.
  if (out.empty()) return unreachable();
  return out;
}

struct Answer {
  int status = 0;
  std::string location;
};

Result<Answer> ask(const WebAddress& a, const std::vector<tcp::endpoint>& endpoints, beast::http::verb verb,
                   std::chrono::steady_clock::time_point deadline) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code ec;
  // Remaining time, recomputed before each step so that connect, write and read share the one
  // deadline. For example, with 1200 ms left after connect, the write may take at most 1200 ms.
  auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()); };
  if (left().count() <= 0) return unreachable();
  stream.expires_after(left());
  stream.connect(endpoints, ec);
  if (ec) return unreachable();
  // HTTP/1.1 request with no body. Its target is the path and query kept by the parser.
  beast::http::request<beast::http::empty_body> req{verb, a.target, 11};
  req.set(beast::http::field::host, a.host);
  req.set(beast::http::field::user_agent, "tessaro-terms-check");
  stream.expires_after(left());
  beast::http::write(stream, req, ec);
  if (ec) return unreachable();
  beast::flat_buffer buffer;
  beast::http::response_parser<beast::http::empty_body> parser;
  // A HEAD answer has no body even when it announces a length, so the parser is told to skip it
  // rather than wait for bytes.
  parser.skip(verb == beast::http::verb::head);
  stream.expires_after(left());
  // Only the header is read. The body of a GET is never consumed before the socket is shut.
  beast::http::read_header(stream, buffer, parser, ec);
  if (ec) return unreachable();
  Answer out;
  out.status = static_cast<int>(parser.get().result_int());
  out.location = std::string(parser.get()[beast::http::field::location]);
  // A shutdown error is ignored, because the answer is already in hand.
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return out;
}

}  // namespace

Result<int> fetch_status(const WebAddress& first) {
  try {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kFetchSeconds);
    WebAddress at = first;
    for (int hop = 0;; ++hop) {
      auto endpoints = resolve_public(at);
      if (!endpoints.ok()) return endpoints.error();
      // https hosts stop here, after passing the resolve check, and report 0. A redirect to an
      // https address therefore also ends with 0.
      if (at.scheme == "https") return 0;
      auto answer = ask(at, *endpoints, beast::http::verb::head, deadline);
      // A HEAD that fails to connect, write or read is not retried with GET; only a status of 400
      // or more is.
      if (answer.ok() && answer->status >= 400) answer = ask(at, *endpoints, beast::http::verb::get, deadline);
      if (!answer.ok()) return answer.error();
      bool redirect = answer->status >= 300 && answer->status < 400 && !answer->location.empty();
      if (!redirect) return answer->status;
      // hop counts from 0, so up to kMaxRedirects redirects are followed. With 3, the redirect
      // received on hop 3 (the fourth one) is refused.
      if (hop == kMaxRedirects) return invalid_argument("The address redirects too often.");
      std::string next = answer->location;
      if (next[0] == '/' && (next.size() < 2 || next[1] != '/')) {
        std::string port = at.port == (at.scheme == "https" ? 443 : 80) ? "" : ":" + std::to_string(at.port);
        // A host containing ':' is an IPv6 literal and needs its brackets back to parse.
        bool v6 = at.host.find(':') != std::string::npos;
        next = at.scheme + "://" + (v6 ? "[" + at.host + "]" : at.host) + port + next;
      }
      auto parsed = parse_public_address(next);
      if (!parsed.ok()) return parsed.error();
      at = *parsed;
    }
  } catch (const std::exception&) {
    return unreachable();
  }
}

}  // namespace tessaro::widget
