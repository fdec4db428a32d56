// The WebSocket client and server of the bridge, on Boost.Beast with one io_context.
#include "tools/onebot/onebot_link.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "tools/onebot/access_token.h"
#include "tools/onebot/retry_waits.h"

namespace vexlo::onebot {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Socket = websocket::stream<beast::tcp_stream>;
using boost::system::error_code;

constexpr auto handshakeTime = std::chrono::seconds(30);

void prepareSocketOptions(Socket& socket, beast::role_type role, std::size_t frameLimit) {
  // Replies are small frames: send each at once rather than wait to gather more.
  error_code ignored;
  beast::get_lowest_layer(socket).socket().set_option(tcp::no_delay(true), ignored);
  websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(role);
  timeouts.handshake_timeout = handshakeTime;
  timeouts.idle_timeout = std::chrono::seconds(120);
  timeouts.keep_alive_pings = true;
  socket.set_option(timeouts);
  // Frames over the limit are dropped by the connection itself; this only bounds what a peer can
  // make the bridge read before the connection is given up.
  socket.read_message_max(std::max<std::size_t>(frameLimit * 64, 64u * 1024 * 1024));
}

class LinkImpl;

// One open WebSocket connection: reads frames one at a time, writes queued texts one at a time.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(LinkImpl& link, Socket socket, std::string name);
  Connection(LinkImpl& link, asio::io_context& context) : link_(link), socket_(context) {}
  Socket& socket() { return socket_; }
  const std::string& name() const { return name_; }
  void start();
  void send(std::string text);
  void close();

 private:
  void read();
  void onRead(error_code ec);
  void write();
  void closeNow();

  LinkImpl& link_;
  Socket socket_;
  std::string name_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  bool closing_ = false;
  bool discarding_ = false;
};

// A connection request to the server: read, checked, then refused or upgraded.
class Gate : public std::enable_shared_from_this<Gate> {
 public:
  Gate(LinkImpl& link, tcp::socket socket);
  void start();
  void cancel() { stream_.socket().close(); }

 private:
  void onRequest(error_code ec);
  void refuse(http::status status, std::string why);

  LinkImpl& link_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request_parser<http::empty_body> parser_;
  std::string peer_;
};

class LinkImpl final : public Link {
 public:
  LinkImpl(LinkSettings settings, BridgeLog& log)
      : settings_(std::move(settings)), log_(log), signals_(context_, SIGINT, SIGTERM) {}

  void send(const std::string& connection, std::string text) override {
    asio::post(context_, [this, connection, text = std::move(text)]() mutable {
      const auto found = connections_.find(connection);
      if (found == connections_.end()) {
        log_.error("an action was not sent: no connection to the implementation");
        return;
      }
      found->second->send(std::move(text));
    });
  }

  bool run(OnFrame onFrame) override {
    onFrame_ = std::move(onFrame);
    signals_.async_wait([this](error_code ec, int) {
      if (!ec) stop();
    });
    if (settings_.mode == LinkSettings::Mode::listen) {
      if (!listen()) return false;
    } else {
      attempt();
    }
    context_.run();
    return true;
  }

  // For connections and gates.
  BridgeLog& log() { return log_; }
  const LinkSettings& settings() const { return settings_; }
  bool stopping() const { return stopping_; }
  void deliver(const std::string& connection, std::string_view text) { onFrame_(connection, text); }

  void adopt(const std::shared_ptr<Connection>& connection, const std::string& peer) {
    if (stopping_) {
      connection->close();
      return;
    }
    std::shared_ptr<Connection>& slot = connections_[connection->name()];
    const std::string robot =
        connection->name().empty() ? std::string("a robot without X-Self-ID")
                                   : "robot " + connection->name();
    if (slot) {
      log_.info(robot + " connected again from " + peer + "; its old connection is closed");
      slot->close();
    } else {
      log_.info(robot + " connected from " + peer);
    }
    slot = connection;
    connection->start();
  }

  void closed(Connection& connection, const std::string& why) {
    const auto found = connections_.find(connection.name());
    const bool current = found != connections_.end() && found->second.get() == &connection;
    if (current) connections_.erase(found);
    if (stopping_) {
      finishIfIdle();
      return;
    }
    if (!current) return;  // a replaced connection
    if (settings_.mode == LinkSettings::Mode::connect) {
      retry("the connection to " + shownUrl(settings_.address) + " was lost (" + why + ")");
    } else {
      log_.info("the connection of " +
                (connection.name().empty() ? std::string("a robot") : "robot " + connection.name()) +
                " was closed (" + why + ")");
    }
  }

  // Gates are remembered only to be cancelled at the stop.
  void gateOpened(std::weak_ptr<Gate> gate) {
    std::erase_if(gates_, [](const std::weak_ptr<Gate>& g) { return g.expired(); });
    gates_.push_back(std::move(gate));
  }

 private:
  // Forward mode: one attempt; a failure or a later loss waits and tries again, for ever.
  void attempt() {
    pending_ = std::make_shared<Connection>(*this, context_);
    const SocketAddress& address = settings_.address;
    resolver_.async_resolve(address.host, address.port,
                            [this](error_code ec, tcp::resolver::results_type results) {
      if (stopping_) return;
      if (ec) return retry("cannot find " + settings_.address.host + " (" + ec.message() + ")");
      auto& tcpStream = beast::get_lowest_layer(pending_->socket());
      tcpStream.expires_after(handshakeTime);
      tcpStream.async_connect(results, [this](error_code ec2, const tcp::endpoint& endpoint) {
        if (stopping_) return;
        if (ec2) {
          return retry("cannot connect to " + shownUrl(settings_.address) + " (" + ec2.message() +
                       ")");
        }
        handshake(endpoint);
      });
    });
  }

  void handshake(const tcp::endpoint& endpoint) {
    Socket& socket = pending_->socket();
    beast::get_lowest_layer(socket).expires_never();
    prepareSocketOptions(socket, beast::role_type::client, settings_.frameLimit);
    socket.set_option(websocket::stream_base::decorator(
        [token = settings_.token](websocket::request_type& request) {
          request.set(http::field::user_agent, "vexlo-onebot");
          if (!token.empty()) request.set(http::field::authorization, "Bearer " + token);
        }));
    auto response = std::make_shared<websocket::response_type>();
    const SocketAddress& address = settings_.address;
    const std::string host = address.host + ":" + std::to_string(endpoint.port());
    socket.async_handshake(*response, host, address.path, [this, response](error_code ec) {
      if (stopping_) return;
      if (ec) {
        std::string why = ec.message();
        if (response->result_int() != 0 && response->result() != http::status::switching_protocols) {
          why = "refused with HTTP " + std::to_string(response->result_int());
        }
        return retry("the handshake with " + shownUrl(settings_.address) + " failed (" + why + ")");
      }
      log_.info("connected to " + shownUrl(settings_.address));
      waits_.reset();
      std::shared_ptr<Connection> connection = std::move(pending_);
      connections_[connection->name()] = connection;
      connection->start();
    });
  }

  void retry(const std::string& why) {
    if (stopping_) return;
    const int wait = waits_.next();
    log_.error(why + "; next attempt in " + std::to_string(wait) + " s");
    timer_.expires_after(std::chrono::seconds(wait));
    timer_.async_wait([this](error_code ec) {
      if (!ec && !stopping_) attempt();
    });
  }

  // Reverse mode: accept connections until stopped.
  bool listen() {
    const SocketAddress& address = settings_.address;
    error_code ec;
    tcp::resolver resolver(context_);
    const auto results = resolver.resolve(address.host, address.port, ec);
    if (!ec && results.empty()) ec = asio::error::host_not_found;
    if (!ec) {
      const tcp::endpoint endpoint = results.begin()->endpoint();
      acceptor_.open(endpoint.protocol(), ec);
      if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
      if (!ec) acceptor_.bind(endpoint, ec);
      if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
      log_.error("cannot listen on " + shownUrl(address) + " (" + ec.message() + ")");
      return false;
    }
    log_.info("listening on " + shownUrl(address));
    accept();
    return true;
  }

  void accept() {
    acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
      if (stopping_) return;
      if (!ec) std::make_shared<Gate>(*this, std::move(socket))->start();
      else log_.error("cannot accept a connection (" + ec.message() + ")");
      accept();
    });
  }

  void stop() {
    if (stopping_) return;
    stopping_ = true;
    log_.info("stopping");
    timer_.cancel();
    resolver_.cancel();
    error_code ignored;
    acceptor_.close(ignored);
    if (pending_) beast::get_lowest_layer(pending_->socket()).close();
    pending_.reset();
    for (const std::weak_ptr<Gate>& gate : gates_) {
      if (auto alive = gate.lock()) alive->cancel();
    }
    std::map<std::string, std::shared_ptr<Connection>> open = connections_;
    for (auto& [name, connection] : open) connection->close();
    // A safety net: a peer that never answers the close does not keep the bridge alive.
    timer_.expires_after(std::chrono::seconds(5));
    timer_.async_wait([this](error_code ec) {
      if (!ec) context_.stop();
    });
    finishIfIdle();
  }

  void finishIfIdle() {
    if (connections_.empty()) timer_.cancel();
  }


  LinkSettings settings_;
  BridgeLog& log_;
  OnFrame onFrame_;
  asio::io_context context_;
  asio::signal_set signals_;
  tcp::resolver resolver_{context_};
  tcp::acceptor acceptor_{context_};
  asio::steady_timer timer_{context_};
  RetryWaits waits_;
  std::shared_ptr<Connection> pending_;
  std::map<std::string, std::shared_ptr<Connection>> connections_;
  std::vector<std::weak_ptr<Gate>> gates_;
  bool stopping_ = false;
};

// Connection

Connection::Connection(LinkImpl& link, Socket socket, std::string name)
    : link_(link), socket_(std::move(socket)), name_(std::move(name)) {}

void Connection::start() { read(); }

void Connection::send(std::string text) {
  if (closing_) return;
  outbox_.push_back(std::move(text));
  if (!writing_) write();
}

void Connection::write() {
  writing_ = true;
  socket_.text(true);
  socket_.async_write(asio::buffer(outbox_.front()),
                      [self = shared_from_this()](error_code ec, std::size_t) {
    self->writing_ = false;
    self->outbox_.pop_front();
    if (ec) {
      self->link_.log().error("an action was not sent (" + ec.message() + ")");
      self->outbox_.clear();
      return;
    }
    if (self->closing_) self->closeNow();
    else if (!self->outbox_.empty()) self->write();
  });
}

void Connection::close() {
  if (closing_) return;
  closing_ = true;
  if (!writing_) closeNow();
}

void Connection::closeNow() {
  socket_.async_close(websocket::close_code::normal, [self = shared_from_this()](error_code) {});
}

void Connection::read() {
  socket_.async_read_some(buffer_, 64 * 1024, [self = shared_from_this()](error_code ec, std::size_t) {
    self->onRead(ec);
  });
}

void Connection::onRead(error_code ec) {
  if (ec) {
    link_.closed(*this, ec == websocket::error::closed ? std::string("closed by the peer")
                                                        : ec.message());
    return;
  }
  const std::size_t limit = link_.settings().frameLimit;
  if (!discarding_ && buffer_.size() > limit) {
    discarding_ = true;
    link_.log().error("dropped a frame longer than " + std::to_string(limit) + " bytes");
  }
  if (discarding_) buffer_.consume(buffer_.size());
  if (socket_.is_message_done()) {
    if (discarding_) {
      discarding_ = false;
    } else if (!socket_.got_text()) {
      link_.log().error("dropped a binary frame of " + std::to_string(buffer_.size()) + " bytes");
    } else {
      const std::string text = beast::buffers_to_string(buffer_.data());
      link_.deliver(name_, text);
    }
    buffer_.consume(buffer_.size());
  }
  read();
}

// Gate

Gate::Gate(LinkImpl& link, tcp::socket socket) : link_(link), stream_(std::move(socket)) {
  error_code ec;
  const tcp::endpoint endpoint = stream_.socket().remote_endpoint(ec);
  peer_ = ec ? std::string("an unknown address") : endpoint.address().to_string();
  parser_.header_limit(16 * 1024);
}

void Gate::start() {
  link_.gateOpened(weak_from_this());
  stream_.expires_after(handshakeTime);
  http::async_read(stream_, buffer_, parser_,
                   [self = shared_from_this()](error_code ec, std::size_t) { self->onRequest(ec); });
}

void Gate::onRequest(error_code ec) {
  if (ec) {
    link_.log().detail("a connection from " + peer_ + " sent no request (" + ec.message() + ")");
    return;
  }
  const http::request<http::empty_body>& request = parser_.get();
  const LinkSettings& settings = link_.settings();
  if (!websocket::is_upgrade(request)) {
    return refuse(http::status::bad_request, "it is no WebSocket upgrade");
  }
  if (targetPath(request.target()) != targetPath(settings.address.path)) {
    return refuse(http::status::not_found,
                  "it asks for another path than " + std::string(targetPath(settings.address.path)));
  }
  if (!settings.token.empty() &&
      !requestCarriesToken(request[http::field::authorization], request.target(), settings.token)) {
    return refuse(http::status::unauthorized, "it carries no or a wrong token");
  }
  const std::string name(request["X-Self-ID"]);
  stream_.expires_never();
  auto connection = std::make_shared<Connection>(link_, Socket(std::move(stream_)), name);
  prepareSocketOptions(connection->socket(), beast::role_type::server, settings.frameLimit);
  connection->socket().async_accept(
      request, [self = shared_from_this(), connection](error_code ec2) {
        if (ec2) {
          self->link_.log().error("the handshake with " + self->peer_ + " failed (" +
                                  ec2.message() + ")");
          return;
        }
        self->link_.adopt(connection, self->peer_);
      });
}

void Gate::refuse(http::status status, std::string why) {
  link_.log().error("refused a connection from " + peer_ + ": " + why);
  auto response = std::make_shared<http::response<http::string_body>>(status, 11);
  response->set(http::field::connection, "close");
  response->set(http::field::content_type, "text/plain");
  response->body() = std::string(http::obsolete_reason(status)) + "\n";
  response->prepare_payload();
  http::async_write(stream_, *response,
                    [self = shared_from_this(), response](error_code, std::size_t) {
    error_code ignored;
    self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  });
}

}  // namespace

std::unique_ptr<Link> Link::create(LinkSettings settings, BridgeLog& log) {
  return std::make_unique<LinkImpl>(std::move(settings), log);
}

}  // namespace vexlo::onebot
