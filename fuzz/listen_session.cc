// The /db/v1/listen message handler, without a socket: a listen session over a fake peer.
// Input: one WebSocket text message per line. A line "C {commit body}" commits as account A over
// Backend::handle instead, so open listeners get snapshots. Placeholders: see backend_fixture.h.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "backend_fixture.h"
#include "fuzz_check.h"

using tessaro::Json;
namespace http = tessaro::http;

namespace {

void check_sent(const std::string& text) {
  Json message = Json::parse(text, nullptr, false);
  FUZZ_CHECK(message.is_object() && message.contains("type") && message["type"].is_string(), text);
  const auto& type = message["type"].get_ref<const std::string&>();
  FUZZ_CHECK(type == "ready" || type == "snapshot" || type == "error", text);
  if (type == "error") FUZZ_CHECK(message.contains("error") && message["error"].is_string(), text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& fixture = tessaro::fuzz::BackendFixture::get();
  auto& backend = fixture.backend();
  const size_t listeners_before = backend.listeners().size();
  std::string input = fixture.substitute(std::string(tessaro::fuzz::as_text(data, size)));

  std::mutex mutex;
  std::vector<std::string> sent;
  bool closed = false;
  http::WebSocketPeer peer;
  peer.send = [&](std::string text) {
    std::lock_guard lock(mutex);
    sent.push_back(std::move(text));
  };
  peer.close = [&] {
    std::lock_guard lock(mutex);
    closed = true;
  };
  {
    auto session = tessaro::app::open_listen_session(backend, peer);
    size_t start = 0;
    while (start <= input.size()) {
      size_t end = input.find('\n', start);
      std::string line = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
      {
        std::lock_guard lock(mutex);
        if (closed) break;  // the server reads nothing more from a socket it closed
      }
      try {
        if (line.rfind("C ", 0) == 0) {
          http::Request request;
          request.method = "POST";
          request.target = "/db/v1/commit";
          http::parse_target(request);
          request.headers["authorization"] = "Bearer " + fixture.substitute("$TOKEN");
          request.headers["content-type"] = "application/json";
          request.headers["host"] = "127.0.0.1:47800";
          request.body = line.substr(2);
          (void)http::settle(backend.handle(request));
        } else {
          session->on_message(line);
        }
      } catch (const std::exception& e) {
        tessaro::fuzz::fail(__FILE__, __LINE__, "an exception left the message handler",
                            std::string(e.what()) + " <- " + line);
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
    session->on_close();
  }
  for (const auto& text : sent) {
    if (tessaro::fuzz::verbose()) std::fprintf(stderr, "  sent %s\n", text.c_str());
    check_sent(text);
  }
  // A closed session leaves no listener behind.
  FUZZ_CHECK(backend.listeners().size() == listeners_before, input);
  fixture.after_input();
  return 0;
}
