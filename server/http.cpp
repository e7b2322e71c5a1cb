/*
 * Accepts connections on one thread and hands them in turn to io_contexts, each run by one thread,
 * so a session's handlers need no lock among themselves and other threads reach it by posting to
 * its executor. A session goes from handshake (with TLS) to header, body, handler and answer, then
 * reads again or closes; a handler may instead turn it into an event stream. Pending operations
 * and unanswered replies hold the session by shared_ptr, and its destructor gives back its place
 * in the per-address count, which sessions share under a lock.
 */
#include "server/http.h"

#include <sys/resource.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>

#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using seconds = std::chrono::seconds;

}  // namespace

// Held both by the session and by whoever sends, possibly after the connection is gone; the
// atomics let stream_send run on any thread without a lock.
struct event_stream {
  std::function<void(std::string)> post;  // onto its connection's thread; an empty text closes it
  std::atomic<bool> closed{false};
  std::atomic<std::size_t> backlog{0};  // bytes sent and not yet written
};

bool stream_send(event_stream& s, std::string text) {
  if (s.closed || text.empty()) return !s.closed;
  // fetch_add gives the count before this text, so the size is added once more for the comparison.
  // With 1,048,000 bytes waiting, 600 more make 1,048,600, over the limit of 1,048,576, and the
  // stream is closed; 576 more would just fit.
  if (s.backlog.fetch_add(text.size()) + text.size() > stream_backlog) {
    s.closed = true;  // a client this far behind is let go; it asks again from the start
    s.post({});
    return false;
  }
  s.post(std::move(text));
  return true;
}

namespace {

struct shared_state {
  const http_options& o;
  std::mutex lock;
  std::unordered_map<std::string, int> open;  // connections per address
  std::optional<asio::ssl::context> tls;
};

template <class Stream>
struct session : std::enable_shared_from_this<session<Stream>> {
  static constexpr bool secure = !std::is_same_v<Stream, beast::tcp_stream>;
  Stream stream;
  shared_state& state;
  std::string address;
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::string_body>> parser;
  bool first = true, keep_alive = false;
  // An event stream's: what waits to be written, whether a write is under way, its timers.
  stream_ptr events;
  std::deque<std::string> waiting;
  bool writing = false;
  std::optional<asio::steady_timer> beat, deadline;

  template <class... Args>
  session(shared_state& state, std::string address, Args&&... args)
      : stream(std::forward<Args>(args)...), state(state), address(std::move(address)) {}
  // Undoes the count admit took. Setting closed tells holders of the stream_ptr that later sends
  // fail, and erasing at zero keeps the map from growing with each address ever seen.
  ~session() {
    if (events) events->closed = true;
    std::lock_guard held(state.lock);
    if (--state.open[address] == 0) state.open.erase(address);
  }
  beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream); }

  void start() {
    if constexpr (secure) {
      tcp().expires_after(seconds(state.o.read_seconds));
      stream.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (!ec) self->read();
      });
    } else {
      read();
    }
  }
  void read() {
    // A Beast parser serves one message, so each request gets a new one; buffer stays, since it
    // may already hold the start of the next request.
    parser.emplace();
    parser->header_limit(std::uint32_t(state.o.header_bytes));
    // The first request must come within the read time; a kept-alive connection may wait idle longer.
    tcp().expires_after(seconds(first ? state.o.read_seconds : state.o.idle_seconds));
    http::async_read_header(
        stream, buffer, *parser,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
  }
  void on_header(beast::error_code ec) {
    if (ec == http::error::header_limit) return refuse(http::status::request_header_fields_too_large);
    if (ec == http::error::body_limit) return refuse(http::status::payload_too_large);  // its Content-Length
    if (ec) return close();
    // The body limit depends on the request, so it is set between header and body. A
    // Content-Length over it is refused before the body is read; a chunked body has none and is
    // caught while reading, in on_body.
    std::size_t limit = state.o.body_limit(parser->get());
    if (parser->content_length() && *parser->content_length() > limit) return refuse(http::status::payload_too_large);
    parser->body_limit(limit);
    tcp().expires_after(seconds(state.o.read_seconds));
    http::async_read(stream, buffer, *parser,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
  }
  void on_body(beast::error_code ec) {
    if (ec == http::error::body_limit) return refuse(http::status::payload_too_large);
    if (ec) return close();
    request r = parser->release();
    keep_alive = r.keep_alive();
    tcp().expires_never();  // the answer may wait for a commit; nothing is read meanwhile
    auto self = this->shared_from_this();
    reply answer;
    // The handler may answer from another thread, so the write is posted to the session's own. The
    // captured self keeps the connection alive until the answer comes.
    answer.send = [self](response a) {
      asio::post(self->stream.get_executor(), [self, a = std::move(a)]() mutable { self->write(std::move(a)); });
    };
    answer.stream = [self](response header) { return self->open_events(std::move(header)); };
    state.o.handle(std::move(r), std::move(answer));
  }

  // The connection becomes an event stream: the header, then each text sent, until it closes.
  stream_ptr open_events(response header) {
    auto made = std::make_shared<event_stream>();
    // Weak, because the session holds the event stream: a shared_ptr here would make a ring and
    // neither would be freed. Once the session is gone, post does nothing.
    std::weak_ptr<session> weak = this->shared_from_this();
    made->post = [weak](std::string text) {
      if (auto self = weak.lock())
        asio::post(self->stream.get_executor(),
                   [self, text = std::move(text)]() mutable { self->queue(std::move(text)); });
    };
    header.keep_alive(false);
    std::ostringstream head;
    head << header.base();
    // The header bypasses stream_send, but its write is subtracted from backlog like any other;
    // without this the unsigned count would wrap below zero and a short text sent next would count
    // as over the limit.
    made->backlog += head.str().size();
    // This may be called from any thread, so the session's members are changed only in the posted
    // step. It is posted before made is returned, which puts the header in the queue ahead of any
    // text the caller sends.
    asio::post(stream.get_executor(), [self = this->shared_from_this(), made, head = head.str()]() mutable {
      self->events = made;
      self->beat.emplace(self->stream.get_executor());
      self->deadline.emplace(self->stream.get_executor());
      self->watch_client();
      self->next_beat();
      self->queue(std::move(head));
    });
    return made;
  }
  void queue(std::string text) {
    // Late text for a closed stream is dropped, but the empty one must pass: stream_send sets
    // closed before posting it, and the teardown is still to be done.
    if (events->closed && !text.empty()) return;
    if (text.empty()) return end_events();
    waiting.push_back(std::move(text));
    // One write at a time, as Asio allows no overlapping async_write on a stream; text that comes
    // meanwhile waits, and the write's handler goes on with it.
    if (!writing) write_next();
  }
  void write_next() {
    if (waiting.empty() || events->closed) return;
    writing = true;
    deadline->expires_after(seconds(state.o.read_seconds));
    deadline->async_wait([self = this->shared_from_this()](beast::error_code ec) {
      if (!ec) self->end_events();  // a client that does not take its bytes holds only itself
    });
    asio::async_write(stream, asio::buffer(waiting.front()),
                      [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                        self->writing = false;
                        self->deadline->cancel();
                        if (ec) return self->end_events();
                        self->events->backlog -= n;
                        self->waiting.pop_front();
                        self->write_next();
                      });
  }
  // What the client sends on an event stream is dropped; its end ends the stream.
  void watch_client() {
    auto into = std::make_shared<std::array<char, 512>>();
    stream.async_read_some(asio::buffer(*into),
                           [self = this->shared_from_this(), into](beast::error_code ec, std::size_t) {
                             if (ec) return self->end_events();
                             self->watch_client();
                           });
  }
  void next_beat() {
    beat->expires_after(seconds(stream_beat_seconds));
    beat->async_wait([self = this->shared_from_this()](beast::error_code ec) {
      if (ec || self->events->closed) return;
      stream_send(*self->events, ": still here\n\n");
      self->next_beat();
    });
  }
  void end_events() {
    // A write error, the client's end, the deadline and an empty text can all lead here, so a
    // second call must do nothing. closed alone does not show that the teardown was done, as
    // stream_send sets it early; the reset beat does.
    if (!events || (events->closed && !beat)) return;
    events->closed = true;
    waiting.clear();
    beat->cancel();
    deadline->cancel();
    beat.reset();
    beast::error_code ignored;
    tcp().socket().shutdown(tcp::socket::shutdown_both, ignored);
    tcp().close();
  }
  // A request that broke a limit: answered, then the connection closed.
  void refuse(http::status status) {
    keep_alive = false;
    // There may be no complete request to answer, so an empty HTTP/1.1 one supplies the version.
    // With keep_alive false, need_eof is true in write, which leads to close.
    request header;
    header.version(11);
    write(make_response(header, status, std::string(http::obsolete_reason(status)) + "\n"));
  }
  void write(response answer) {
    answer.keep_alive(keep_alive);
    answer.prepare_payload();
    auto held = std::make_shared<response>(std::move(answer));
    tcp().expires_after(seconds(state.o.read_seconds));
    http::async_write(stream, *held, [self = this->shared_from_this(), held](beast::error_code ec, std::size_t) {
      if (ec || held->need_eof()) return self->close();
      self->first = false;
      self->read();
    });
  }
  void close() {
    if constexpr (secure) {
      tcp().expires_after(seconds(2));
      stream.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->tcp().close(); });
    } else {
      beast::error_code ignored;
      tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
      // What the client still sends is read and dropped for a moment, so that closing with unread
      // bytes does not reset the connection before the client has read the answer.
      tcp().expires_after(seconds(1));
      // At most 1 MiB and one second for all of it: each read takes its bytes from left, and when
      // that is used up no new read starts and the session is freed.
      drain(1 << 20);
    }
  }
  void drain(std::size_t left) {
    auto into = std::make_shared<std::array<char, 16384>>();
    tcp().async_read_some(asio::buffer(*into),
                          [self = this->shared_from_this(), into, left](beast::error_code ec, std::size_t n) {
                            if (!ec && n < left) self->drain(left - n);
                          });
  }
};

struct listener : std::enable_shared_from_this<listener> {
  shared_state& state;
  std::vector<std::unique_ptr<asio::io_context>>& contexts;
  tcp::acceptor acceptor;
  asio::steady_timer pause;
  std::size_t next = 0;
  listener(shared_state& state, std::vector<std::unique_ptr<asio::io_context>>& contexts, tcp::endpoint at)
      : state(state), contexts(contexts), acceptor(*contexts[0]), pause(*contexts[0]) {
    acceptor.open(at.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen(asio::socket_base::max_listen_connections);
  }
  void accept() {
    // With 4 contexts, the accepts go to 0, 1, 2, 3 and 0 again. The socket takes this context's
    // executor, so its session's handlers run on that context's thread.
    auto& context = *contexts[next++ % contexts.size()];
    acceptor.async_accept(context, [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
      if (ec) {  // out of descriptors, say: a moment's pause, then on
        self->pause.expires_after(std::chrono::milliseconds(50));
        self->pause.async_wait([self](beast::error_code) { self->accept(); });
        return;
      }
      self->admit(std::move(socket));
      self->accept();
    });
  }
  void admit(tcp::socket socket) {
    beast::error_code ec;
    auto peer = socket.remote_endpoint(ec);
    if (ec) return;
    std::string address = peer.address().to_string();
    {
      std::lock_guard held(state.lock);
      // Checked and counted under one lock, as sessions end on other threads. With a limit of 256,
      // the 257th connection open at once is dropped without an answer.
      if (state.open[address] >= state.o.per_address) return;  // the socket closes as it goes
      ++state.open[address];
    }
    socket.set_option(tcp::no_delay(true), ec);
    if (state.tls)
      std::make_shared<session<beast::ssl_stream<beast::tcp_stream>>>(state, address, std::move(socket), *state.tls)
          ->start();
    else
      std::make_shared<session<beast::tcp_stream>>(state, address, std::move(socket))->start();
  }
};

}  // namespace

response make_response(const request& r, boost::beast::http::status status, std::string body, const char* type) {
  response answer{status, r.version() ? r.version() : 11};
  answer.set(http::field::server, "digisum-server");
  if (!body.empty()) answer.set(http::field::content_type, type);
  answer.body() = std::move(body);
  return answer;
}

void serve_http(const http_options& o) {
  // A thousand subjects each keep a connection open: as many descriptors as the system allows.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  shared_state state{o, {}, {}, {}};
  if (!o.cert.empty()) {
    state.tls.emplace(asio::ssl::context::tls_server);
    state.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
    try {
      state.tls->use_certificate_chain_file(o.cert);
      state.tls->use_private_key_file(o.key, asio::ssl::context::pem);
    } catch (const std::exception& e) {
      throw std::runtime_error("cannot use the certificate or key: " + std::string(e.what()));
    }
  }
  int threads = o.threads > 0 ? o.threads : std::max(1u, std::thread::hardware_concurrency());
  // Declared after state, so destroyed before it: sessions held by pending handlers still lock
  // state and change its count in their destructors.
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (int i = 0; i < threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
  std::shared_ptr<listener> accepting;
  try {
    accepting = std::make_shared<listener>(state, contexts, tcp::endpoint(asio::ip::make_address(o.bind), o.port));
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot listen on " + o.bind + " port " + std::to_string(o.port) + ": " + e.what());
  }
  accepting->accept();
  if (o.listening) o.listening(accepting->acceptor.local_endpoint().port());

  asio::signal_set stops(*contexts[0], SIGINT, SIGTERM);
  stops.async_wait([&](beast::error_code, int) {
    for (auto& c : contexts) c->stop();
  });
  // Without the guards, run() on a context with no connection yet would return at once, and
  // connections handed to it later would not be served.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> busy;
  for (auto& c : contexts) busy.push_back(asio::make_work_guard(*c));
  std::vector<std::thread> running;
  for (int i = 1; i < threads; ++i) running.emplace_back([&, i] { contexts[i]->run(); });
  contexts[0]->run();
  for (auto& c : contexts) c->stop();
  for (auto& t : running) t.join();
  if (o.stopping) o.stopping();
}

}  // namespace server
