#pragma once
// HTTP/1.1 and WebSocket server on one address (Boost.Beast over Asio, kept out of this header).
// Route handlers see plain Request/Response records; WebSocket sessions see a small peer/handler pair.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http/message.h"

namespace tessaro::http {

// What the application can do with an open WebSocket; both calls are thread-safe and never block.
struct WebSocketPeer {
  std::function<void(std::string text)> send;
  std::function<void()> close;
};

class WebSocketHandler {
 public:
  virtual ~WebSocketHandler() = default;
  virtual void on_message(const std::string& text) = 0;
  virtual void on_close() = 0;
};

struct Handlers {
  std::function<Response(const Request&)> handle;
  // Largest body accepted for a request, decided from its head; larger bodies get 413.
  std::function<size_t(const Request& head)> body_limit;
  // An upgrade request: answer a handler, or nullptr and fill `refusal`.
  std::function<std::shared_ptr<WebSocketHandler>(const Request&, WebSocketPeer, Response& refusal)> open_websocket;
  // Called once per answered request (method, path without query, status, milliseconds).
  std::function<void(const Request&, int status, double millis)> log;
};

class Server {
 public:
  // Binds and listens at once (port 0 picks a free one). Throws std::runtime_error.
  Server(Handlers handlers, const std::string& address, uint16_t port);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t port() const;
  // Serves on `threads` threads (the caller's included) until stop() or, when asked, SIGINT/SIGTERM.
  void run(int threads, bool stop_on_signals);
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaro::http
