// The server's HTTP side: Boost.Beast over Asio, asynchronous, an io_context per thread, so an
// open keep-alive connection costs no thread. Every connection has its limits (header and body
// bytes, read and idle time, connections per address): a slow or broken client holds only its own.
#pragma once
#include <boost/beast/http.hpp>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace server {

using request = boost::beast::http::request<boost::beast::http::string_body>;
using response = boost::beast::http::response<boost::beast::http::string_body>;

// A connection held open for server-sent events: its header went out, then every text sent, in
// order. It closes when its client goes, falls more than stream_backlog bytes behind or takes
// longer than the read time to take a write; a comment every stream_beat_seconds keeps proxies
// from closing it while nothing happens.
struct event_stream;
using stream_ptr = std::shared_ptr<event_stream>;
inline constexpr std::size_t stream_backlog = 1 << 20;
inline constexpr int stream_beat_seconds = 15;
bool stream_send(event_stream& s, std::string text);  // from any thread; false once it is closed

// How a request is answered, from any thread, once: with a response, or (stream) by a header that
// opens an event stream on the connection.
struct reply {
  std::function<void(response)> send;
  std::function<stream_ptr(response header)> stream;
  void operator()(response r) const { send(std::move(r)); }
};

struct http_options {
  std::string bind = "127.0.0.1";
  unsigned short port = 8080;
  int threads = 0;  // 0: one per core
  std::size_t header_bytes = 8192;
  int read_seconds = 10;  // a request's header and body must come within this
  int idle_seconds = 60;  // a kept-alive connection with no request is closed after this
  int per_address = 256;  // open connections from one address
  std::string cert, key;  // both given: TLS
  // The body a request may have, from its header (0: none); more is refused with 413.
  std::function<std::size_t(const request& header)> body_limit;
  std::function<void(request&&, reply)> handle;
  std::function<void(unsigned short port)> listening;  // once the port is open
  std::function<void()> stopping;  // after the last request was read, while answers can still go out
};

// Serves until SIGINT or SIGTERM; throws std::runtime_error when it cannot listen.
void serve_http(const http_options& options);

response make_response(const request& r, boost::beast::http::status status, std::string body = {},
                       const char* type = "text/plain; charset=utf-8");

}  // namespace server
