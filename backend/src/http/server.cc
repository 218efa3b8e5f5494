// The only translation unit of the server that includes Beast.
#include "http/server.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <csignal>
#include <deque>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/text.h"

namespace tessaro::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Serves HTTP/1.1 and WebSocket on one Asio io_context. Server::Impl accepts connections, each on
// its own strand, and hands each to an HttpSession. The session reads a head, asks the application
// for a body limit, reads the body, writes the handler's Response, and loops while keep-alive
// holds. An upgrade head moves the socket into a WsSession, which feeds text messages to a
// WebSocketHandler and writes queued outgoing text one frame at a time. Sessions live only through
// the shared_ptrs that their pending handlers capture. Work from other threads is posted onto the
// connection's executor, and deferred answers pass through a Gate that the Server's destructor
// closes.
constexpr size_t kHeaderLimit = 16 * 1024;
constexpr size_t kWebSocketMessageLimit = 1024 * 1024;
// The count covers text queued but not yet written; the message that crosses the limit closes the
// session instead of being queued.
constexpr size_t kWebSocketQueueLimit = 32 * 1024 * 1024;  // a client that stops reading is dropped
// Applied only while reading an HTTP head; it bounds how long an idle keep-alive connection is
// held.
constexpr auto kReadTimeout = std::chrono::seconds(60);

// Exceptions never leave an Asio handler: application code that throws is logged (the exception's
// text only, never request data) and its request or message fails alone.
void log_failure(const char* what_failed, const char* detail) {
  std::cerr << "tessaro-backend: " << what_failed << " failed: " << detail << "\n";
}

Response internal_error() { return error_response(500, "internal", "The backend failed to answer this request."); }

// Lets threads outside the server post completions only while its io_context exists.
struct Gate {
  std::mutex mutex;
  // Set to false under the mutex by Server's destructor; completions check it under the same
  // mutex, so none can post once teardown has passed that point.
  bool open = true;
};

// Header names are lower-cased for lookup, and when a field name repeats, the last value wins
// because each one is assigned over the previous.
Request to_request(const bhttp::request<bhttp::string_body>& msg) {
  Request r;
  r.method = std::string(msg.method_string());
  r.target = std::string(msg.target());
  for (const auto& field : msg) r.headers[text::lower(field.name_string())] = std::string(field.value());
  parse_target(r);
  return r;
}

class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  // The socket keeps the strand executor it was accepted with, so every WsSession handler runs
  // serialized on that strand.
  explicit WsSession(tcp::socket&& socket) : ws_(std::move(socket)) {}

  // Reached only when finish() never ran, for example when the session is dropped before
  // accepting; finish() empties handler_, so on_close runs at most once.
  ~WsSession() {
    if (handler_) handler_->on_close();
  }

  template <class Body>
  void start(bhttp::request<Body> request) {
    request_ = std::move(request);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(kWebSocketMessageLimit);
    // request_ is kept as a member because async_accept reads it after start returns.
    ws_.async_accept(request_, beast::bind_front_handler(&WsSession::on_accept, shared_from_this()));
  }

  void attach(std::shared_ptr<WebSocketHandler> handler) { handler_ = std::move(handler); }

  // Answers a refused upgrade with a plain HTTP response and closes.
  void refuse(std::shared_ptr<bhttp::response<bhttp::string_body>> msg) {
    // msg is captured so the response outlives the asynchronous write; only the send side is shut
    // down, whatever the write's outcome.
    bhttp::async_write(ws_.next_layer(), *msg, [self = shared_from_this(), msg](beast::error_code, size_t) {
      beast::error_code ignored;
      self->ws_.next_layer().socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  WebSocketPeer peer() {
    // The peer holds only a weak_ptr, so functions the application keeps never keep a finished
    // session alive; calls after that are silently dropped.
    std::weak_ptr<WsSession> weak = shared_from_this();
    auto executor = ws_.get_executor();
    WebSocketPeer p;
    p.send = [weak, executor](std::string text) {
      // Posting onto the session's executor serializes sends from any thread with the session's
      // own handlers, so outbox_ is touched only on that strand.
      asio::post(executor, [weak, text = std::move(text)]() mutable {
        if (auto self = weak.lock()) self->queue(std::move(text));
      });
    };
    p.close = [weak, executor] {
      asio::post(executor, [weak] {
        if (auto self = weak.lock()) self->close();
      });
    };
    return p;
  }

 private:
  void on_accept(beast::error_code ec) {
    if (ec) return finish();
    read();
  }

  void read() { ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::on_read, shared_from_this())); }

  // Binary messages are discarded without reaching the handler; a handler exception closes this
  // connection only.
  void on_read(beast::error_code ec, size_t) {
    if (ec) return finish();
    if (ws_.got_text() && handler_) {
      std::string text = beast::buffers_to_string(buffer_.data());
      // The buffer is emptied before the handler runs, so the next read starts clean even if the
      // handler throws.
      buffer_.consume(buffer_.size());
      try {
        handler_->on_message(text);
      } catch (const std::exception& e) {
        log_failure("WebSocket message", e.what());
        close();
      } catch (...) {
        log_failure("WebSocket message", "unknown exception");
        close();
      }
    } else {
      buffer_.consume(buffer_.size());
    }
    // Once closing, no new read is started, so further incoming messages are no longer delivered.
    if (!closing_) read();
  }

  void queue(std::string text) {
    if (closing_) return;
    queued_bytes_ += text.size();
    if (queued_bytes_ > kWebSocketQueueLimit) return close();
    outbox_.push_back(std::move(text));
    // A size of one means no write was in flight, so this starts the chain; otherwise on_write
    // continues it.
    if (outbox_.size() == 1) write();
  }

  void write() {
    ws_.text(true);
    // The buffer points into outbox_.front(), which stays in the deque until on_write pops it.
    ws_.async_write(asio::buffer(outbox_.front()),
                    beast::bind_front_handler(&WsSession::on_write, shared_from_this()));
  }

  void on_write(beast::error_code ec, size_t) {
    if (ec) return finish();
    queued_bytes_ -= outbox_.front().size();
    outbox_.pop_front();
    if (!outbox_.empty()) write();
    else if (closing_) do_close();
  }

  void close() {
    if (closing_) return;
    closing_ = true;
    // With messages still queued, the close frame is sent from on_write after the queue drains.
    if (outbox_.empty()) do_close();
  }

  void do_close() {
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) { self->finish(); });
  }

  void finish() {
    if (handler_) {
      // handler_ is moved out first, so on_close is never called twice, whether from a failed
      // read, a failed write or the destructor.
      auto h = std::move(handler_);
      h->on_close();
    }
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  bhttp::request<bhttp::string_body> request_;
  std::shared_ptr<WebSocketHandler> handler_;
  std::deque<std::string> outbox_;
  size_t queued_bytes_ = 0;
  bool closing_ = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // handlers_ refers to Server::Impl's Handlers, which must outlive every session.
  HttpSession(tcp::socket&& socket, const Handlers& handlers, std::shared_ptr<Gate> gate)
      : stream_(std::move(socket)), handlers_(handlers), gate_(std::move(gate)), waiting_(stream_.get_executor()) {}

  void start() {
    asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::read_head, shared_from_this()));
  }

 private:
  void read_head() {
    // A fresh parser for each request on a keep-alive connection; buffer_ is kept, so bytes
    // already read for the next request are not lost.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // Unbounded only while the head is read; on_head sets the real limit before the body is read.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(kReadTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             beast::bind_front_handler(&HttpSession::on_head, shared_from_this()));
  }

  void on_head(beast::error_code ec, size_t) {
    if (ec == bhttp::error::end_of_stream || ec) return shutdown();
    started_ = std::chrono::steady_clock::now();
    head_ = to_request(parser_->get());
    if (websocket::is_upgrade(parser_->get())) return upgrade();
    // 1 MiB when the application gives no body_limit or its body_limit throws.
    size_t limit = 1024 * 1024;
    try {
      if (handlers_.body_limit) limit = handlers_.body_limit(head_);
    } catch (...) {
      log_failure("body limit", "exception");
    }
    limit_ = limit;
    // A declared Content-Length over the limit is refused before any body is read; for example
    // 2,000,000 against 1,048,576 answers 413 at once.
    if (auto length = parser_->content_length(); length && *length > limit) return too_large(limit);
    parser_->body_limit(limit);
    bhttp::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::on_body, shared_from_this()));
  }

  void too_large(size_t limit) {
    keep_alive_ = false;
    drain_ = true;
    Response r = error_response(413, "resource-exhausted",
                                "The request body is larger than " + std::to_string(limit) + " bytes.");
    send(std::move(r));
  }

  void on_body(beast::error_code ec, size_t) {
    // Bodies without a declared length, such as chunked ones, reach the limit here while being
    // read.
    if (ec == bhttp::error::body_limit) return too_large(limit_);
    if (ec) return shutdown();
    auto message = parser_->release();
    keep_alive_ = message.keep_alive();
    head_.body = std::move(message.body());
    Response r;
    try {
      r = handlers_.handle(head_);
    } catch (const std::exception& e) {
      log_failure("request", e.what());
      r = internal_error();
    } catch (...) {
      log_failure("request", "unknown exception");
      r = internal_error();
    }
    if (r.deferred) return await(std::move(r.deferred));
    send(std::move(r));
  }

  // The handler answers later from another thread: send from this connection's executor. Until
  // then a timer owned by the io_context keeps the session alive, so that the session is never
  // destroyed by the completing thread after the server has gone.
  void await(std::shared_ptr<Deferred> deferred) {
    waiting_.expires_at(std::chrono::steady_clock::time_point::max());
    waiting_.async_wait([self = shared_from_this()](beast::error_code) {});
    std::weak_ptr<HttpSession> weak = shared_from_this();
    deferred->on_complete([weak, gate = gate_](Response r) {
      // Holding the gate's mutex during lock and post keeps the server from being torn down
      // between the check and the post.
      std::lock_guard lock(gate->mutex);
      if (!gate->open) return;
      auto self = weak.lock();
      if (!self) return;
      asio::post(self->stream_.get_executor(), [weak, r = std::move(r)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        self->waiting_.cancel();
        // A deferred answer may itself be deferred again, which re-arms the timer.
        if (r.deferred) return self->await(std::move(r.deferred));
        self->send(std::move(r));
      });
    });
  }

  void upgrade() {
    // The upgrade request has no body; hand the socket to a WebSocket session.
    Response refusal;
    // The HttpSession gives up its socket here, so after this call it does no more I/O and ends
    // once its handlers return.
    auto ws = std::make_shared<WsSession>(stream_.release_socket());
    std::shared_ptr<WebSocketHandler> handler;
    try {
      if (handlers_.open_websocket) handler = handlers_.open_websocket(head_, ws->peer(), refusal);
    } catch (const std::exception& e) {
      log_failure("WebSocket upgrade", e.what());
      handler = nullptr;
      refusal = internal_error();
    } catch (...) {
      log_failure("WebSocket upgrade", "unknown exception");
      handler = nullptr;
      refusal = internal_error();
    }
    if (!handler) {
      // A refusal still at status 200 means open_websocket declined without filling it, and it
      // becomes a 404.
      if (refusal.status == 200) refusal = error_response(404, "not-found", "No WebSocket at this address.");
      // Answer the refusal on the released socket, synchronously and small.
      auto msg = std::make_shared<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(refusal.status), 11);
      for (auto& [n, v] : refusal.headers) msg->set(n, v);
      msg->body() = refusal.body;
      msg->keep_alive(false);
      msg->prepare_payload();
      log(refusal.status);
      ws->refuse(msg);
      return;
    }
    log(101);
    ws->attach(std::move(handler));
    // The parser's message is moved into the WebSocket session, which needs the original upgrade
    // request to accept.
    ws->start(parser_->release());
  }

  void log(int status) {
    if (!handlers_.log) return;
    // Measured from when the head arrived, so body reading and handler time are included.
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
    handlers_.log(head_, status, ms);
  }

  void send(Response r) {
    log(r.status);
    if (r.file) {
      bhttp::file_body::value_type body;
      beast::error_code ec;
      body.open(r.file->c_str(), beast::file_mode::scan, ec);
      if (ec) {
        // A file that cannot be opened falls through to the string response below, answering 404.
        r = error_response(404, "not-found", "The file is gone.");
      } else {
        auto msg = std::make_shared<bhttp::response<bhttp::file_body>>(
            std::piecewise_construct, std::make_tuple(std::move(body)),
            std::make_tuple(static_cast<bhttp::status>(r.status), 11));
        fill(*msg, r);
        return write(msg);
      }
    }
    auto msg = std::make_shared<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(r.status), 11);
    msg->body() = std::move(r.body);
    fill(*msg, r);
    write(msg);
  }

  template <class Message>
  void fill(Message& msg, const Response& r) {
    for (const auto& [n, v] : r.headers) msg.set(n, v);
    // keep_alive_ comes from the request (or is false after a 413), so the response says whether
    // the connection stays open.
    msg.keep_alive(keep_alive_);
    msg.prepare_payload();
  }

  template <class Message>
  void write(std::shared_ptr<Message> msg) {
    bhttp::async_write(stream_, *msg, [self = shared_from_this(), msg](beast::error_code ec, size_t) {
      // After a 413, the session drains rather than reading another request.
      if (!ec && self->drain_) return self->drain();
      if (ec || !self->keep_alive_) return self->shutdown();
      self->read_head();
    });
  }

  // After refusing an oversize body: read and drop what the client still sends, so that closing the
  // socket does not reset the connection before the client has read the 413.
  void drain() {
    // Our side is closed for sending first, so the client sees the end of the response while its
    // leftover body is read.
    shutdown();
    // Draining stops after 5 seconds, after kMaxDrain bytes, or at the first read error or end of
    // stream, whichever comes first.
    stream_.expires_after(std::chrono::seconds(5));
    scratch_.resize(64 * 1024);
    stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (!ec && self->drained_ < kMaxDrain) self->drain_more();
    });
  }

  void drain_more() {
    stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (!ec && self->drained_ < kMaxDrain) self->drain_more();
    });
  }

  void shutdown() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  const Handlers& handlers_;
  std::shared_ptr<Gate> gate_;
  asio::steady_timer waiting_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  Request head_;
  bool keep_alive_ = true;
  bool drain_ = false;
  size_t limit_ = 0;
  std::vector<char> scratch_;
  size_t drained_ = 0;
  static constexpr size_t kMaxDrain = 64 * 1024 * 1024;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace

struct Server::Impl {
  Handlers handlers;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  asio::signal_set signals{ioc};
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();

  void accept() {
    acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
      // A closed acceptor means stop() ran, and the accept loop ends here instead of re-arming.
      if (!acceptor.is_open()) return;
      // Accept errors other than closing skip that connection but keep the loop going.
      if (!ec) std::make_shared<HttpSession>(std::move(socket), handlers, gate)->start();
      accept();
    });
  }
};

Server::Server(Handlers handlers, const std::string& address, uint16_t port) : impl_(std::make_unique<Impl>()) {
  impl_->handlers = std::move(handlers);
  beast::error_code ec;
  // An unparsable address fails before any socket is opened.
  tcp::endpoint endpoint(asio::ip::make_address(address, ec), port);
  if (ec) throw std::runtime_error("bad address " + address);
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  // Each step runs only if the previous one succeeded, so ec holds the first failure for the
  // message below.
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message());
}

Server::~Server() {
  // stop() only posts; the gate below is what keeps late deferred completions from posting into a
  // destroyed io_context.
  stop();
  std::lock_guard lock(impl_->gate->mutex);  // deferred answers completing from now on are dropped
  impl_->gate->open = false;
}

uint16_t Server::port() const { return impl_->acceptor.local_endpoint().port(); }

void Server::run(int threads, bool stop_on_signals) {
  if (stop_on_signals) {
    impl_->signals.add(SIGINT);
    impl_->signals.add(SIGTERM);
    // The wait is armed once, so the first SIGINT or SIGTERM stops the server.
    impl_->signals.async_wait([this](beast::error_code ec, int) {
      if (!ec) stop();
    });
  }
  impl_->accept();
  std::vector<std::thread> pool;
  // threads - 1 extra threads plus the caller's; with threads at 1 or less only the caller runs
  // the context.
  for (int i = 1; i < threads; ++i) pool.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& t : pool) t.join();
}

void Server::stop() {
  // Posted, so the acceptor and signal set are closed on an io_context thread rather than the
  // caller's; ioc.stop() makes run() return on every thread.
  asio::post(impl_->ioc, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
    impl_->signals.cancel(ec);
    impl_->ioc.stop();
  });
}

}  // namespace tessaro::http
