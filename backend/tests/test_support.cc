// The only test translation unit that includes Beast.
#include "test_support.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <random>

#include "common/text.h"
#include "platform/crypto.h"

namespace tessaro::testing {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// crypto::init runs before random_id. Each TempDir gets its own directory name with 12 random
// characters.
TempDir::TempDir() {
  crypto::init();
  path = std::filesystem::temp_directory_path() / ("tessaro-test-" + crypto::random_id(12));
  std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// Makes one blocking HTTP/1.1 request over a new connection. If reading the response fails, it
// returns a default-constructed HttpResult.
HttpResult http_call(uint16_t port, const std::string& method, const std::string& target, const std::string& body,
                     const std::map<std::string, std::string>& headers) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  bhttp::request<bhttp::string_body> req(bhttp::string_to_verb(method), target, 11);
  req.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [n, v] : headers) req.set(n, v);
  req.body() = body;
  req.prepare_payload();
  beast::error_code ec;
  // The response is still read after a failed write, so a refusal's status reaches the test.
  bhttp::write(stream, req, ec);  // a server refusing a large body may stop reading early
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  // Raises Beast's default body limit to 64 MiB so that large responses can be read.
  parser.body_limit(64 * 1024 * 1024);
  bhttp::read(stream, buffer, parser, ec);
  HttpResult out;
  if (ec) return out;
  auto& res = parser.get();
  out.status = static_cast<int>(res.result_int());
  // Header names are lowercased, so tests look them up without regard to the server's casing. A
  // repeated header keeps its last value.
  for (const auto& f : res) out.headers[text::lower(f.name_string())] = std::string(f.value());
  out.body = res.body();
  // The shutdown error is ignored; the result is already complete.
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return out;
}

TestServer::TestServer(auth::AuthService::Clock clock, std::optional<std::filesystem::path> console_dir,
                       bool test_hooks)
    : TestServer([&] {
        app::BackendConfig config;
        config.console_dir = console_dir;
        config.clock = clock;
        config.test_hooks = test_hooks;
        return config;
      }()) {}

TestServer::TestServer(app::BackendConfig config) {
  // Puts the backend's data in the "data" subfolder of the temporary directory. The session tests
  // read the outbox from there.
  config.data_dir = dir_.path / "data";
  backend_ = std::make_unique<app::Backend>(std::move(config));
  // Port 0 lets the system choose a free port, which is then read back and given to the backend.
  server_ = std::make_unique<http::Server>(backend_->handlers(), "127.0.0.1", 0);
  port_ = server_->port();
  backend_->set_port(port_);
  // The server runs two I/O threads on its own thread until the destructor stops it.
  thread_ = std::thread([this] { server_->run(2, false); });
}

// Stops the server and joins its thread, then destroys the server before the backend whose
// handlers it uses.
TestServer::~TestServer() {
  server_->stop();
  thread_.join();
  server_.reset();
  backend_.reset();
}

HttpResult TestServer::call(const std::string& method, const std::string& target, const std::optional<Json>& body,
                            const std::string& token, std::map<std::string, std::string> headers) {
  // Authorization is added only for a non-empty token. A JSON Content-Type is added only when
  // there is a body and the caller set none; with no body the request body is empty.
  if (!token.empty()) headers["Authorization"] = "Bearer " + token;
  if (body && !headers.count("Content-Type")) headers["Content-Type"] = "application/json";
  return http_call(port_, method, target, body ? body->dump() : "", headers);
}

std::string TestServer::add_account(const std::string& email, const std::string& role, bool verified) {
  auth::AuthService::AccountChange change;
  change.email = email;
  change.password = kPassword;
  change.email_verified = verified;
  // Sets both activeRole and role to the given role, with the shared test password.
  change.claims = Json{{"activeRole", role}, {"role", role}};
  return backend_->auth().upsert_account(change).value().uid;
}

Json TestServer::sign_in(const std::string& email, const std::string& password) {
  return call("POST", "/auth/v1/sign-in", Json{{"email", email}, {"password", password}}).json();
}

// pending marks an async_read that outlives a timeout. done and ec are set by that read's handler.
struct WsClient::Impl {
  asio::io_context ioc;
  websocket::stream<beast::tcp_stream> ws{ioc};
  beast::flat_buffer buffer;
  bool pending = false;
  bool done = false;
  beast::error_code ec;
};

WsClient::WsClient(uint16_t port, const std::string& path, const std::string& origin) : impl_(std::make_unique<Impl>()) {
  beast::get_lowest_layer(impl_->ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  // The Origin header is set only when an origin is given.
  impl_->ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
    if (!origin.empty()) req.set(bhttp::field::origin, origin);
  }));
  impl_->ws.handshake("127.0.0.1:" + std::to_string(port), path);
}

WsClient::~WsClient() {
  beast::error_code ec;
  // Closes the TCP socket directly, with no WebSocket closing handshake.
  beast::get_lowest_layer(impl_->ws).socket().close(ec);
}

void WsClient::send(const Json& message) { send_text(message.dump()); }
void WsClient::send_text(const std::string& text) { impl_->ws.write(asio::buffer(text)); }

// Only one read is in flight at a time. run_for bounds the wait, and restart is needed because a
// stopped io_context will not run again.
std::optional<Json> WsClient::receive(int timeout_ms) {
  auto& i = *impl_;
  if (!i.pending) {
    i.pending = true;
    i.done = false;
    i.ws.async_read(i.buffer, [&i](beast::error_code ec, size_t) {
      i.ec = ec;
      i.done = true;
    });
  }
  i.ioc.restart();
  i.ioc.run_for(std::chrono::milliseconds(timeout_ms));
  if (!i.done) return std::nullopt;  // the read stays pending for the next call
  // pending and done stay set, so every later call returns nullopt at once and closed() stays
  // true.
  if (i.ec) return std::nullopt;   // closed: stays so
  i.pending = false;
  std::string text = beast::buffers_to_string(i.buffer.data());
  i.buffer.consume(i.buffer.size());
  // Parsing without exceptions turns a non-JSON message into a discarded value instead of
  // throwing.
  return Json::parse(text, nullptr, false);
}

Json WsClient::next(int timeout_ms) {
  if (auto message = receive(timeout_ms)) return *message;
  // Records a failure but returns a placeholder message, so the caller's checks go on and fail
  // visibly.
  ADD_FAILURE() << (closed() ? "the server closed the socket" : "no message arrived in time");
  return Json{{"type", "no-message"}};
}

// True only after a read has finished with an error; a timeout alone does not count as closed.
bool WsClient::closed() const { return impl_->done && impl_->ec; }

}  // namespace tessaro::testing
